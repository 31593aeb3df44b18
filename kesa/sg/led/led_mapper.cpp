#include "kesa/sg/led/led_mapper.h"

#include <GL/glew.h>

#include <chrono>
#include <limits>
#include <system_error>
#include <utility>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_fence_sync.h"
#include "kesa/gl/gl_context.h"
#include "kesa/gl/pbo.h"
#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"

namespace kesa::sg {

namespace {

constexpr const char* channel = "led_mapper";
constexpr double megabyte = 1024.0 * 1024.0;

std::int64_t now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::thread default_thread(std::function<void()> body) { return std::thread(std::move(body)); }

/// The largest rectangle texture side of the current context (read once).
std::int32_t max_rectangle_size()
{
    static std::atomic<std::int32_t> cached{0};
    std::int32_t v = cached.load();
    if (v <= 0) {
        GLint queried = 0;
        glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE, &queried);
        v = queried;
        if (v > 0)
            cached.store(v);
    }
    return v;
}

} // namespace

const led_screen_view* led_processor_view::current_screen_view() const
{
    const led_screen_view* found = nullptr;
    for (const led_screen_view& s : screens)
        if (s.id == current_screen)
            found = &s; // the last match wins
    return found;
}

led_fixture_record::led_fixture_record() = default;
led_fixture_record::~led_fixture_record()
{
    // A fence is a GL object: without a context it can only be forgotten.
    if (read_fence && !gl::gl_context::get_current_context())
        read_fence->abandon();
}

led_mapper::led_mapper() : thread_factory_(default_thread) {}

led_mapper::~led_mapper()
{
    // The worker reads the records' buffers: it ends before they go.
    stop();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    records_.clear();
    framebuffer_.reset();
}

void led_mapper::set_sender(sender s)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sender_ = std::move(s);
}

void led_mapper::set_thread_factory(thread_factory factory)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    thread_factory_ = factory ? std::move(factory) : thread_factory(default_thread);
}

std::int32_t led_mapper::state() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return state_;
}

void led_mapper::wake_worker()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (worker_failed_)
        return;
    if (!thread_.joinable()) {
        wake_ = std::make_unique<threading::semaphore>(0, 1);
        stop_.store(false);
        try {
            thread_ = thread_factory_([this] { worker_main(); });
        } catch (const std::exception& e) {
            // On the render thread: no exception may leave here.
            worker_failed_ = true;
            log_error(channel) << "LED mapping is off: the mapper's worker thread could not be started ("
                               << e.what() << ").";
            return;
        }
        if (!thread_.joinable()) {
            worker_failed_ = true;
            log_error(channel) << "LED mapping is off: the mapper's worker thread could not be started.";
            return;
        }
    }
    // A release past the maximum is refused: a pending wake-up absorbs it.
    wake_->release();
}

void led_mapper::stop()
{
    if (!thread_.joinable())
        return;
    stop_.store(true);
    wake_->release(); // refused when one is pending; the worker then wakes anyway
    thread_.join();
}

void led_mapper::map_output(const led_processor_view& processor, const led_texture_map& textures, double intensity)
{
    auto& profiler = monitoring::profiler_manager::instance();
    const bool profiling = profiler.is_enabled();
    if (profiling)
        profiler.begin("LED Mapper", true);
    capture_output(processor, textures, intensity * processor.contrast);
    if (profiling)
        profiler.end("LED Mapper");
    wake_worker();
}

void led_mapper::identify(const led_processor_view& processor, const led_color& a, const led_color& b,
                          double intensity)
{
    const led_screen_view* screen = processor.current_screen_view();
    if (!screen || screen->kind != 2)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    led_color ca = a, cb = b;
    for (int c = 0; c < 3; ++c) {
        ca[c] *= intensity;
        cb[c] *= intensity;
    }
    state_ = 1;
    for (const led_strip_view& strip : screen->strips)
        for (const led_fixture_view& fixture : strip.fixtures)
            if (led_fixture_record* r = find_fixture_record(processor, strip, fixture, intensity)) {
                r->colors[0] = ca;
                r->colors[1] = cb;
            }
    wake_worker();
}

void led_mapper::map_dark(const led_processor_view& processor, double intensity)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    state_ = 0;
    for (const led_screen_view& screen : processor.screens)
        for (const led_strip_view& strip : screen.strips)
            for (const led_fixture_view& fixture : strip.fixtures)
                find_fixture_record(processor, strip, fixture, intensity);
    wake_worker();
}

