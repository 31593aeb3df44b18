// The .vc4 block video reader. Reads go to the kernel asynchronously (POSIX
// AIO, unbuffered when the file's layout is cluster aligned) and are
// collected and assembled by the next `get_texture`, so reading overlaps
// rendering.
#include "kesa/video/vc4_media_file_decoder.h"

#include <GL/glew.h>

#include <aio.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "kesa/config_singleton.h"
#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/log_stream.h"
#include "kesa/media/video_format.h"
#include "kesa/system/file_structure.h"
#include "kesa/timing/clock.h"
#include "kesa/video/vc4_decoder_programs.h"
#include "kesa/video/yuv_hw_converter.h"

namespace kesa::video {

namespace {

constexpr std::uint64_t cluster_size = 4096;

std::uint32_t u32(const std::uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24; }
std::uint64_t u64(const std::uint8_t* p) { return u32(p) | static_cast<std::uint64_t>(u32(p + 4)) << 32; }
void put32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put64(std::uint8_t* p, std::uint64_t v)
{
    put32(p, static_cast<std::uint32_t>(v));
    put32(p + 4, static_cast<std::uint32_t>(v >> 32));
}

/// Largest bytes of any stored level: the read buffer must hold a whole level.
std::uint64_t largest_level_bytes(const vc4_header& h)
{
    std::uint64_t most = 0;
    for (std::uint32_t l = 0; l < h.level_count; ++l)
        most = std::max(most, h.level_bytes(l));
    return most;
}

} // namespace

std::uint32_t video_format_bits_per_pixel(std::int32_t code)
{
    using namespace media;
    switch (code) {
    case pixel_format_YV12: return 12;
    case pixel_format_YA14: return 14;
    case pixel_format_UYVY: case pixel_format_YUYV: case pixel_format_YVYU: case pixel_format_UYVYT:
    case pixel_format_YA16: return 16;
    case pixel_format_BGR: case pixel_format_RGB: case pixel_format_P016: return 24;
    case pixel_format_RGB30: return 30;
    case pixel_format_BGRA: case pixel_format_RGBA: case pixel_format_ARGB: case pixel_format_YA16F: return 32;
    case pixel_format_BGR48: case pixel_format_RGB48F: return 48;
    case pixel_format_BGRA64: case pixel_format_ARGB64: case pixel_format_RGBA64F: return 64;
    default: return 0;
    }
}

vc4_header vc4_header::parse(const std::uint8_t* d)
{
    vc4_header h;
    h.first_word = u32(d);
    h.block_size = u32(d + 4);
    h.level_count = u32(d + 8);
    for (int i = 0; i < 8; ++i) {
        h.level_width[i] = u32(d + 12 + 4 * i);
        h.level_height[i] = u32(d + 44 + 4 * i);
        h.padded_width[i] = u32(d + 76 + 4 * i);
        h.padded_height[i] = u32(d + 108 + 4 * i);
    }
    h.video_format = u32(d + 140);
    h.bits_per_pixel = u32(d + 144);
    h.unused_148 = u32(d + 148);
    h.frame_size = u64(d + 152);
    h.frame_rate_milli = u32(d + 160);
    h.unused_164 = u32(d + 164);
    h.frame_count = u64(d + 168);
    return h;
}

void vc4_header::serialize(std::uint8_t* d) const
{
    put32(d, first_word);
    put32(d + 4, block_size);
    put32(d + 8, level_count);
    for (int i = 0; i < 8; ++i) {
        put32(d + 12 + 4 * i, level_width[i]);
        put32(d + 44 + 4 * i, level_height[i]);
        put32(d + 76 + 4 * i, padded_width[i]);
        put32(d + 108 + 4 * i, padded_height[i]);
    }
    put32(d + 140, video_format);
    put32(d + 144, bits_per_pixel);
    put32(d + 148, unused_148);
    put64(d + 152, frame_size);
    put32(d + 160, frame_rate_milli);
    put32(d + 164, unused_164);
    put64(d + 168, frame_count);
}

std::uint64_t vc4_header::level_bytes(std::uint32_t level) const
{
    if (level >= level_count || level >= 8)
        return 0;
    // Widths are 32-bit and at most 64 bits per pixel: fits in 128 bits; the
    // caller has bounded the result by the file size before trusting it.
    const unsigned __int128 bits = static_cast<unsigned __int128>(padded_width[level]) * padded_height[level] *
                                   bits_per_pixel;
    const unsigned __int128 bytes = bits / 8;
    return bytes > std::numeric_limits<std::uint64_t>::max() ? std::numeric_limits<std::uint64_t>::max()
                                                             : static_cast<std::uint64_t>(bytes);
}

std::string vc4_header::check(std::uint32_t data_offset, std::uint64_t file_size) const
{
    if (first_word == 0)
        return "first header word is 0";
    if (block_size < 128 || block_size % 2)
        return "block size " + std::to_string(block_size);
    if (level_count < 1 || level_count > 8)
        return "level count " + std::to_string(level_count);
    for (std::uint32_t l = 0; l < level_count; ++l) {
        if (level_width[l] < block_size || level_width[l] % 2 || level_height[l] < block_size || level_height[l] % 2)
            return "size of level " + std::to_string(l);
        if (padded_width[l] < level_width[l] || padded_width[l] % block_size || padded_height[l] < level_height[l] ||
            padded_height[l] % block_size)
            return "padded size of level " + std::to_string(l);
    }
    if (static_cast<std::int32_t>(video_format) <= 0)
        return "video format";
    if (bits_per_pixel == 0 || bits_per_pixel != video_format_bits_per_pixel(static_cast<std::int32_t>(video_format)))
        return "bits per pixel";
    unsigned __int128 sum = 0;
    for (std::uint32_t l = 0; l < level_count; ++l)
        sum += level_bytes(l);
    if (sum != frame_size)
        return "frame size";
    if (frame_rate_milli == 0)
        return "frame rate";
    if (frame_count == 0)
        return "frame count";
    // Everything the reader sizes or seeks by must lie inside the file.
    if (data_offset < vc4_media_file_decoder::file_header_bytes || data_offset > file_size)
        return "data offset";
    const unsigned __int128 end = static_cast<unsigned __int128>(frame_count) * frame_size + data_offset;
    if (end > file_size)
        return "frames beyond the end of the file";
    const std::uint64_t block_bytes = static_cast<std::uint64_t>(block_size) * block_size * bits_per_pixel / 8;
    if (block_bytes == 0 || block_bytes > frame_size)
        return "block size";
    return {};
}

// ------------------------------------------------------------- reads

struct vc4_media_file_decoder::async_reads {
    std::vector<aiocb> records;
    bool in_flight = false;

