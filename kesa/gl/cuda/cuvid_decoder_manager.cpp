#include "kesa/gl/cuda/cuvid_decoder_manager.h"

#include <iomanip>
#include <sstream>

#include "kesa/config_singleton.h"
#include "kesa/log_stream.h"

namespace kesa::gl::cuda {

cuvid_decoder_manager::~cuvid_decoder_manager()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    idle_.clear();
}

void cuvid_decoder_manager::set_decoder_factory(decoder_factory factory)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    factory_ = std::move(factory);
}

cuvid_decoder_manager::decoder_ptr cuvid_decoder_manager::acquire(const video::h264_hw_decoder_params& params)
{
    decoder_ptr decoder;
    decoder_factory factory;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
            if ((*it)->matches(params)) {
                decoder = std::move(*it);
                idle_.erase(it);
                --idle_count_;
                log_state("Cuvid Manager - Decoder recycled");
                break;
            }
        }
        factory = factory_;
    }
    if (decoder)
        return decoder;

    std::lock_guard<std::recursive_mutex> lock(mutex_);
    decoder = factory ? factory(params) : std::make_unique<video::h264_hw_decoder_nvidia>(params);
    ++total_count_;
    log_state("Cuvid Manager - Decoder created");
    return decoder;
}

void cuvid_decoder_manager::release(decoder_ptr decoder)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (shut_down_.load()) {
        decoder.reset();
    } else if (decoder) {
        decoder->reset_request();
        idle_.push_back(std::move(decoder));
        ++idle_count_;
    }
    log_state("Cuvid Manager - Decoder released");
}

void cuvid_decoder_manager::trim()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::uint64_t idle = idle_bytes();
    // The slider keeps the option within 0 to 16 GB; a value outside what an
    // unsigned 64-bit count holds (negative, NaN, huge) must not reach the
    // conversion, which is undefined for it.
    const double bytes = config_singleton::instance().get_h264_max_size() * static_cast<double>(bytes_per_gb);
    const std::uint64_t budget = !(bytes > 0.0) ? 0
                                 : bytes >= 18446744073709549568.0 ? UINT64_MAX
                                                                    : static_cast<std::uint64_t>(bytes);
    while (idle > budget && !idle_.empty()) {
        const std::uint64_t size = idle_.front()->get_memory_size();
        idle_.pop_front();
        --idle_count_;
        --total_count_;
        log_state("Cuvid Manager - Decoder destroyed");
        idle -= std::min(size, idle);
    }
}

void cuvid_decoder_manager::destroy_all()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        idle_.clear();
        idle_count_ = 0;
        log_state("Cuvid Manager - All decoders destroyed");
    }
    shut_down_.store(true);
}

std::uint64_t cuvid_decoder_manager::idle_bytes()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::uint64_t sum = 0;
    for (const auto& decoder : idle_)
        sum += decoder->get_memory_size();
    return sum;
}

std::uint64_t cuvid_decoder_manager::get_idle_count()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return idle_count_;
}

std::uint64_t cuvid_decoder_manager::get_total_count()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return total_count_;
}

void cuvid_decoder_manager::log_state(const std::string& title)
{
    if (!config_singleton::get_toggle(menu_cs_dev_mode_debug))
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::ostringstream size;
    size << std::fixed << std::setprecision(3)
         << static_cast<double>(idle_bytes()) / static_cast<double>(bytes_per_gb);
    log_info() << title << " - Size : " << size.str() << " GB - Count : " << idle_count_
               << " Total Count : " << total_count_;
}

} // namespace kesa::gl::cuda
