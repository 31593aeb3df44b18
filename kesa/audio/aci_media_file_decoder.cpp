#include "kesa/audio/aci_media_file_decoder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "kesa/audio/audio_buffer.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/system/file_stream.h"
#include "kesa/system/file_structure.h"
#include "kesa/timing/clock.h"

namespace kesa::audio {

namespace {

constexpr const char* channel = "audio.player";

/// The last "Re-Sync audio play head" report of any decoder.
std::atomic<std::int64_t> last_resync_ms{std::numeric_limits<std::int64_t>::min() / 2};

template <class T>
void read_value(std::istream& is, T& value, const char* close_tag, const char* assertion)
{
    is >> value;
    std::string token;
    is >> token;
    report_assertion(token == close_tag, assertion, __FILE__, __LINE__);
}

} // namespace

void aci_header::read(std::istream& is)
{
    *this = aci_header{};
    std::string token;
    while (is.good() && (is >> token)) {
        if (token == "<sample_rate>")
            read_value(is, sample_rate, "</sample_rate>", "token == \"</sample_rate>\"");
        else if (token == "<channels>")
            read_value(is, channels, "</channels>", "token == \"</channels>\"");
        else if (token == "<frame_count>")
            read_value(is, frame_count, "</frame_count>", "token == \"</frame_count>\"");
        else if (token == "<bytes_per_frame>")
            read_value(is, bytes_per_frame, "</bytes_per_frame>", "token == \"</bytes_per_frame>\"");
        else if (token == "<is_float>")
            read_value(is, is_float, "</is_float>", "token == \"</is_float>\"");
        if (is.fail() && !is.eof())
            is.clear(); // a value that is not a number: skip on
    }
}

void aci_header::write(std::ostream& os) const
{
    os << "<type>\nuncompressed\n</type>\n<sample_rate>\n" << sample_rate << "\n</sample_rate>\n<channels>\n"
       << channels << "\n</channels>\n<frame_count>\n" << frame_count << "\n</frame_count>\n<bytes_per_frame>\n"
       << bytes_per_frame << "\n</bytes_per_frame>\n<is_float>\n" << (is_float ? 1 : 0) << "\n</is_float>\n";
}

aci_media_file_decoder::aci_media_file_decoder()
    : thread("aci_media_file_decoder"), data_(std::make_unique<system::ifile_stream>()),
      queue_(std::make_unique<audio_buffer_queue>())
{
}

aci_media_file_decoder::~aci_media_file_decoder()
{
    stop_thread();
    close();
    join();
}

void aci_media_file_decoder::close()
{
    stop_thread();
    join();
    std::lock_guard lock(mutex_);
    close_locked();
}

void aci_media_file_decoder::close_locked()
{
    data_->close();
    queue_->clear();
    header_ = aci_header{};
    volume_ = speed_ = direction_speed_ = 1.0;
    position_ = 0;
    device_active_ = false;
    loop_mode_ = 0;
    loop_start_ = loop_end_ = 0;
    playing_ = false;
    turn_ = false;
}

bool aci_media_file_decoder::open(const std::string& path)
{
    std::string stem = path;
    if (stem.size() >= 4 && stem.compare(stem.size() - 4, 4, ".aci") == 0)
        stem.resize(stem.size() - 4);
    return open_file(stem, true);
}

bool aci_media_file_decoder::open_file(const std::string& path, bool start_thread)
{
    close();
    std::unique_lock lock(mutex_);
    std::ifstream header_stream(path + ".aci", std::ios::binary);
    data_->open(path + ".acd", system::open_mode_in | system::open_mode_binary, 0);
    if (!header_stream.is_open() || !data_->is_open()) {
        close_locked();
        return false;
    }
    header_.read(header_stream);
    loop_end_ = static_cast<std::uint32_t>(header_.frame_count);
    header_stream.close();
    const std::uint64_t frame_bytes = static_cast<std::uint64_t>(header_.channels) * header_.bytes_per_frame;
    // Samples are 4 bytes on the device side and in the volume step; the
    // header's counts must fit the data file before they size anything.
    const bool valid = header_.sample_rate && header_.channels && header_.frame_count && header_.bytes_per_frame == 4 &&
                       header_.channels <= 1024 && frame_bytes > 0 &&
                       header_.frame_count <= std::max<std::uint64_t>(data_->size() / frame_bytes, 0);
    if (!valid) {
        log_error(channel) << "Cannot open audio file : " << path << ".aci" << " is not valid.";
        close_locked();
        return false;
    }
    if (start_thread && data_->is_open() && !thread_running_) {
        thread_running_ = true;
        lock.unlock();
        start();
    }
    return true;
}

bool aci_media_file_decoder::is_open() const
{
    std::lock_guard lock(mutex_);
    return data_->is_open();
}
bool aci_media_file_decoder::is_playing() const
{
    std::lock_guard lock(mutex_);
    return data_->is_open() && playing_;
}
void aci_media_file_decoder::play()
{
    std::lock_guard lock(mutex_);
    if (data_->is_open())
        playing_ = true;
}
void aci_media_file_decoder::pause()
{
    std::lock_guard lock(mutex_);
    if (!data_->is_open())
        return;
    queue_->clear();
    playing_ = false;
}
void aci_media_file_decoder::stop()
{
    std::lock_guard lock(mutex_);
    if (!data_->is_open())
        return;
    set_position(0.0);
    playing_ = false;
}
void aci_media_file_decoder::set_speed(double speed)
{
    std::lock_guard lock(mutex_);
    speed_ = speed;
    if (data_->is_open()) {
        if (std::fabs(speed) > 0.001)
            play();
        else
            pause();
    }
    direction_speed_ = speed;
    data_->clear();
}
double aci_media_file_decoder::get_speed() const
{
    std::lock_guard lock(mutex_);
    return speed_;
}

void aci_media_file_decoder::set_position(double x)
{
    std::lock_guard lock(mutex_);
    if (!data_->is_open() || !device_active_)
        return;
    const std::int64_t now = timing::get_monotonic_ms();
    if (now - last_resync_ms.load() >= 3000) {
        last_resync_ms.store(now);
        log_info(channel) << "Re-Sync audio play head : " << x << "\n" << throttle_note;
    }
    x = std::clamp(x, 0.0, 1.0);
    const std::uint64_t n = header_.frame_count;
    position_ = n < 2 ? 0 : static_cast<std::int64_t>(static_cast<std::uint64_t>((n - 1) * x) % n);
    const std::uint64_t F = static_cast<std::uint64_t>(header_.channels) * header_.bytes_per_frame;
    std::uint64_t offset = 0;
    if (!KESA_ASSERT(F > 0, "bytes_per_frame_channels > 0"))
        position_ = 0;
    else
        offset = static_cast<std::uint64_t>(position_) * F;
    queue_->clear();
    data_->clear();
    data_->seekg(offset);
    direction_speed_ = speed_;
}

double aci_media_file_decoder::get_position() const
{
    std::lock_guard lock(mutex_);
    if (!data_->is_open() || header_.frame_count < 2)
        return 0.0;
    return static_cast<double>(position_) / static_cast<double>(header_.frame_count - 1);
}

void aci_media_file_decoder::set_time(double seconds)
{
    std::lock_guard lock(mutex_);
    if (!data_->is_open())
        return;
    const double d = get_duration();
    set_position(d > 0.0 ? seconds / d : 0.0);
}

double aci_media_file_decoder::get_time() const
{
    std::lock_guard lock(mutex_);
    if (!data_->is_open() || header_.sample_rate == 0)
        return 0.0;
    return static_cast<double>(position_) / header_.sample_rate;
}

void aci_media_file_decoder::set_frame(std::int64_t frame, bool)
{
    std::lock_guard lock(mutex_);
    if (!data_->is_open())
        return;
    set_position(header_.frame_count < 2 ? 0.0
                                         : static_cast<double>(frame) / static_cast<double>(header_.frame_count - 1));
}

std::int64_t aci_media_file_decoder::get_frame(bool) const
{
    std::lock_guard lock(mutex_);
    return data_->is_open() ? position_ : 0;
}

std::int32_t aci_media_file_decoder::get_loop_start() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(loop_start_);
}
std::int32_t aci_media_file_decoder::get_loop_end() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(loop_end_);
}
double aci_media_file_decoder::get_frame_rate() const
{
    std::lock_guard lock(mutex_);
    return header_.sample_rate;
}
std::int32_t aci_media_file_decoder::get_frame_count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(header_.frame_count));
}
double aci_media_file_decoder::get_duration() const
{
    std::lock_guard lock(mutex_);
    return header_.sample_rate ? static_cast<double>(header_.frame_count) / header_.sample_rate : 0.0;
}
void aci_media_file_decoder::set_loop_mode(std::int32_t mode)
{
    std::lock_guard lock(mutex_);
    if (mode == loop_mode_)
        return;
    loop_mode_ = mode;
    direction_speed_ = speed_;
}
std::int32_t aci_media_file_decoder::get_loop_mode() const
{
    std::lock_guard lock(mutex_);
    return loop_mode_;
}
std::int32_t aci_media_file_decoder::get_channel_count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<std::int32_t>(header_.channels);
}
double aci_media_file_decoder::get_volume() const
{
    std::lock_guard lock(mutex_);
    return volume_;
}
void aci_media_file_decoder::set_volume(double volume)
{
    std::lock_guard lock(mutex_);
    volume_ = volume;
}
media::channel_map aci_media_file_decoder::get_channel_map() const { return queue_->get_channel_map(); }
void aci_media_file_decoder::set_channel_map(const media::channel_map& map) { queue_->set_channel_map(map); }
media::channel_gains aci_media_file_decoder::get_channel_gains() const { return queue_->get_channel_gains(); }
void aci_media_file_decoder::set_channel_gains(const media::channel_gains& gains) { queue_->set_channel_gains(gains); }

