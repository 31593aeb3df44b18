#include "kesa/video/image_sequence_media_file_decoder.h"

#include <GL/glew.h>

#include <cmath>
#include <sstream>

#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/effect_shaders.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/texture_drawing.h"
#include "kesa/log_stream.h"
#include "kesa/media/video_format.h"
#include "kesa/system/directory_operations.h"
#include "kesa/timing/clock.h"
#include "kesa/timing/time.h"

namespace kesa::video {

namespace {

constexpr double still_speed = 1.0 / 240.0;

} // namespace

class image_sequence_media_file_decoder::loader_thread : public threading::thread {
public:
    explicit loader_thread(image_sequence_media_file_decoder& owner)
        : threading::thread("image_sequence_media_file_decoder"), owner_(owner)
    {
    }
    ~loader_thread() override { join(); }
    void on_start() override {}
    void run(void*) override { owner_.loader_loop(); }

private:
    image_sequence_media_file_decoder& owner_;
};

image_sequence_media_file_decoder::image_sequence_media_file_decoder()
    : framebuffer_(std::make_unique<gl::framebuffer>()),
      frame_rate_(static_cast<double>(timing::get_default_frame_rate()) / 1000.0),
      loader_(std::make_unique<loader_thread>(*this))
{
    loader_->start();
}

image_sequence_media_file_decoder::~image_sequence_media_file_decoder()
{
    stop_.store(true);
    wake_.release();
    loader_.reset();
    bars_.reset();
}

void image_sequence_media_file_decoder::loader_loop()
{
    for (;;) {
        wake_.acquire();
        if (stop_.load())
            return;
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        load_frame(target_frame_.load());
    }
}

bool image_sequence_media_file_decoder::open(const std::string& path)
{
    if (path.empty()) {
        log_warning() << "The sequence directory " << "name is empty.";
        return false;
    }
    if (!system::is_directory(path)) {
        log_warning() << "The sequence directory " << "'" << path << "' " << "is not a directory.";
        return false;
    }
    const auto sequences = system::find_sequences_in_folder(path);
    if (sequences.empty()) {
        log_warning() << "The sequence directory '" << path
                      << "' does not contain files that can be used to form a sequence.";
        return false;
    }
    if (sequences.size() > 1) {
        std::ostringstream text;
        text << "The directory " << path << " contains several unrelated image sequences.\n";
        for (const auto& s : sequences)
            text << s.seq_file_name() << " file format : " << s.extension() << ": num digits : " << s.num_digits()
                 << ", start : " << s.sequence_start() << ", length : " << s.sequence_length() << "\n";
        text << "Only the first one will be used by this decoder instance.";
        log_warning() << text.str();
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sequence_ = sequences.front();
    loaded_frame_.store(-1);
    set_frame(0, false);
    return load_frame(target_frame_.load());
}

bool image_sequence_media_file_decoder::is_playing() const
{
    return is_open() && std::fabs(speed_.load()) > still_speed;
}

void image_sequence_media_file_decoder::pause()
{
    const std::int64_t frame = get_frame(false);
    speed_.store(0.0);
    set_frame(frame, false);
}

void image_sequence_media_file_decoder::step_forward(std::int32_t count)
{
    if (!is_open())
        return;
    stop();
    const std::int64_t last = static_cast<std::int64_t>(get_frame_count()) - 1;
    set_frame(std::min(last, get_frame(false) + count), false);
}

void image_sequence_media_file_decoder::set_speed(double speed)
{
    clock_start_us_.store(std::fabs(speed) > still_speed ? timing::get_performance_time_us() : 0.0);
    speed_.store(speed);
}

std::int32_t image_sequence_media_file_decoder::get_frame_count() const
{
    return is_open() ? static_cast<std::int32_t>(std::min<std::uint64_t>(sequence_.sequence_length(), INT32_MAX)) : 0;
}

std::int32_t image_sequence_media_file_decoder::get_sequence_start() const
{
    return static_cast<std::int32_t>(sequence_.sequence_start());
}

std::int32_t image_sequence_media_file_decoder::wrap(std::int64_t frame) const
{
    const std::int64_t count = get_frame_count();
    if (count <= 0)
        return 0;
    // Reverse play and seeks before the start give negative frames: the
    // remainder is taken non-negative so that no file name is built from one.
    const std::int64_t r = frame % count;
    return static_cast<std::int32_t>(r < 0 ? r + count : r);
}

void image_sequence_media_file_decoder::set_frame(std::int64_t frame, bool raw)
{
    if (is_playing()) {
        frame = get_frame(raw);
        if (raw)
            clock_start_us_.store(timing::get_performance_time_us());
    }
    if (!is_open())
        return;
    KESA_ASSERT(true, "from_frame >= 0");
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    target_frame_.store(wrap(frame));
    wake_.release();
}

std::int64_t image_sequence_media_file_decoder::get_frame(bool) const
{
    if (is_playing()) {
        timing::time elapsed(speed_.load() * (timing::get_performance_time_us() - clock_start_us_.load()));
        return wrap(elapsed.to_frame());
    }
    return target_frame_.load();
}

bool image_sequence_media_file_decoder::frame_file_exists(std::int64_t index) const
{
    if (!is_open() || index < 0)
        return false;
    return system::file_exists(sequence_.frame_path(static_cast<std::uint64_t>(index)));
}

bool image_sequence_media_file_decoder::load_frame(std::int32_t index)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!sequence_.is_valid() || !frame_file_exists(index)) {
        loaded_frame_.store(-1);
        return false;
    }
    if (index == loaded_frame_.load())
        return true;
    const bool ok = load_image(sequence_.frame_path(static_cast<std::uint64_t>(index)), false, true);
    loaded_frame_.store(ok ? index : -1);
    if (ok) {
        width_.store(float_ ? half_picture_.width() : picture_.width());
        height_.store(float_ ? half_picture_.height() : picture_.height());
        video_format_.store(loaded_format());
    }
    return ok;
}