    /// Waits for every read; the bytes that arrived, summed (-1 on an error).
    std::int64_t wait()
    {
        std::int64_t sum = 0;
        for (aiocb& r : records) {
            const aiocb* list[1] = {&r};
            while (aio_error(&r) == EINPROGRESS)
                aio_suspend(list, 1, nullptr);
            const ssize_t got = aio_return(&r);
            if (got < 0)
                sum = -1;
            else if (sum >= 0)
                sum += got;
        }
        records.clear();
        in_flight = false;
        return sum;
    }
};

vc4_media_file_decoder::vc4_media_file_decoder() : reads_(std::make_unique<async_reads>()) {}

vc4_media_file_decoder::~vc4_media_file_decoder()
{
    close();
    converter_.reset();
    staging_.reset();
    framebuffer_.reset();
}

void vc4_media_file_decoder::finish_reads(bool cancel)
{
    if (!reads_->in_flight)
        return;
    if (cancel && fd_ >= 0)
        aio_cancel(fd_, nullptr);
    reads_->wait();
}

void vc4_media_file_decoder::close()
{
    finish_reads(true);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    std::free(buffer_);
    buffer_ = nullptr;
    header_ = {};
    data_offset_ = 0;
    block_bytes_ = 0;
    level0_bytes_ = 0;
    pending_ = {};
    assembled_ = {};
    read_spans_.clear();
    is_open_ = false;
    start_time_ms_ = 0;
    start_frame_ = 0;
    speed_ = 0.0;
}

bool vc4_media_file_decoder::open(const std::string& path)
{
    close();
    std::uint8_t head[file_header_bytes];
    {
        std::ifstream in(path, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(head), sizeof(head)) ||
            std::memcmp(head, magic, magic_bytes) != 0)
            return false;
    }
    data_offset_ = u32(head + magic_bytes);
    header_ = vc4_header::parse(head + magic_bytes + 4);
    const std::uint64_t file_size = system::get_file_size(path);
    const std::string broken = header_.check(data_offset_, file_size);
    if (!broken.empty()) {
        log_warning() << "vc4 decoder : refusing \"" << path << "\": " << broken;
        close();
        return false;
    }
    block_bytes_ = static_cast<std::uint64_t>(header_.block_size) * header_.block_size * header_.bits_per_pixel / 8;
    level0_bytes_ = header_.level_bytes(0);