aci_header aci_media_file_decoder::get_header() const
{
    std::lock_guard lock(mutex_);
    return header_;
}

void aci_media_file_decoder::set_loop_start(std::uint32_t frame, bool move_position)
{
    std::lock_guard lock(mutex_);
    if (frame == loop_start_ || frame >= header_.frame_count)
        return;
    loop_start_ = frame;
    if (move_position && position_ < static_cast<std::int64_t>(frame)) {
        position_ = frame;
        set_position(get_position());
    }
    direction_speed_ = speed_;
}

void aci_media_file_decoder::set_loop_end(std::uint32_t frame, bool move_position)
{
    std::lock_guard lock(mutex_);
    if (frame == loop_end_ || frame > header_.frame_count)
        return;
    loop_end_ = frame;
    if (move_position && position_ > static_cast<std::int64_t>(frame)) {
        position_ = frame;
        set_position(get_position());
    }
    direction_speed_ = speed_;
}

std::uint64_t aci_media_file_decoder::read_data_from_stream_file(void* buffer, std::uint64_t count)
{
    std::lock_guard lock(mutex_);
    data_->read_file(buffer, count);
    const std::uint64_t got = data_->gcount();
    if (data_->fail())
        log_warning(channel) << "aci_media_file_decoder::read_data_from_stream_file : could not read data from file.";
    else if (got < count && !data_->eof())
        log_warning(channel) << "aci_media_file_decoder::read_data_from_stream_file : not all bytes could be read";
    return got;
}