bool image_sequence_media_file_decoder::get_current_texture(gl::texture& texture)
{
    if (!is_open())
        return false;
    const std::int64_t c = get_frame(true);
    if (c == loaded_frame_.load()) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        image_media_file_decoder::get_current_texture(texture);
    } else if (frame_file_exists(c)) {
        set_frame(c, false);
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        image_media_file_decoder::get_current_texture(texture);
    } else {
        draw_missing_frame(texture);
    }
    return texture.is_valid();
}

void image_sequence_media_file_decoder::draw_missing_frame(gl::texture& texture)
{
    if (!bars_) {
        bars_ = std::make_unique<gl::fragment_program>();
        bars_->load_program(gl::smpte_bars_source, "fp_smpte_bars_100");
    }
    // The caller's handle may still share the loaded frame's texture: the
    // bars must not be drawn over that frame.
    if (texture.get_shared() == texture_->get_shared())
        texture.reset();
    if (!texture.is_valid()) {
        const std::int32_t format = video_format_.load();
        std::uint32_t internal = GL_RGB;
        if (media::video_format_has_alpha(format))
            internal = gl::preferred_color_format();
        else if (format == media::pixel_format_RGB48F)
            internal = GL_RGB16F;
        texture.ensure_size(std::max(get_width(), 1), std::max(get_height(), 1), internal);
    }
    texture.set_flipped(false);
    gl::GFX::instance().push_ortho(0.f, 1.f, 0.f, 1.f, -1.f, 1.f);
    framebuffer_->bind();
    framebuffer_->attach(texture);
    framebuffer_->push_viewport(0, 0, texture.get_width(), texture.get_height());
    bars_->enable();
    gl::draw_unit_quad(0.f, 0.f, 1.f, 1.f, GL_QUADS, false, false);
    bars_->disable();
    framebuffer_->pop_viewport();
    framebuffer_->unbind();
    gl::pop_matrices();
}

template <class P>
bool image_sequence_media_file_decoder::copy_current(P& picture)
{
    const std::int64_t c = get_frame(false);
    if (c == loaded_frame_.load()) {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return image_media_file_decoder::get_picture(picture);
    }
    if (!frame_file_exists(c))
        return false;
    set_frame(c, false);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return image_media_file_decoder::get_picture(picture);
}

bool image_sequence_media_file_decoder::get_picture(media::picture_rgba8& picture) { return copy_current(picture); }

bool image_sequence_media_file_decoder::get_picture(media::picture_rgb8& picture) { return copy_current(picture); }

} // namespace kesa::video
