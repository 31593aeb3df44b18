// The decoder of linear time code from an audio input. It runs on a thread
// of its own from construction to destruction; until audio capture feeds
// it, it decodes nothing and idles.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "kesa/threading/thread.h"

namespace kesa::audio {

/// A thread named "ltc_decoder", started by the constructor and stopped and
/// joined by the destructor.
class ltc_decoder : public threading::thread {
public:
    ltc_decoder(std::int32_t device = -1, std::int32_t channel = 1, std::int32_t samples = 4096);
    ~ltc_decoder() override;

    void on_start() override {}
    void run(void* argument) override;

    std::int32_t device() const { return device_; }
    std::int32_t channel() const { return channel_; }
    std::int32_t samples() const { return samples_; }

private:
    std::int32_t device_;
    std::int32_t channel_;
    std::int32_t samples_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
};

} // namespace kesa::audio