void aci_media_file_decoder::reverse_frames(std::uint8_t* data, std::uint64_t bytes) const
{
    const std::uint64_t F = static_cast<std::uint64_t>(header_.channels) * header_.bytes_per_frame;
    const std::uint64_t n = F ? bytes / F : 0;
    std::vector<std::uint8_t> tmp(static_cast<std::size_t>(F));
    for (std::uint64_t i = 0; i < n / 2; ++i) {
        std::uint8_t* a = data + i * F;
        std::uint8_t* b = data + (n - 1 - i) * F;
        std::memcpy(tmp.data(), a, F);
        std::memcpy(a, b, F);
        std::memcpy(b, tmp.data(), F);
    }
}

std::uint64_t aci_media_file_decoder::fill_block(std::uint8_t* block, std::uint64_t B)
{
    const std::uint64_t F = static_cast<std::uint64_t>(header_.channels) * header_.bytes_per_frame;
    const std::uint64_t ls = static_cast<std::uint64_t>(loop_start_) * F;
    const std::uint64_t le = static_cast<std::uint64_t>(loop_end_) * F;
    const std::uint64_t P = data_->tellg();
    if (direction_speed_ >= 0.0) {
        const std::uint64_t first = P > le ? B : std::min(B, le - P);
        std::uint64_t got = first ? read_data_from_stream_file(block, first) : 0;
        if (got >= B)
            return got;
        data_->clear();
        std::uint64_t r = B - got;
        switch (loop_mode_) {
        case 0:
            // Whole loop passes until the block is full (a loop shorter than a block repeats).
            while (r > 0 && le > ls) {
                data_->seekg(ls);
                const std::uint64_t n = read_data_from_stream_file(block + (B - r), std::min(r, le - ls));
                data_->clear();
                if (n == 0)
                    break;
                r -= n;
                got += n;
            }
            break;
        case 2: {
            const std::uint64_t take = std::min(r, le - ls);
            data_->seekg(le - take);
            got += read_data_from_stream_file(block + (B - r), take);
            reverse_frames(block + (B - r), take);
            data_->clear();
            data_->seekg(le - take);
            turn_ = true;
            break;
        }
        default:
            break;
        }
        return got;
    }
    if (P >= B && P - B >= ls) {
        data_->seekg(P - B);
        const std::uint64_t got = read_data_from_stream_file(block, B);
        reverse_frames(block, B);
        data_->clear();
        data_->seekg(P - B);
        return got;
    }
    const std::uint64_t a = std::min(P > ls ? P - ls : 0, B);
    data_->seekg(ls);
    std::uint64_t got = read_data_from_stream_file(block, a);
    reverse_frames(block, a);
    data_->clear();
    const std::uint64_t rest = std::min(B - a, le - ls);
    switch (loop_mode_) {
    case 0:
        data_->seekg(le - rest);
        got += read_data_from_stream_file(block + a, rest);
        reverse_frames(block + a, rest);
        data_->clear();
        data_->seekg(le - rest);
        break;
    case 2:
        direction_speed_ = -direction_speed_;
        data_->seekg(ls);
        got += read_data_from_stream_file(block + a, rest);
        data_->clear();
        break;
    default:
        data_->seekg(ls);
        break;
    }
    return got;
}

