#include "kesa/audio/ltc_decoder.h"

namespace kesa::audio {

ltc_decoder::ltc_decoder(std::int32_t device, std::int32_t channel, std::int32_t samples)
    : thread("ltc_decoder"), device_(device), channel_(channel), samples_(samples)
{
    start();
}

ltc_decoder::~ltc_decoder()
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    join();
}

void ltc_decoder::run(void*)
{
    std::unique_lock<std::mutex> lock(mutex_);
    wake_.wait(lock, [this] { return stop_; });
}

} // namespace kesa::audio
