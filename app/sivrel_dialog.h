// An output window: one borderless GL window that draws the main view, a
// projector view, the toolkit's interface and the full-window overlays,
// either on the main thread or on a draw thread of its own that the main
// thread releases once per frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "kesa/gl/gl_window.h"

namespace kesa {

namespace threading {
class semaphore;
}
class timer;
class sivrel_view;
class projector_view;
class sivrel_controller;

class sivrel_dialog : public gl::gl_window {
public:
    /// A 1920 x 1080 window titled "Tavin" at 0, 0, shown at once; its GL
    /// context is made later by the views.
    sivrel_dialog(sivrel_view* view, projector_view* projector, sivrel_controller* controller);
    /// Stops the draw thread (or swaps once more on the main thread), then
    /// ends the context and the window.
    ~sivrel_dialog() override;
    sivrel_dialog(const sivrel_dialog&) = delete;
    sivrel_dialog& operator=(const sivrel_dialog&) = delete;

    /// One frame of this window (main thread).
    void draw();
    /// Draws the content into the current context.
    void internal_draw();
    /// One pass of the draw thread.
    void draw_thread();
    void set_threaded(bool threaded);
    bool is_threaded() const;
    /// 1 fully visible; below, covered with black of alpha 1 - level.
    void set_fade_level(double level) { fade_level_ = level; }
    double get_fade_level() const { return fade_level_; }
    int client_width() const;
    int client_height() const;
    /// Shows or hides the pointer as this window wants it.
    void update_cursor();
    void on_mouse_message(const gl::window_message& message);
    bool wnd_proc(const gl::window_message& message) override;
    /// The grey flash every tenth counter value and the counter text.
    void draw_sync_flash(std::uint32_t counter, double intensity);

    /// Frames this window has drawn (on either thread).
    std::uint64_t drawn_frames() const { return drawn_frames_.load(); }

    /// False when the context could not be made or shared: nothing draws here.
    bool is_usable() const { return usable_; }
    void set_usable(bool usable) { usable_ = usable; }

    sivrel_view* view_ = nullptr;
    projector_view* projector_view_ = nullptr;
    sivrel_controller* sivrel_controller_ = nullptr;
    bool draws_ui_ = true;

private:
    void make_semaphores();
    void update_swap_state();
    void draw_overlays(int width, int height);

    mutable std::recursive_mutex state_mutex_;
    std::unique_ptr<timer> draw_timer_;
    std::unique_ptr<threading::semaphore> start_semaphore_;
    std::unique_ptr<threading::semaphore> done_semaphore_;
    bool threaded_ = false;
    bool swap_state_dirty_ = false;
    double fade_level_ = 0.0;
    bool usable_ = true;
    std::atomic<std::uint64_t> drawn_frames_{0};
};

namespace detail {
/// Replaces how a window's semaphores are made (tests make it fail); null:
/// the default.
void set_semaphore_factory(std::unique_ptr<threading::semaphore> (*factory)());
/// The next "G-Sync is not active" warning may be logged at once.
void reset_gsync_warning();
/// While set, drawing a window throws (tests of the draw thread's faults).
void set_draw_fault(bool on);
} // namespace detail

} // namespace kesa