bool aci_media_file_decoder::make_block_pass(bool& device_active)
{
    std::lock_guard lock(mutex_);
    if (!data_->is_open() || stop_request_) {
        thread_running_ = false;
        return false;
    }
    auto& devices = audio_device_manager::instance();
    if (!devices.has_active_device()) {
        device_active_ = false;
        device_active = false;
        queue_->clear();
        return true;
    }
    device_active_ = device_active = true;
    const std::uint32_t c = queue_->take_consumed_frames();
    position_ += direction_speed_ > 0.0 ? static_cast<std::int64_t>(c) : -static_cast<std::int64_t>(c);
    const std::int64_t n = static_cast<std::int64_t>(header_.frame_count);
    if (n >= 2) {
        position_ %= n;
        if (position_ < 0)
            position_ += n;
    } else {
        position_ = 0;
    }
    if (loop_mode_ == 1 && ((direction_speed_ > 0.0 && position_ >= static_cast<std::int64_t>(loop_end_)) ||
                            (direction_speed_ < 0.0 && position_ <= static_cast<std::int64_t>(loop_start_))))
        return true;
    if (queue_->size() >= 10)
        return true;
    const std::int32_t R = devices.get_sample_rate();
    const std::int32_t N = devices.get_sampling_size();
    if (turn_) {
        turn_ = false;
        direction_speed_ = -direction_speed_;
    }
    const double ratio = R > 0 ? static_cast<double>(header_.sample_rate) / R : 0.0;
    const std::int64_t E = static_cast<std::int64_t>(std::fabs(direction_speed_) * ratio * N);
    if (E <= 0 || N <= 0 || header_.bytes_per_frame == 0 || header_.channels == 0 || E > (1 << 24))
        return true;
    const std::uint32_t C = header_.channels;
    const std::uint64_t F = static_cast<std::uint64_t>(C) * header_.bytes_per_frame;
    std::vector<std::uint8_t> block(static_cast<std::size_t>(E * F), 0);
    if (fill_block(block.data(), block.size()) == 0)
        return true;
    // Resampled to the device's block (nearest earlier frame), made planar
    // and scaled by the volume in one pass.
    auto out = std::make_shared<audio_buffer>(static_cast<std::uint32_t>(N), header_.bytes_per_frame, C,
                                              static_cast<std::uint32_t>(E));
    if (!out->data_)
        return true;
    // 0.01 at single precision, as every player scales.
    const double g = volume_ * static_cast<double>(0.01f);
    for (std::int32_t i = 0; i < N; ++i) {
        const std::uint64_t src = static_cast<std::uint64_t>(i) * static_cast<std::uint64_t>(E) / static_cast<std::uint64_t>(N);
        for (std::uint32_t ch = 0; ch < C; ++ch) {
            const std::uint8_t* s = block.data() + src * F + ch * 4u;
            std::uint8_t* d = out->data_ + (static_cast<std::uint64_t>(ch) * N + i) * 4u;
            if (header_.is_float) {
                float v;
                std::memcpy(&v, s, 4);
                v = static_cast<float>(g * v);
                std::memcpy(d, &v, 4);
            } else {
                std::int32_t v;
                std::memcpy(&v, s, 4);
                v = static_cast<std::int32_t>(g * v);
                std::memcpy(d, &v, 4);
            }
        }
    }
    queue_->push(std::move(out));
    return true;
}