    const bool aligned = data_offset_ % cluster_size == 0 && block_bytes_ % cluster_size == 0;
    if (!aligned)
        log_warning() << "vc4 decoder performance warning for file \"" << path
                      << "\". Block size are not aligned with hard drive sector size.\n"
                      << "Block size is : " << block_bytes_ << ". Hard drive cluster size is : " << cluster_size
                      << ".";
    fd_ = aligned ? ::open(path.c_str(), O_RDONLY | O_DIRECT | O_CLOEXEC) : -1;
    if (fd_ < 0) // unaligned layout, or a file system without unbuffered reads
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        close();
        return false;
    }
    if (!aligned)
        posix_fadvise(fd_, 0, 0, POSIX_FADV_RANDOM);
    const std::uint64_t buffer_bytes = (largest_level_bytes(header_) + cluster_size - 1) / cluster_size * cluster_size;
    buffer_ = static_cast<std::uint8_t*>(std::aligned_alloc(cluster_size, buffer_bytes));
    if (!buffer_) {
        log_error() << "vc4 decoder : no memory for a level of " << buffer_bytes << " bytes";
        close();
        return false;
    }
    is_open_ = true;
    log_info() << "vc4 params :" << "\nmipmap : " << header_.level_count << "\nblock size : " << header_.block_size
               << "\nvideo format : " << header_.video_format;
    return true;
}

// ------------------------------------------------------------- clock

std::int64_t vc4_media_file_decoder::now_ms() const { return timing::get_precise_time_ms(); }

void vc4_media_file_decoder::stop()
{
    speed_ = 0.0;
    set_frame(0, false);
}

void vc4_media_file_decoder::step_backward(std::int32_t count) { set_frame(get_frame(false) - count, false); }
void vc4_media_file_decoder::step_forward(std::int32_t count) { set_frame(get_frame(false) + count, false); }

void vc4_media_file_decoder::set_speed(double speed)
{
    start_frame_ = static_cast<std::uint64_t>(get_frame(false));
    start_time_ms_ = now_ms();
    speed_ = speed;
}

void vc4_media_file_decoder::set_position(double fraction)
{
    if (header_.frame_count == 0 || !std::isfinite(fraction)) {
        set_frame(0, false);
        return;
    }
    const double frame = std::floor(static_cast<double>(header_.frame_count - 1) * fraction);
    set_frame(static_cast<std::int64_t>(std::clamp(frame, -9e18, 9e18)), false);
}

double vc4_media_file_decoder::get_position() const
{
    // One frame has no span to be a fraction of.
    if (header_.frame_count <= 1)
        return 0.0;
    return static_cast<double>(get_frame(false)) / static_cast<double>(header_.frame_count - 1);
}

void vc4_media_file_decoder::set_time(double seconds)
{
    const double duration = get_duration();
    set_position(duration > 0.0 ? seconds / duration : 0.0);
}

double vc4_media_file_decoder::get_time() const { return get_position() * get_duration(); }

void vc4_media_file_decoder::set_frame(std::int64_t frame, bool)
{
    start_time_ms_ = now_ms();
    start_frame_ = static_cast<std::uint64_t>(wrap_frame(frame, false));
}

std::int64_t vc4_media_file_decoder::get_frame(bool) const
{
    const std::int64_t rate = static_cast<std::int64_t>(std::floor(header_.frame_rate_milli * speed_));
    const std::int64_t frame = static_cast<std::int64_t>(start_frame_) + (now_ms() - start_time_ms_) * rate / 1000000;
    return wrap_frame(frame, false);
}

std::int64_t vc4_media_file_decoder::wrap_frame(std::int64_t frame, bool) const
{
    const auto count = static_cast<std::int64_t>(std::min<std::uint64_t>(header_.frame_count, INT64_MAX));
    if (count == 0)
        return 0;
    if (looping_)
        return (frame % count + count) % count;
    return std::clamp<std::int64_t>(frame, 0, count - 1);
}

