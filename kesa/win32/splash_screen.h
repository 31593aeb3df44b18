// The start-up splash: a borderless window showing a picture with named
// text labels over it, fading in when start-up begins and out when it
// ends. Drawn through the window system's window surface, not GL, so it
// shows before any GL context exists.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/picture.h"

namespace kesa::win32 {

/// One text label; drawn in the order labels were added.
struct splash_label {
    std::string name;
    std::string text;
    std::string face;
    std::int32_t font_height = 0;
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    /// Red, green, blue bytes.
    std::uint8_t red = 0, green = 0, blue = 0;
    std::int32_t horizontal = 0; ///< 0 left, 1 centre, 2 right
    std::int32_t vertical = 2;   ///< 0 bottom, 1 centre, 2 top
    bool word_wrap = false;
    std::uint32_t style = 0; ///< bit 0 bold, 1 italic, 2 underline, 3 strike-out
    bool visible = true;
};

/// At most one instance; used from the main thread only.
class splash_screen {
public:
    static splash_screen& instance();
    static bool has_instance();
    static void destroy_instance();

    splash_screen();
    ~splash_screen();
    splash_screen(const splash_screen&) = delete;
    splash_screen& operator=(const splash_screen&) = delete;

    /// Loads the picture (PNG); false, with the old picture gone, when it
    /// cannot be read. Does not redraw.
    bool set_image(const std::string& png_path);
    /// The same from pixels already read (RGBA, top row first).
    void set_image(const picture_rgba8& picture);
    /// Colour channels 0..1; alignment horizontal 0 left, 1 centre, 2 right,
    /// vertical 0 bottom, 1 centre, 2 top; style bits bold, italic,
    /// underline, strike-out.
    void add_label(const std::string& name, double red, double green, double blue, const std::string& face,
                   std::int32_t font_height, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                   std::int32_t horizontal, std::int32_t vertical, bool word_wrap, std::uint32_t style);
    /// Sets the first label of that name, redraws and serves waiting
    /// messages; nothing for an unknown name.
    void set_label_text(const std::string& name, const std::string& text);
    /// Creates the window if needed, starts the fade-in and returns at full opacity.
    void show();
    /// Fades out from the opacity reached and returns at 0.
    void close();

    /// The fade-in without waiting for it (`show` is this plus the wait).
    void start_fade_in();
    /// The fade-out from the opacity reached, without waiting for it.
    void start_fade_out();
    /// One 10 ms fade step when one is due; true while a fade runs.
    bool fade_step();

    /// The picture with the labels composed over it (premultiplied RGBA,
    /// top row first); empty without a picture.
    const picture_rgba8& composed() const { return composed_; }
    std::uint8_t get_opacity() const { return opacity_; }
    bool is_faded_out() const { return faded_out_.load(); }
    bool has_window() const { return window_ != nullptr; }
    /// Composes the picture and the labels and pushes them to the window;
    /// false without a window or a picture.
    bool redraw();
    /// Composes without a window (what `redraw` pushes).
    bool compose();

    static constexpr std::int64_t fade_duration_ms = 300;
    static constexpr std::int64_t fade_period_ms = 10;

private:
    enum class fade { none, in, out };
    bool draw_label(const splash_label& label);
    bool create_window();
    void wait_for_fade();

    picture_rgba8 picture_;
    picture_rgba8 composed_;
    std::vector<splash_label> labels_;
    struct native;
    std::unique_ptr<native> native_;
    void* window_ = nullptr;
    std::atomic<bool> faded_out_{false};
    std::int64_t fade_start_ = 0;
    std::int64_t next_step_ = 0;
    std::uint8_t opacity_ = 0;
    fade fade_ = fade::none;
    /// The composed picture no longer shows the picture and labels.
    bool composed_stale_ = true;
};

/// Milliseconds of the steady clock.
std::int64_t steady_clock_ms();

} // namespace kesa::win32
