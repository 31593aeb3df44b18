#include "kesa/audio/ltc_decoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace kesa::audio {

namespace {

std::mutex& source_mutex()
{
    static std::mutex m;
    return m;
}

std::shared_ptr<ltc_sample_source>& source_slot()
{
    static std::shared_ptr<ltc_sample_source> s;
    return s;
}

} // namespace

void set_ltc_sample_source(std::shared_ptr<ltc_sample_source> source)
{
    std::lock_guard<std::mutex> lock(source_mutex());
    source_slot() = std::move(source);
}

std::shared_ptr<ltc_sample_source> get_ltc_sample_source()
{
    std::lock_guard<std::mutex> lock(source_mutex());
    return source_slot();
}

ltc_decoder::ltc_decoder(std::int32_t device, std::int32_t channel, std::int32_t samples)
    : thread("ltc_decoder"), device_(device), channel_(channel), samples_(samples)
{
    // Running is set here as well as in `on_start`: a destructor that comes
    // before the new thread got going must still find the loop to stop.
    running_ = true;
    finished_ = false;
    start();
}

ltc_decoder::~ltc_decoder()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        running_ = false;
    }
    join();
}

void ltc_decoder::on_start()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    finished_ = false;
}

void ltc_decoder::run(void*)
{
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    while (running_) {
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        lock.lock();
        if (!running_ || !enabled_)
            continue;
        auto source = get_ltc_sample_source();
        if (!source)
            continue;
        const double level = source->get_input_level(device_, channel_);
        if (level > 0.0)
            level_ = std::sqrt(level);
        if (!source->is_running(device_))
            continue;
        const std::int64_t t = source->get_last_buffer_time(device_);
        if (t == samples_time_ || channel_ == -1) {
            sample_buffer_.clear();
        } else {
            samples_time_ = t;
            read_buffer_.clear();
            source->read_channel_samples(device_, channel_, std::max(samples_, 0), read_buffer_);
            sample_buffer_ = read_buffer_;
        }
        if (!sample_buffer_.empty())
            decode_samples(sample_buffer_, samples_time_);
    }
    finished_ = true;
}

void ltc_decoder::set_enabled(bool enabled)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    enabled_ = enabled;
}

bool ltc_decoder::is_enabled() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return enabled_;
}

void ltc_decoder::set_device_index(std::int32_t device)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    device_ = device;
}

void ltc_decoder::set_channel(std::int32_t channel)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    channel_ = channel;
}

void ltc_decoder::set_sample_count(std::int32_t samples)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    samples_ = samples;
}

std::int32_t ltc_decoder::device() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return device_;
}

std::int32_t ltc_decoder::channel() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return channel_;
}

std::int32_t ltc_decoder::samples() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return samples_;
}

std::pair<std::int64_t, std::int64_t> ltc_decoder::get_time_code() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return {packed_, change_time_};
}

double ltc_decoder::get_frame_rate() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return frame_rate_;
}

double ltc_decoder::get_level() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return level_;
}

std::string ltc_decoder::samples_to_bits(const std::vector<std::int32_t>& x)
{
    if (x.empty())
        return {};
    const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
    if (*hi < 500)
        return {};
    const std::int64_t mid = (static_cast<std::int64_t>(*hi) + static_cast<std::int64_t>(*lo)) / 2;
    auto sign = [&](std::size_t k) { return x[k] > mid; };

    std::int64_t run_sum = 0;
    std::int64_t transitions = 0;
    std::size_t last = 0;
    for (std::size_t k = 1; k < x.size(); ++k)
        if (sign(k) != sign(k - 1)) {
            run_sum += static_cast<std::int64_t>(k - last);
            ++transitions;
            last = k;
        }
    const std::int64_t mean_run = transitions ? run_sum / transitions : 0;

    std::string bits;
    bits.reserve(static_cast<std::size_t>(transitions));
    bool pending = false;
    bool first_seen = false;
    last = 0;
    for (std::size_t k = 1; k < x.size(); ++k) {
        if (sign(k) == sign(k - 1))
            continue;
        const auto run = static_cast<std::int64_t>(k - last);
        last = k;
        if (!first_seen) {
            // The first run started before the block: its length means nothing.
            first_seen = true;
        } else if (pending) {
            bits += '1';
            pending = false;
        } else if (run <= mean_run) {
            pending = true;
        } else {
            bits += '0';
        }
    }
    return bits;
}

std::int32_t ltc_decoder::bcd_digit(const std::string& bits)
{
    if (bits.size() != 4)
        return -1;
    std::int32_t v = 0;
    for (char c : bits) {
        if (c != '0' && c != '1')
            return -1;
        v = v * 2 + (c - '0');
    }
    return v <= 9 ? v : -1;
}

std::int64_t ltc_decoder::decode_bits(const std::string& bits)
{
    const std::string sync = ltc_sync_word;
    if (bits.size() <= 15 || bits.size() <= 80)
        return -1;
    const std::size_t p = bits.rfind(sync, bits.size() - 16);
    if (p == std::string::npos || p < 64)
        return -1;
    const std::string frame = bits.substr(p - 64, 80);
    // Digits arrive least significant bit first: read them in falling bit order.
    auto digit = [&](std::int32_t first, std::int32_t width) {
        std::string s(static_cast<std::size_t>(4 - width), '0');
        for (std::int32_t b = first + width - 1; b >= first; --b)
            s += frame[static_cast<std::size_t>(b)];
        return bcd_digit(s);
    };
    const std::int32_t fu = digit(0, 4), ft = digit(8, 2), su = digit(16, 4), st = digit(24, 3), mu = digit(32, 4),
                       mt = digit(40, 3), hu = digit(48, 4), ht = digit(56, 2);
    if (fu < 0 || ft < 0 || su < 0 || st < 0 || mu < 0 || mt < 0 || hu < 0 || ht < 0)
        return 0;
    return std::int64_t{ht} * 10000000 + std::int64_t{hu} * 1000000 + std::int64_t{mt} * 100000 +
           std::int64_t{mu} * 10000 + std::int64_t{st} * 1000 + std::int64_t{su} * 100 + std::int64_t{ft} * 10 + fu;
}

void ltc_decoder::decode_samples(const std::vector<std::int32_t>& samples, std::int64_t samples_time)
{
    const std::string bits = samples_to_bits(samples);
    const std::int64_t decoded = decode_bits(bits);
    if (decoded < 0)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    samples_time_ = samples_time;
    publish(decoded);
}

void ltc_decoder::publish(std::int64_t packed)
{
    const std::int64_t old = packed_;
    packed_ = packed;
    if (packed == old)
        return;
    const std::int64_t elapsed = samples_time_ - change_time_;
    change_time_ = samples_time_;
    const std::int64_t d = packed - old;
    if (old == 0) {
        frame_rate_ = total_time_ = 0.0;
        total_frames_ = 0;
    } else if (d > 0 && d < 10) {
        total_time_ += static_cast<double>(elapsed);
        total_frames_ += d;
        frame_rate_ = total_time_ > 0.0 ? 1000.0 / (total_time_ / static_cast<double>(total_frames_)) : 0.0;
    } else if (d > 100) {
        frame_rate_ = total_time_ = 0.0;
        total_frames_ = 0;
    }
}

} // namespace kesa::audio