void vc4_media_file_decoder::set_frame_rate(double rate)
{
    if (!std::isfinite(rate))
        return;
    header_.frame_rate_milli = static_cast<std::uint32_t>(std::clamp(rate * 1000.0, 0.0, 4294967295.0));
}

double vc4_media_file_decoder::get_duration() const
{
    if (header_.frame_rate_milli == 0)
        return 0.0;
    return static_cast<double>(header_.frame_count) / (header_.frame_rate_milli / 1000.0);
}

media::media_region vc4_media_file_decoder::get_region() const
{
    media::media_region r;
    if (assembled_.frame < 0)
        return r;
    r.source_width = static_cast<std::int32_t>(header_.level_width[assembled_.level]);
    r.source_height = static_cast<std::int32_t>(header_.level_height[assembled_.level]);
    r.region_width = static_cast<std::int32_t>(assembled_.right);
    r.region_height = static_cast<std::int32_t>(assembled_.bottom);
    r.x = static_cast<std::int32_t>(assembled_.first_column * header_.block_size);
    r.y = static_cast<std::int32_t>(assembled_.first_row * header_.block_size);
    return r;
}

void vc4_media_file_decoder::set_region(double x0, double y0, double x1, double y1)
{
    region_x0_ = std::min(x0, x1);
    region_y0_ = std::min(y0, y1);
    region_x1_ = std::max(x0, x1);
    region_y1_ = std::max(y0, y1);
}

// ------------------------------------------------------------- frames

bool vc4_media_file_decoder::get_texture_at_position(gl::texture& texture, double value)
{
    set_time(value);
    return get_texture(texture, static_cast<std::int32_t>(get_frame(false)), false);
}

bool vc4_media_file_decoder::get_current_texture(gl::texture& texture)
{
    return get_texture(texture, static_cast<std::int32_t>(get_frame(false)), false);
}

bool vc4_media_file_decoder::get_texture(gl::texture& texture, std::int32_t frame, bool)
{
    if (!is_open_)
        return false;
    if (collect_reads())
        assemble(texture);
    request_frame(frame);
    return texture.is_valid();
}

bool vc4_media_file_decoder::collect_reads()
{
    if (!reads_->in_flight || pending_.frame == assembled_.frame)
        return false;
    assembled_ = pending_;
    const std::int64_t got = reads_->wait();
    const auto wanted = static_cast<std::int64_t>(assembled_.rows * assembled_.columns *
                                                  static_cast<std::int64_t>(block_bytes_));
    return got == wanted && assembled_.right > 0 && assembled_.bottom > 0;
}

void vc4_media_file_decoder::request_frame(std::int64_t frame)
{
    if (!is_open_)
        return;
    const auto count = static_cast<std::int64_t>(header_.frame_count);
    const std::int64_t d = (frame % count + count) % count; // reverse play wraps to the end
    if (d != pending_.frame)
        request(d);
}