led_fixture_record* led_mapper::find_fixture_record(const led_processor_view& processor, const led_strip_view& strip,
                                                    const led_fixture_view& fixture, double intensity)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto id = std::make_pair(processor.id, fixture.key);
    auto it = records_.find(id);
    const bool wanted = intensity > 0.0 && processor.enabled && strip.enabled && fixture.enabled &&
                        fixture.pixel_width > 0 && fixture.pixel_height > 0;
    if (!wanted) {
        // A fixture of no pixels never gets a record, so nothing is allocated for it.
        if (it != records_.end())
            it->second.active = false;
        return nullptr;
    }
    if (it == records_.end())
        it = records_.try_emplace(id).first;
    led_fixture_record& r = it->second;
    r.width = fixture.pixel_width;
    r.height = fixture.pixel_height;
    r.stamp_ms = now_ms();
    r.active = true;
    return &r;
}

led_fixture_record* led_mapper::record(std::int32_t processor_id, const led_source_key& key)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = records_.find(std::make_pair(processor_id, key));
    return it == records_.end() ? nullptr : &it->second;
}

void led_mapper::capture_output(const led_processor_view& processor, const led_texture_map& textures,
                                double intensity)
{
    const led_screen_view* screen = processor.current_screen_view();
    if (!screen || screen->kind != 2)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    state_ = 2;
    for (const led_strip_view& strip : screen->strips)
        for (const led_fixture_view& fixture : strip.fixtures) {
            led_fixture_record* r = find_fixture_record(processor, strip, fixture, intensity);
            if (!r || !r->active)
                continue;
            auto t = textures.find(fixture.key);
            if (t == textures.end() || !t->second || !t->second->is_valid())
                continue;
            capture_fixture(static_cast<float>(fixture.x), static_cast<float>(fixture.y),
                            static_cast<float>(fixture.width), static_cast<float>(fixture.height), *r, *t->second,
                            intensity);
        }
    // The worker reads the buffers through its own context.
    glFlush();
}

bool led_mapper::fits_texture_limit(std::int32_t width, std::int32_t height) const
{
    const std::int32_t limit = max_rectangle_size();
    const bool fits = width > 0 && height > 0 && (limit <= 0 || (width <= limit && height <= limit)) &&
                      static_cast<std::int64_t>(width) * height * 3 <= std::numeric_limits<std::int32_t>::max();
    if (!fits)
        KESA_LOG_THROTTLED(5000, log_level_warning, channel,
                           "LED fixture of " << width << " x " << height
                                             << " pixels refused: beyond the GL texture limit of " << limit << ".");
    return fits;
}

