// The scene's LED mapper: the render thread samples each mapped fixture's
// rectangle of an LED processor's rendered output into a small texture and
// starts an asynchronous read-back; a worker thread with its own shared GL
// context wakes once per pass and hands the fixtures' pixels (or their dark
// or identification colours) to the sender.
#pragma once

#include <array>
#include <atomic>
#include <compare>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/threading/semaphore.h"

namespace kesa::gl {
class framebuffer;
class gl_fence_sync;
class gl_context;
class gl_pbo;
class texture;
class texture_rectangle;
} // namespace kesa::gl

namespace kesa::sg {

/// A fixture's source key: two int32 halves, ordered by the high half, then
/// the low one.
struct led_source_key {
    std::int32_t high = 0;
    std::int32_t low = 0;
    auto operator<=>(const led_source_key&) const = default;
};

/// The rendered output textures of one LED processor pass, by source key.
using led_texture_map = std::map<led_source_key, const gl::texture*>;

/// What the mapper needs of an LED processor: its screens, each a list of
/// strips of fixtures, and the screen that is mapped.
struct led_fixture_view {
    led_source_key key;
    /// The source rectangle in output-texture pixels.
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    /// The fixture's own pixel size.
    std::int32_t pixel_width = 0;
    std::int32_t pixel_height = 0;
    bool enabled = true;
};
struct led_strip_view {
    bool enabled = true;
    std::vector<led_fixture_view> fixtures;
};
struct led_screen_view {
    std::int32_t id = -1;
    std::int32_t kind = 2; ///< 2: mappable
    std::vector<led_strip_view> strips;
};
struct led_processor_view {
    std::int32_t id = -1;
    bool enabled = true;
    double contrast = 1.0;
    std::int32_t current_screen = -1;
    std::vector<led_screen_view> screens;

    /// The last screen whose id is the current screen id, or null.
    const led_screen_view* current_screen_view() const;
};

using led_color = std::array<double, 4>;

/// The capture state of one mapped fixture.
struct led_fixture_record {
    led_fixture_record();
    ~led_fixture_record();

    std::shared_ptr<gl::gl_pbo> pixel_buffer;
    /// Signalled once the latest read-back has landed in the buffer; the
    /// worker's context waits on it before reading.
    std::unique_ptr<gl::gl_fence_sync> read_fence;
    std::int32_t bytes_per_pixel = 3;
    std::int32_t byte_size = 0;
    bool first_pending = false;
    bool second_pending = false;
    std::unique_ptr<gl::texture_rectangle> capture_texture;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool active = false;
    std::int64_t stamp_ms = 0;
    /// The identification colours.
    std::array<led_color, 2> colors{};
};

/// One fixture as the worker sends it. `pixels` holds RGB bytes, bottom row
/// first, in state 2 only; in state 1 the identification colours count.
struct led_fixture_frame {
    std::int32_t state = 0;
    std::int32_t processor_id = -1;
    led_source_key key;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::array<led_color, 2> colors{};
    std::vector<std::uint8_t> pixels;
};

class led_mapper : public noncopyable {
public:
    using sender = std::function<void(const led_fixture_frame&)>;
    using thread_factory = std::function<std::thread(std::function<void()>)>;

    led_mapper();
    /// Stops the worker before any GL object it uses is released.
    ~led_mapper();

    /// Starts the worker on first use, else signals it; wake-ups that come
    /// while one is pending merge into one. A worker that cannot be started
    /// is logged once and mapping stays off.
    void wake_worker();
    /// Samples the processor's current screen from the output textures (at
    /// the intensity times the processor's contrast) and wakes the worker.
    void map_output(const led_processor_view& processor, const led_texture_map& textures, double intensity);
    /// Shows colour A and B (RGB scaled by the intensity) on every active
    /// fixture of the current screen and wakes the worker.
    void identify(const led_processor_view& processor, const led_color& a, const led_color& b, double intensity);
    /// All LEDs dark: state 0, every fixture of every screen looked up once,
    /// then a wake-up.
    void map_dark(const led_processor_view& processor, double intensity);

    /// The render-thread capture pass (sets state 2).
    void capture_output(const led_processor_view& processor, const led_texture_map& textures, double intensity);
    /// Renders one fixture's rectangle of `source` into its record's
    /// texture and starts the read-back into its pixel buffer, fenced for
    /// the worker; the caller flushes before the worker reads (the capture
    /// pass does).
    void capture_fixture(float x, float y, float width, float height, led_fixture_record& record,
                         const gl::texture& source, double intensity);
    /// The fixture's record, created and marked active when the intensity
    /// is positive and processor, strip and fixture are enabled with a
    /// positive pixel size; otherwise an existing record turns inactive and
    /// null comes back.
    led_fixture_record* find_fixture_record(const led_processor_view& processor, const led_strip_view& strip,
                                            const led_fixture_view& fixture, double intensity);

    /// Sets the stop flag, releases the semaphore once and joins the worker.
    void stop();

    /// Where the worker's frames go; called on the worker thread.
    void set_sender(sender s);
    /// How the worker thread is made (for a failure in tests).
    void set_thread_factory(thread_factory factory);

    std::int32_t state() const;
    std::recursive_mutex& mutex() { return mutex_; }
    bool worker_running() const { return thread_.joinable(); }
    /// A worker could not be started: mapping is off.
    bool worker_failed() const { return worker_failed_; }
    /// Passes the worker has made.
    std::int64_t passes() const { return passes_.load(); }
    /// The record of (processor id, source key), or null.
    led_fixture_record* record(std::int32_t processor_id, const led_source_key& key);
    /// The worker's reading of a record: the bytes of the latest read-back
    /// (empty when none is pending); clears both pending flags. Needs a GL
    /// context sharing the capture's objects.
    static std::vector<std::uint8_t> read_pixels(led_fixture_record& record);

    /// Set by the output renderer's owner: the LED outputs go dark.
    bool dark_output = false;

private:
    void worker_main();
    void send_pass();
    bool fits_texture_limit(std::int32_t width, std::int32_t height) const;

    std::int32_t state_ = 0;
    std::thread thread_;
    std::unique_ptr<gl::gl_context> pixel_mapping_gl_context_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<threading::semaphore> wake_;
    mutable std::recursive_mutex mutex_;
    std::map<std::pair<std::int32_t, led_source_key>, led_fixture_record> records_;
    std::unique_ptr<gl::framebuffer> framebuffer_;
    sender sender_;
    thread_factory thread_factory_;
    bool worker_failed_ = false;
    std::atomic<std::int64_t> passes_{0};
};

} // namespace kesa::sg