void vc4_media_file_decoder::request(std::int64_t frame)
{
    finish_reads(false);
    const double option = config_singleton::instance().get_mipmap_level();
    const std::uint32_t wanted = option > 0.0 && std::isfinite(option)
                                     ? static_cast<std::uint32_t>(std::min(option, 8.0))
                                     : 0u;
    vc4_request r;
    r.frame = frame;
    r.level = std::min(header_.level_count - 1, wanted);
    std::uint64_t level_offset = 0;
    for (std::uint32_t l = 0; l < r.level; ++l)
        level_offset += header_.level_bytes(l);
    // open() bounded frame_count x frame_size + data_offset by the file size.
    const std::uint64_t base = data_offset_ + static_cast<std::uint64_t>(frame) * header_.frame_size + level_offset;

    const std::int64_t n = header_.block_size;
    const std::int64_t W = header_.level_width[r.level];
    const std::int64_t H = header_.level_height[r.level];
    const std::int64_t C = header_.padded_width[r.level] / n;
    const std::int64_t R = header_.padded_height[r.level] / n;
    // Fractions outside 0..1 would address blocks outside the level.
    auto edge = [](std::int64_t size, double f) {
        return static_cast<std::int64_t>(std::floor(static_cast<double>(size) * std::clamp(f, 0.0, 1.0)));
    };
    r.first_column = std::min(C - 1, edge(W, region_x0_) / n);
    r.first_row = std::min(R - 1, edge(H, region_y0_) / n);
    const std::int64_t last_column = std::min(C - 1, edge(W, region_x1_) / n);
    const std::int64_t last_row = std::min(R - 1, edge(H, region_y1_) / n);
    r.columns = last_column - r.first_column + 1;
    r.rows = last_row - r.first_row + 1;
    r.right = edge(W, region_x1_) - n * r.first_column;
    r.bottom = edge(H, region_y1_) - n * r.first_row;

    read_spans_.clear();
    if (r.columns > 0 && r.rows > 0) {
        const auto bb = block_bytes_;
        if (r.columns == C)
            read_spans_.push_back({base + bb * static_cast<std::uint64_t>(C * r.first_row),
                                   static_cast<std::uint64_t>(r.rows * C) * bb});
        else
            for (std::int64_t i = 0; i < r.rows; ++i)
                read_spans_.push_back({base + bb * static_cast<std::uint64_t>(r.first_column + C * (r.first_row + i)),
                                       static_cast<std::uint64_t>(r.columns) * bb});
    }
    reads_->records.assign(read_spans_.size(), aiocb{});
    std::uint64_t into = 0;
    for (std::size_t i = 0; i < read_spans_.size(); ++i) {
        aiocb& cb = reads_->records[i];
        cb.aio_fildes = fd_;
        cb.aio_offset = static_cast<off_t>(read_spans_[i].first);
        cb.aio_buf = buffer_ + into;
        cb.aio_nbytes = read_spans_[i].second;
        cb.aio_sigevent.sigev_notify = SIGEV_NONE;
        into += read_spans_[i].second;
        if (aio_read(&cb) != 0) {
            // Counted as a short read: the frame is not assembled.
            log_error() << "read_file error : " << std::strerror(errno);
            cb.aio_nbytes = 0;
            cb.aio_fildes = -1;
        }
    }
    reads_->in_flight = !read_spans_.empty();
    r.reads = static_cast<std::int32_t>(read_spans_.size());
    pending_ = r;
}

void vc4_media_file_decoder::assemble(gl::texture& texture)
{
    if (!framebuffer_) {
        framebuffer_ = std::make_unique<gl::framebuffer>();
        staging_ = std::make_unique<gl::texture_rectangle>(true);
    }
    const auto width = static_cast<std::int32_t>(assembled_.right);
    const auto height = static_cast<std::int32_t>(assembled_.bottom);
    texture.ensure_size(width, height, GL_RGBA8);
    const auto format = static_cast<std::int32_t>(header_.video_format);
    if (format == media::pixel_format_RGB || format == media::pixel_format_UYVY || format == media::pixel_format_YA16)
        draw_blocks_with_program(texture);
    else
        draw_blocks_converted(texture);
    texture.set_flipped(false);
}

namespace {

/// Binds `fb` with `target`, a pixel projection of its size, and a cleared,
/// transparent target; blocks are written, not blended, so alpha formats
/// keep their own alpha.
class block_pass {
public:
    block_pass(gl::framebuffer& fb, gl::texture& target, std::int32_t width, std::int32_t height) : fb_(fb)
    {
        fb_.bind();
        fb_.attach(target);
        fb_.push_viewport(0, 0, width, height);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, clear_);
        glGetFloatv(GL_CURRENT_COLOR, colour_);
        depth_ = glIsEnabled(GL_DEPTH_TEST);
        blend_ = glIsEnabled(GL_BLEND);
        glClearColor(0.f, 0.f, 0.f, 0.f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glColor4f(1.f, 1.f, 1.f, 1.f);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(0.0, width, 0.0, height, -1.0, 1.0);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
    }
    ~block_pass()
    {
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        glClearColor(clear_[0], clear_[1], clear_[2], clear_[3]);
        glColor4fv(colour_);
        depth_ ? glEnable(GL_DEPTH_TEST) : glDisable(GL_DEPTH_TEST);
        blend_ ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
        fb_.pop_viewport();
        fb_.unbind();
    }
    block_pass(const block_pass&) = delete;
    block_pass& operator=(const block_pass&) = delete;

private:
    gl::framebuffer& fb_;
    float clear_[4] = {};
    float colour_[4] = {};
    bool depth_ = false;
    bool blend_ = false;
};

} // namespace