void aci_media_file_decoder::execute()
{
    {
        std::lock_guard lock(mutex_);
        thread_running_ = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (;;) {
        bool device_active = true;
        if (!make_block_pass(device_active))
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(device_active ? 1 : 16));
    }
}

void aci_media_file_decoder::stop_thread()
{
    std::unique_lock lock(mutex_);
    while (thread_running_) {
        stop_request_ = true;
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        lock.lock();
    }
    stop_request_ = false;
}

bool aci_media_file_decoder::read_audio_overview(const std::string& path, std::int32_t resolution,
                                                 std::shared_ptr<audio_buffer>& buffer, bool& is_float)
{
    if (!open_file(path, false))
        return false;
    std::lock_guard lock(mutex_);
    if (!data_->is_open())
        return false;
    stop_thread();
    // Resolutions outside 1 .. 441 take the nearest usable step.
    const std::int32_t d = std::max(1, 441 / std::clamp(resolution, 1, 441));
    const std::uint32_t C = header_.channels;
    const std::uint64_t F = static_cast<std::uint64_t>(C) * header_.bytes_per_frame;
    if (F == 0)
        return false;
    // Header values size nothing beyond what the data file holds: frames past
    // its end could never be filled, and a damaged count or rate asked for
    // buffers of many gigabytes.
    const std::uint64_t frames_held = std::min<std::uint64_t>(header_.frame_count, data_->size() / F);
    const std::uint64_t M = frames_held / static_cast<std::uint64_t>(d);
    if (M > 0xFFFFFFFFu)
        return false;
    buffer = std::make_shared<audio_buffer>(static_cast<std::uint32_t>(M), header_.bytes_per_frame, C);
    const std::uint64_t total = frames_held * F;
    is_float = header_.is_float;
    if (total == 0)
        return true;
    const std::uint64_t chunk_frames = std::clamp<std::uint64_t>(header_.sample_rate, 1, std::max<std::uint64_t>(frames_held, 1));
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(chunk_frames * F));
    data_->clear();
    data_->seekg(std::uint64_t{0});
    std::uint64_t frame = 0;
    std::uint64_t read = 0;
    while (data_->good() && read < total) {
        const std::uint64_t got = read_data_from_stream_file(chunk.data(), std::min<std::uint64_t>(chunk.size(), total - read));
        if (got == 0)
            break;
        read += got;
        const std::uint64_t frames = got / F;
        for (std::uint64_t k = 0; k < frames; ++k, ++frame) {
            if (frame % d || frame / d >= M)
                continue;
            for (std::uint32_t c = 0; c < C; ++c) {
                const std::uint64_t o = (c * M + frame / d) * header_.bytes_per_frame;
                if (KESA_ASSERT(o < buffer->buffer_size(), "resampled_buffer_offset < (int)original_data->buffer_size()") &&
                    buffer->data_)
                    std::memcpy(buffer->data_ + o, chunk.data() + k * F + c * header_.bytes_per_frame,
                                header_.bytes_per_frame);
            }
        }
    }
    is_float = header_.is_float;
    return true;
}

bool load_audio_overview(const std::string& media_path, std::int32_t resolution, std::shared_ptr<audio_buffer>& buffer,
                         bool& is_float, double& duration, double& sample_rate)
{
    const std::size_t dot = media_path.rfind('.');
    const std::string stem = dot == std::string::npos ? media_path : media_path.substr(0, dot);
    if (system::get_file_size(stem + ".aci") == 0)
        return false;
    auto decoder = std::make_unique<aci_media_file_decoder>();
    const bool ok = decoder->read_audio_overview(stem, resolution, buffer, is_float);
    duration = decoder->get_duration();
    sample_rate = decoder->get_frame_rate();
    return ok;
}

} // namespace kesa::audio