void led_mapper::capture_fixture(float x, float y, float width, float height, led_fixture_record& record,
                                 const gl::texture& source, double intensity)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!fits_texture_limit(record.width, record.height))
        return;
    const float x0 = x, x1 = x + width, y0 = y, y1 = y + height;

    if (!record.capture_texture)
        record.capture_texture = std::make_unique<gl::texture_rectangle>(false);
    gl::texture_rectangle& target = *record.capture_texture;
    target.ensure_size(record.width, record.height, GL_RGB8);
    const std::int32_t w = target.get_width(), h = target.get_height();

    if (!framebuffer_)
        framebuffer_ = std::make_unique<gl::framebuffer>();
    framebuffer_->bind();
    framebuffer_->attach_texture(target);
    framebuffer_->push_viewport(0, 0, w, h);

    GLfloat saved_color[4];
    glGetFloatv(GL_CURRENT_COLOR, saved_color);
    const auto level = static_cast<GLfloat>(intensity);
    glColor4f(level, level, level, 1.0f);
    gl::GFX::instance().push_ortho(x0, x1, y0, y1, -1.0f, 1.0f);
    const bool rectangle = source.get_target() == GL_TEXTURE_RECTANGLE;
    if (!rectangle) {
        // Texture coordinates are source pixels; a 2D texture wants them normalised.
        glMatrixMode(GL_TEXTURE);
        glPushMatrix();
        glLoadIdentity();
        glScalef(1.0f / static_cast<float>(source.get_width()), 1.0f / static_cast<float>(source.get_height()),
                 1.0f);
        glMatrixMode(GL_MODELVIEW);
    }

    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean blend = glIsEnabled(GL_BLEND);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glEnable(source.get_target());
    glBindTexture(source.get_target(), source.gl_id());
    glBegin(GL_TRIANGLE_STRIP);
    glTexCoord2f(x1, y0);
    glVertex2f(x1, y0);
    glTexCoord2f(x1, y1);
    glVertex2f(x1, y1);
    glTexCoord2f(x0, y0);
    glVertex2f(x0, y0);
    glTexCoord2f(x0, y1);
    glVertex2f(x0, y1);
    glEnd();
    glBindTexture(source.get_target(), 0);
    glDisable(source.get_target());
    if (depth)
        glEnable(GL_DEPTH_TEST);
    if (blend)
        glEnable(GL_BLEND);

    if (!rectangle) {
        glMatrixMode(GL_TEXTURE);
        glPopMatrix();
    }
    gl::pop_matrices();
    glColor4fv(saved_color);

    const std::int32_t byte_size = 3 * w * h;
    if (!record.pixel_buffer || record.pixel_buffer->size() != byte_size) {
        record.pixel_buffer = gl::gl_pbo::create(byte_size, GL_STREAM_READ, GL_PIXEL_PACK_BUFFER, nullptr);
        record.first_pending = false;
        record.second_pending = false;
    }
    record.byte_size = byte_size;
    record.pixel_buffer->bind();
    GLint saved_alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &saved_alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_PACK_ALIGNMENT, saved_alignment);
    record.pixel_buffer->unbind();
    record.pixel_buffer->swap();
    // Another context reads the buffer: it waits for this fence first.
    record.read_fence = std::make_unique<gl::gl_fence_sync>();
    record.read_fence->insert();
    gl::transfer_statistics::add(gl::transfer_statistics::read, byte_size / megabyte);

    if (!record.first_pending)
        record.first_pending = true;
    else
        record.second_pending = true;

    framebuffer_->pop_viewport();
    framebuffer_->unbind();
}

std::vector<std::uint8_t> led_mapper::read_pixels(led_fixture_record& record)
{
    std::vector<std::uint8_t> out;
    if (!record.pixel_buffer || !(record.first_pending || record.second_pending) || record.byte_size <= 0)
        return out;
    // The capture steps the ring after each read: the latest lies behind the current buffer.
    const std::int32_t latest = (record.pixel_buffer->current_index() + 1) % 2;
    if (record.read_fence && record.read_fence->is_pending() &&
        record.read_fence->client_wait_for(1000000000ull) == GL_TIMEOUT_EXPIRED) {
        log_warning(channel) << "LED fixture read-back not finished after 1 s; its pixels are skipped this pass.";
        return out;
    }
    out.resize(static_cast<std::size_t>(record.byte_size));
    glBindBuffer(GL_PIXEL_PACK_BUFFER, record.pixel_buffer->buffer_name(latest));
    glGetBufferSubData(GL_PIXEL_PACK_BUFFER, 0, record.byte_size, out.data());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    record.first_pending = false;
    record.second_pending = false;
    return out;
}

void led_mapper::send_pass()
{
    std::vector<led_fixture_frame> frames;
    sender send;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        send = sender_;
        for (auto& [id, r] : records_) {
            if (!r.active)
                continue;
            led_fixture_frame f;
            f.state = state_;
            f.processor_id = id.first;
            f.key = id.second;
            f.width = r.width;
            f.height = r.height;
            if (state_ == 1)
                f.colors = r.colors;
            else if (state_ == 2 && pixel_mapping_gl_context_)
                f.pixels = read_pixels(r);
            frames.push_back(std::move(f));
        }
    }
    if (send)
        for (const led_fixture_frame& f : frames)
            send(f);
}

void led_mapper::worker_main()
{
    // The worker's context is made, used and destroyed on this thread.
    pixel_mapping_gl_context_ = gl::gl_context::create_shared(gl::rgba8);
    if (pixel_mapping_gl_context_)
        pixel_mapping_gl_context_->make_current();
    KESA_ASSERT((bool)pixel_mapping_gl_context_);
    for (;;) {
        wake_->acquire();
        if (stop_.load())
            break;
        send_pass();
        passes_.fetch_add(1);
    }
    if (pixel_mapping_gl_context_) {
        pixel_mapping_gl_context_->release_current();
        pixel_mapping_gl_context_.reset();
    }
}

} // namespace kesa::sg