void vc4_media_file_decoder::draw_blocks_with_program(gl::texture& texture)
{
    const auto format = static_cast<std::int32_t>(header_.video_format);
    const auto n = static_cast<std::int32_t>(header_.block_size);
    const auto cols = static_cast<std::int32_t>(assembled_.columns);
    const auto rows = static_cast<std::int32_t>(assembled_.rows);
    std::int32_t sw = cols * n;
    std::int32_t sh = rows * n;
    const char* entry = "rgb_decoder_fp";
    if (format == media::pixel_format_UYVY) {
        sw /= 2;
        entry = "uyvy_decoder_fp";
    } else if (format == media::pixel_format_YA16) {
        sh /= 2;
        entry = "ya16_decoder_fp";
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (format == media::pixel_format_RGB)
        staging_->put_data(sw, sh, buffer_, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, false);
    else
        staging_->put_data(sw, sh, buffer_, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);

    auto& program = programs_[entry];
    if (!program) {
        program = std::make_unique<gl::fragment_program>();
        program->load_program(vc4_decoder_programs_name, entry);
    }
    if (!program->is_valid())
        return;

    block_pass pass(*framebuffer_, texture, static_cast<std::int32_t>(assembled_.right),
                    static_cast<std::int32_t>(assembled_.bottom));
    staging_->bind();
    staging_->set_parameter(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    staging_->set_parameter(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    program->set_texture(0, staging_->gl_id());
    program->set_parameter4(1, static_cast<float>(sw), static_cast<float>(sh), static_cast<float>(n),
                            static_cast<float>(cols));
    program->enable();
    const auto w = static_cast<float>(assembled_.right);
    const auto h = static_cast<float>(assembled_.bottom);
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(0.f, 0.f), glVertex2f(0.f, 0.f);
    glTexCoord2f(w, 0.f), glVertex2f(w, 0.f);
    glTexCoord2f(0.f, h), glVertex2f(0.f, h);
    glTexCoord2f(w, h), glVertex2f(w, h);
    glEnd();
    program->disable();
    staging_->bind();
    staging_->set_parameter(GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    staging_->set_parameter(GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    staging_->unbind();
}

void vc4_media_file_decoder::draw_blocks_converted(gl::texture& texture)
{
    if (!converter_)
        converter_ = std::make_unique<yuv_hw_converter>();
    const auto format = static_cast<std::int32_t>(header_.video_format);
    const auto n = static_cast<std::int32_t>(header_.block_size);
    {
        block_pass clear(*framebuffer_, texture, static_cast<std::int32_t>(assembled_.right),
                         static_cast<std::int32_t>(assembled_.bottom));
    }
    for (std::int64_t j = 0; j < assembled_.rows; ++j)
        for (std::int64_t k = 0; k < assembled_.columns; ++k) {
            const std::uint8_t* block = buffer_ + (j * assembled_.columns + k) * static_cast<std::int64_t>(block_bytes_);
            converter_->upload_convert(*staging_, block, n, n, format, 0, 0, false);
            // Drawn into the target without clearing what earlier blocks wrote.
            framebuffer_->bind();
            framebuffer_->attach(texture);
            framebuffer_->push_viewport(0, 0, static_cast<std::int32_t>(assembled_.right),
                                        static_cast<std::int32_t>(assembled_.bottom));
            glMatrixMode(GL_PROJECTION);
            glPushMatrix();
            glLoadIdentity();
            glOrtho(0.0, static_cast<double>(assembled_.right), 0.0, static_cast<double>(assembled_.bottom), -1.0, 1.0);
            glMatrixMode(GL_MODELVIEW);
            glPushMatrix();
            glLoadIdentity();
            const GLboolean blend = glIsEnabled(GL_BLEND);
            glDisable(GL_BLEND);
            glColor4f(1.f, 1.f, 1.f, 1.f);
            staging_->draw(static_cast<float>(k * n), static_cast<float>(j * n), static_cast<float>(n),
                           static_cast<float>(n), false, false, false);
            if (blend)
                glEnable(GL_BLEND);
            glPopMatrix();
            glMatrixMode(GL_PROJECTION);
            glPopMatrix();
            glMatrixMode(GL_MODELVIEW);
            framebuffer_->pop_viewport();
            framebuffer_->unbind();
        }
}

} // namespace kesa::video
