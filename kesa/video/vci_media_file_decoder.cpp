// Opening a .vci, its info and data files, and the cluster-aligned frame
// reads into the memory cache or the pixel-buffer ring.
#include "kesa/video/vci_media_file_decoder.h"

#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <thread>

#include "kesa/config_singleton.h"
#include "kesa/gl/cuda/cuvid_decoder_manager.h"
#include "kesa/gl/pbo.h"
#include "kesa/gl/pbo_buffers.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/media/video_format.h"
#include "kesa/monitoring/profiler.h"

using kesa::monitoring::profile_scope;
#include "kesa/system/file_stream.h"
#include "kesa/system/file_structure.h"
#include "kesa/system/path.h"
#include "kesa/timing/measurement.h"
#include "kesa/timing/time.h"
#include "kesa/video/h264_hw_decoder.h"
#include "kesa/video/vci_info.h"
#include "kesa/video/yuv_hw_converter.h"

namespace kesa::video {

namespace {

constexpr std::uint64_t cluster = system::CLUSTER_SIZE;

std::uint64_t round_up(std::uint64_t n) { return (n + cluster - 1) / cluster * cluster; }

double default_rate() { return static_cast<double>(timing::get_default_frame_rate()) / 1000.0; }

} // namespace

vci_media_file_decoder::vci_media_file_decoder()
    : thread("vci_media_file_decoder"), data_(std::make_unique<system::ifile_stream>()),
      read_rate_(std::make_unique<timing::rate_counter>("Read MB counter:", 1.0, true)),
      sync_history_(std::make_unique<timing::sample_history>("VCI sync timer", 1000, 30)),
      request_semaphore_(std::make_unique<threading::semaphore>(0, 1024)),
      done_semaphore_(std::make_unique<threading::semaphore>(0, 1024))
{
    frame_rate_ = default_rate();
}

vci_media_file_decoder::~vci_media_file_decoder()
{
    close();
    join();
}

bool vci_media_file_decoder::open(const std::string& path) { return open_read_file(path, true, false); }

bool vci_media_file_decoder::is_open() const
{
    std::lock_guard lock(state_mutex_);
    return open_;
}

std::int32_t vci_media_file_decoder::get_frame_count() const
{
    std::lock_guard lock(state_mutex_);
    return video_length_;
}
double vci_media_file_decoder::get_frame_rate() const
{
    std::lock_guard lock(state_mutex_);
    return frame_rate_;
}
void vci_media_file_decoder::set_frame_rate(double rate)
{
    std::lock_guard lock(state_mutex_);
    frame_rate_ = rate;
}
double vci_media_file_decoder::get_duration() const
{
    std::lock_guard lock(state_mutex_);
    return frame_rate_ > 0.0 ? video_length_ / frame_rate_ : 0.0;
}
std::int32_t vci_media_file_decoder::get_sequence_start() const
{
    std::lock_guard lock(state_mutex_);
    return static_cast<std::int32_t>(sequence_start_);
}
std::int32_t vci_media_file_decoder::get_original_width() const
{
    std::lock_guard lock(state_mutex_);
    return original_width_;
}
std::int32_t vci_media_file_decoder::get_original_height() const
{
    std::lock_guard lock(state_mutex_);
    return original_height_;
}
std::int32_t vci_media_file_decoder::get_codec() const
{
    std::lock_guard lock(state_mutex_);
    return vci_type_;
}
void vci_media_file_decoder::set_video_format(std::int32_t code)
{
    std::lock_guard lock(state_mutex_);
    video_format_ = code;
}
std::int32_t vci_media_file_decoder::get_video_format() const
{
    std::lock_guard lock(state_mutex_);
    return video_format_;
}
bool vci_media_file_decoder::has_video() const
{
    std::lock_guard lock(state_mutex_);
    return vci_type_ == 1 || vci_type_ == 2 || vci_type_ == 3;
}
bool vci_media_file_decoder::has_audio() const
{
    std::lock_guard lock(state_mutex_);
    return has_sound_file_ || vci_type_ == 6;
}
std::int32_t vci_media_file_decoder::get_output_width() const
{
    std::lock_guard lock(state_mutex_);
    return output_width_;
}
std::int32_t vci_media_file_decoder::get_output_height() const
{
    std::lock_guard lock(state_mutex_);
    return output_height_;
}
bool vci_media_file_decoder::is_column() const
{
    std::lock_guard lock(state_mutex_);
    return column_;
}
std::vector<std::int32_t> vci_media_file_decoder::cached_frames() const { return pool_.unlocked_frames(); }
std::int32_t vci_media_file_decoder::get_last_read_frame() const
{
    std::lock_guard lock(io_mutex_);
    return last_read_frame_;
}
bool vci_media_file_decoder::is_reading_ahead() const
{
    std::lock_guard lock(io_mutex_);
    return !thread_stopped_;
}

bool vci_media_file_decoder::use_pbo() const
{
    std::lock_guard lock(state_mutex_);
    return video_format_ != media::pixel_format_YA14 &&
           (config_singleton::get_toggle(menu_cs_vci_dual_pbo) || persistent_pbo_);
}

std::uint32_t vci_media_file_decoder::frame_size() const
{
    std::lock_guard lock(state_mutex_);
    return vci_frame_size(video_format_, width_, height_);
}

std::int32_t vci_media_file_decoder::buffer_count() const
{
    std::lock_guard lock(state_mutex_);
    const std::uint64_t F = frame_size();
    std::int64_t n = std::min<std::int64_t>(video_length_, 10);
    if (F > 0 && static_cast<std::uint64_t>(n) * F > 104857600u)
        n = static_cast<std::int64_t>(104857600.0 / static_cast<double>(F) + 0.5);
    return static_cast<std::int32_t>(std::max<std::int64_t>(n, 1));
}

bool vci_media_file_decoder::is_band_format() const
{
    if (vci_type_ != 1)
        return false;
    switch (video_format_) {
    case 1: case 3: case 8: case 16: case 30: case 32: return true;
    default: return false;
    }
}

std::uint64_t vci_media_file_decoder::band_bytes(double x) const
{
    const std::uint64_t w = static_cast<std::uint64_t>(std::max(width_, 0));
    const std::uint64_t h = static_cast<std::uint64_t>(std::max(height_, 0));
    const std::uint64_t F = frame_size();
    const auto rows = [&](std::uint64_t d) { return static_cast<std::uint64_t>(std::floor(static_cast<double>(d) * x)); };
    switch (video_format_) {
    case 1: return rows(h) * w * 3;
    case 8: return rows(h) * w * 4;
    case 30: return rows(h) * w * 8;
    case 32: return rows(h) * w * 6;
    case 3: return h ? rows(h) / 2 * 2 * (F / h) : 0;
    case 16:
        if (h >= w)
            return h ? rows(h) / 2 * 2 * (F / h) : 0;
        return w ? rows(w) / 2 * 2 * (F / w) : 0;
    default: return 0;
    }
}

void vci_media_file_decoder::update_output_size()
{
    column_ = false;
    output_width_ = width_;
    output_height_ = height_;
    if (!is_band_format())
        return;
    if (video_format_ == 16 && height_ < width_) {
        output_width_ = static_cast<std::int32_t>(std::floor(width_ * band_size_));
        column_ = true;
    } else {
        output_height_ = static_cast<std::int32_t>(std::floor(height_ * band_size_));
    }
}

std::string vci_media_file_decoder::sound_path() const { return system::join_path(folder_, base_name_, ""); }

bool vci_media_file_decoder::open_read_file(std::string path, bool read_ahead, bool persistent_pbo)
{
    profile_scope section("open_read_file");
    close();
    {
        std::lock_guard lock(state_mutex_);
        persistent_pbo_ = persistent_pbo;
    }
    if (path.find(".vci") == std::string::npos)
        path += ".vci";
    if (system::get_file_size(path) == 0)
        return false;

    bool open = false;
    {
        std::lock_guard lock(state_mutex_);
        read_ahead_ = read_ahead;
        info_path_ = path.substr(0, path.find(".vci")) + ".vci";
        folder_ = path::parent_folder(info_path_);
        base_name_ = system::get_file_name(info_path_, true);
        base_name_ = base_name_.substr(0, base_name_.rfind(".vci"));
        open_ = true;
        read_info();
        if ((width_ < 1 || height_ < 1 || video_length_ < 1 || vcd_count_ < 1) && !has_audio()) {
            open_ = false;
            log_warning() << "vci_media_file_decoder - Invalid media file : " << base_name_;
        }
        if (open_) {
            if (vci_type_ == 1) {
                open_data_stream();
                // The cache waits for a data file that holds a frame.
                if (!use_pbo() && system::get_file_size(vcd_file_path(info_path_, 0)) >= frame_size())
                    ensure_pool();
            } else if (vci_type_ != 2 && vci_type_ != 3 && vci_type_ != 6) {
                open_ = false;
            }
        }
        if (open_) {
            has_sound_file_ = false;
            sound_open_ = false;
            if (system::get_file_size(sound_path() + ".aci") > 0)
                has_sound_file_ = true;
            if (sound_wanted_ && has_sound_file_)
                sound_open_ = sound_.open_file(sound_path(), true);
        }
        open = open_;
    }
    if (open) {
        std::lock_guard io(io_mutex_);
        if (thread_stopped_ && read_ahead && !use_pbo()) {
            thread_stopped_ = false;
            stop_request_ = false;
            start();
        }
    } else {
        std::cout << "UNABLE TO READ VCI FILE" << std::endl;
        close();
    }
    return open;
}

void vci_media_file_decoder::ensure_pool()
{
    const std::uint32_t F = frame_size();
    const std::int32_t n = buffer_count();
    const std::uint64_t size = static_cast<std::uint64_t>(F) + 2 * cluster;
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return;
    if (pool_.buffer_size() != static_cast<std::int32_t>(size) || pool_.count() != n) {
        log_info() << "VCI buffers alloc : " << n << " x " << F << " = "
                   << static_cast<std::uint64_t>(n) * F / 1048576 << "MB";
        pool_.allocate(static_cast<std::int32_t>(size), n);
    }
}

void vci_media_file_decoder::read_info()
{
    std::lock_guard lock(state_mutex_);
    profile_scope section("read_info");
    std::ifstream info_stream(info_path_, std::ios::binary);
    if (!KESA_ASSERT(info_stream.is_open(), "info_stream.is_open()"))
        return;
    vci_info info;
    info.read(info_stream);
    color_info = info.color_info;
    sequence_start_ = info.sequence_start;
    vci_type_ = static_cast<std::int32_t>(info.type);
    // Values the info reader refused stay unusable here too.
    if (!info.is_valid()) {
        open_ = false;
        return;
    }
    switch (info.type) {
    case vci_type::uncompressed:
        video_format_ = info.video_format;
        width_ = info.video_width;
        height_ = info.video_height;
        original_width_ = info.original_video_width;
        original_height_ = info.original_video_height;
        video_length_ = info.frame_count;
        vcd_count_ = info.vcd_count;
        video_max_block_length_ = info.video_max_block_length;
        frame_rate_ = info.frame_rate;
        if (video_length_ < 1)
            open_ = false;
        // The cache buffers are sized F + 2 clusters in signed 32 bits.
        if (static_cast<std::uint64_t>(frame_size()) + 2 * cluster >
            static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            open_ = false;
        if (info.split_parameters) {
            const auto& s = *info.split_parameters;
            const std::int32_t values[6] = {s.video_width,    s.video_height,   s.stream_width,
                                            s.stream_height,  s.stream_start_x, s.stream_start_y};
            std::copy(std::begin(values), std::end(values), split_);
            split_present_ = true;
        }
        update_output_size();
        break;
    case vci_type::h264:
    case vci_type::h264_alpha: {
        const bool alpha = info.type == vci_type::h264_alpha;
        video_format_ = alpha ? 8 : 1;
        width_ = info.get_displayed_width();
        height_ = info.get_displayed_height();
        video_length_ = static_cast<std::int32_t>(std::min<std::int64_t>(info.get_frame_count(), INT32_MAX));
        vcd_count_ = info.vcd_count;
        original_width_ = info.original_video_width;
        original_height_ = info.original_video_height;
        if (info.h264_info)
            frame_offsets_ = info.h264_info->frame_offsets;
        frame_rate_ = info.frame_rate;
        update_output_size();
        h264_hw_decoder_params params;
        params.coded_width = info.video_width;
        params.coded_height = info.video_height;
        if (info.h264_info) {
            // The decode surface of the format record; files without one decode at the displayed size.
            params.coded_width = info.h264_info->coded_width() > 0 ? info.h264_info->coded_width() : width_;
            params.coded_height = info.h264_info->coded_height() > 0 ? info.h264_info->coded_height() : height_;
            params.codec = info.h264_info->codec();
        }
        params.width = width_;
        params.height = height_;
        params.has_alpha = alpha;
        try {
            h264_decoder_ = gl::cuda::cuvid_decoder_manager::instance().acquire(params);
        } catch (const std::exception& e) {
            log_warning() << "vci_media_file_decoder - no hardware decoder : " << e.what();
        }
        h264_stream_ = std::make_unique<system::ifile_stream>();
        h264_stream_->open(vcd_file_path(info_path_, 0), system::open_mode_in | system::open_mode_binary, 0);
        if (!h264_stream_->is_open())
            open_ = false;
        // Frame offsets that point past the data file are refused.
        for (std::uint64_t o : frame_offsets_)
            if (o >= h264_stream_->size()) {
                open_ = false;
                break;
            }
        break;
    }
    case vci_type::aci:
        video_length_ = info.frame_count;
        frame_rate_ = info.frame_rate;
        break;
    default:
        break;
    }
    if (loop_end_ < 1)
        loop_end_ = video_length_;
}

bool vci_media_file_decoder::open_data_stream()
{
    std::lock_guard lock(state_mutex_);
    profile_scope section("open_data_stream");
    if (data_file_ < 0)
        return false;
    KESA_ASSERT(picture_update_ == false, "picture_update_ == false");
    if (data_->is_open())
        data_->close();
    const std::string path = vcd_file_path(info_path_, data_file_);
    {
        profile_scope create("open_data_stream::CreateFile");
        // Toggle 28: reads run on the stream's reader threads; otherwise the
        // plain unbuffered descriptor completes each read at once.
        if (config_singleton::get_toggle(menu_cs_vci_threaded_async))
            data_->open(path, system::open_mode_in | system::open_mode_binary,
                        system::file_flag_overlapped | system::file_flag_no_buffering);
        else
            data_->open(path, system::open_mode_in, system::file_flag_no_buffering);
    }
    if (!data_->is_open()) {
        const int error = errno;
        open_ = false;
        KESA_LOG_THROTTLED(2000, log_level_warning, "",
                           "Ostrel Video codec - Open read file failed for : " << path << " err=" << error << " (0x"
                                                                                 << std::hex << error << std::dec
                                                                                 << ") " << std::strerror(error)
                                                                                 << "\n" << throttle_note);
        return false;
    }
    return true;
}

vci_media_file_decoder::read_plan vci_media_file_decoder::plan_read(std::int64_t f) const
{
    std::lock_guard lock(state_mutex_);
    read_plan plan;
    if (video_max_block_length_ <= 0 || f < 0 || f >= video_length_)
        return plan;
    const std::uint64_t F = frame_size();
    double s = band_start_, z = band_size_;
    const bool band = is_band_format();
    if (band && s + z > 1.0) {
        z = s + z - 1.0;
        s = 0.0;
    }
    plan.file = static_cast<std::int32_t>(f / video_max_block_length_);
    // 64-bit: a block length and frame size that passed the info checks
    // still never wrap the position.
    std::uint64_t t = static_cast<std::uint64_t>(f % video_max_block_length_) * F;
    if (band)
        t += band_bytes(s);
    const std::uint64_t v = t % cluster;
    plan.start = t - v;
    plan.offset = static_cast<std::uint32_t>(v);
    plan.size = round_up(v + ((band && z < 1.0) ? band_bytes(z) : F));
    return plan;
}

bool vci_media_file_decoder::read_frame(std::int64_t f)
{
    std::lock_guard lock(state_mutex_);
    profile_scope section("VCI - read file frame");
    if (!open_)
        return false;
    read_plan plan;
    void* target = nullptr;
    {
        profile_scope prepare("VCI - prepare");
        if (!KESA_ASSERT(f >= 0, "frame_number >= 0") || !KESA_ASSERT(f < video_length_, "frame_number < video_length_"))
            return false;
        const bool pbo = use_pbo();
        if (video_max_block_length_ <= 0)
            return false;
        const std::int32_t file = static_cast<std::int32_t>(f / video_max_block_length_);
        std::lock_guard io(io_mutex_);
        // One read at a time: a read still in flight is collected first.
        if (picture_update_)
            wait_async_read();
        if (file != data_file_) {
            data_file_ = file;
            if (!open_data_stream())
                return false;
        }
        plan = plan_read(f);
        // A frame the data file does not hold is refused before the cache
        // is sized for it.
        if (plan.start + plan.offset + 1 > data_->size()) {
            log_info() << "VCI ReadFile error - end-of-file reached (" << info_path_ << ") : frame " << f;
            return false;
        }
        if (!pbo)
            ensure_pool();
        if (pbo) {
            if (!ring_ || !ring_->is_valid())
                return false;
            if (ring_->is_write_buffer_locked() && !persistent_pbo_ && !async_target_) {
                log_info() << "PBO - buffer locked";
                return false;
            }
        } else if (pool_.contains(static_cast<std::int32_t>(f))) {
            return false;
        }
        if (pbo) {
            profile_scope get("VCI - pbo get_write_buffer");
            target = async_target_ ? async_target_ : ring_->get_write_buffer();
            current_read_frame_ = static_cast<std::int32_t>(f);
            ring_->set_data_offset(plan.offset);
            if (!KESA_ASSERT(target != nullptr, "buffer_data != 0")) {
                log_info() << "PBO - no write buffer available";
                return false;
            }
            // The ring's buffers hold a frame and two clusters of slack.
            const std::uint64_t capacity = ring_->get_buffers() ? static_cast<std::uint64_t>(ring_->get_buffers()->size_) : 0;
            if (plan.size > capacity)
                plan.size = capacity / cluster * cluster;
        } else {
            current_buffer_ = pool_.take_free(static_cast<std::int32_t>(f), static_cast<std::int32_t>(plan.offset));
            if (!current_buffer_) {
                log_info() << "no free buffer for frame : " << f;
                std::cout << "VCI MEM Buffers: ";
                for (std::int32_t x : pool_.unlocked_frames())
                    std::cout << x << " ";
                std::cout << std::endl;
                log_info() << "VCI No buffer available for : " << info_path_;
                return false;
            }
            target = current_buffer_->data_.get();
        }
        read_start_ = plan.start;
    }
    std::lock_guard io(io_mutex_);
    bool completed = false;
    data_->clear();
    data_->seekg(plan.start);
    if (config_singleton::get_toggle(menu_cs_vci_threaded_async) && data_->get_async_threaded()) {
        profile_scope async("VCI - async read");
        KESA_ASSERT(plan.start % cluster == 0, "(read_start) % CLUSTER_SIZE == 0");
        KESA_ASSERT(plan.size % cluster == 0, "read_size % CLUSTER_SIZE == 0");
        data_->read_async(target, plan.size);
        picture_update_ = true;
        pending_threaded_ = true;
    } else if (!use_pbo() || overlap_read_) {
        // As an overlapped unbuffered read does, the read of a cached frame
        // goes on while the caller continues (the read-ahead thread lets go
        // of the state lock), and completes in `wait_async_read`: the disk
        // reads the next frame while this one is taken from the cache, or
        // while the one before is uploaded from its own pixel buffer.
        profile_scope async("VCI - ReadFile Async");
        data_->read_async(target, plan.size);
        picture_update_ = true;
        pending_threaded_ = false;
    } else {
        profile_scope sync("VCI - ReadFile");
        data_->read_file(target, plan.size);
        picture_update_ = false;
        pending_threaded_ = false;
        if (data_->fail()) {
            KESA_LOG_THROTTLED(10000, log_level_error, "",
                               "VCI ReadFile error for : " << base_name_ << " frame " << f << "\n" << throttle_note);
        } else if (data_->gcount() == 0) {
            log_info() << "VCI ReadFile error - end-of-file reached (" << info_path_ << ") : frame " << f;
        } else {
            completed = true;
            read_rate_->add(static_cast<double>(data_->gcount()) / 1048576.0);
        }
    }
    if (!picture_update_) {
        if (use_pbo()) {
            profile_scope release("VCI - pbo release write buffer");
            if (!persistent_pbo_ && !async_target_)
                ring_->release_write_buffer();
        } else if (current_buffer_) {
            // The buffer joins the cache; a failed read leaves no frame behind.
            std::lock_guard pool_lock(pool_.mutex());
            if (completed)
                last_read_frame_ = current_buffer_->frame_;
            else
                current_buffer_->frame_ = -1;
            current_buffer_->locked_ = false;
        }
        if (!completed && use_pbo())
            current_read_frame_ = -1;
    }
    return completed;
}

std::uint64_t vci_media_file_decoder::wait_async_read()
{
    profile_scope section("VCI - async read completion ");
    // Read before the I/O lock: the state lock comes first wherever both are
    // held, and the read-ahead thread calls this holding neither.
    const bool memory = !use_pbo();
    std::lock_guard io(io_mutex_);
    if (!picture_update_)
        return 0;
    bool ok = false;
    std::uint64_t bytes = 0;
    {
        profile_scope wait("VCI - async read wait");
        ok = data_->wait_async();
        bytes = ok ? data_->gcount() : 0;
    }
    read_rate_->add(static_cast<double>(bytes) / 1048576.0);
    if (memory) {
        if (current_buffer_) {
            KESA_ASSERT(current_buffer_->locked(), "current_buffer_->locked()");
            read_rate_->get_rate();
            // A failed completion frees the buffer instead of caching a
            // frame that never arrived.
            std::lock_guard pool_lock(pool_.mutex());
            if (ok && bytes > 0)
                last_read_frame_ = current_buffer_->frame_;
            else
                current_buffer_->frame_ = -1;
            current_buffer_->locked_ = false;
        }
    } else {
        if (!persistent_pbo_ && ring_ && !async_target_)
            ring_->release_write_buffer();
        // The buffer holds no frame: it is never uploaded as the one asked for.
        if (!ok || bytes == 0)
            current_read_frame_ = -1;
    }
    picture_update_ = false;
    return bytes;
}

void vci_media_file_decoder::destroy_ring()
{
    std::lock_guard io(io_mutex_);
    async_target_ = nullptr;
    if (ring_) {
        ring_->release_write_buffer();
        ring_->destroy();
    }
}

void vci_media_file_decoder::stop_read_ahead()
{
    std::unique_lock io(io_mutex_);
    while (!thread_stopped_) {
        stop_request_ = true;
        io.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        io.lock();
    }
    io.unlock();
    join();
}

void vci_media_file_decoder::stop_upload_thread()
{
    if (!upload_thread_.joinable())
        return;
    upload_stop_.store(true);
    request_semaphore_->release();
    upload_thread_.join();
}

void vci_media_file_decoder::release_h264()
{
    // The decoder goes back first: its worker may still be reading this
    // stream for the prefetched frame.
    if (h264_decoder_)
        gl::cuda::cuvid_decoder_manager::instance().release(std::move(h264_decoder_));
    h264_decoder_.reset();
    if (h264_stream_)
        h264_stream_->close();
    h264_stream_.reset();
}

void vci_media_file_decoder::close()
{
    stop_read_ahead();
    stop_upload_thread();
    async_frame_.store(-1);
    wait_async_read();
    std::lock_guard lock(state_mutex_);
    close_locked();
}

void vci_media_file_decoder::close_locked()
{
    std::lock_guard io(io_mutex_);
    pool_.clear();
    converter_.reset();
    destroy_ring();
    ring_.reset();
    if (sound_open_)
        sound_.close();
    data_->close();
    info_path_.clear();
    folder_.clear();
    base_name_.clear();
    position_ = 0;
    current_read_frame_ = texture_frame_ = last_delivered_frame_ = last_read_frame_ = -1;
    video_max_block_length_ = 0;
    data_file_ = -1;
    loop_start_ = loop_end_ = 0;
    sequence_start_ = 0;
    width_ = height_ = original_width_ = original_height_ = 0;
    output_width_ = output_height_ = 0;
    column_ = false;
    video_length_ = vcd_count_ = 0;
    loop_mode_ = 0;
    frame_rate_ = default_rate();
    speed_ = 1.0;
    band_start_ = 0.0;
    band_size_ = 1.0;
    vci_type_ = 1;
    video_format_ = -1;
    open_ = has_sound_file_ = sound_open_ = split_present_ = false;
    std::fill(std::begin(split_), std::end(split_), 0);
    current_buffer_ = nullptr;
    frame_offsets_.clear();
    stale_uploads_.store(0);
    release_h264();
}

bool vci_media_file_decoder::touch_files()
{
    std::lock_guard lock(state_mutex_);
    if (!open_)
        return false;
    timing::scoped_duration duration("Touching files during refresh", 0);
    bool all = vcd_count_ > 0;
    for (std::int32_t n = 0; n < vcd_count_; ++n) {
        const std::string path = vcd_file_path(info_path_, n);
        std::cout << path << std::endl;
        system::ifile_stream s;
        s.open(path, system::open_mode_in | system::open_mode_binary,
               system::file_flag_overlapped | system::file_flag_no_buffering);
        all = all && s.is_open();
        s.close();
    }
    return all;
}

} // namespace kesa::video
