// The application object: the views, the application model and its
// controller, the announced start-up phases and one frame of the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/views.h"

namespace kesa {

class sivrel_controller;
class sivrel_model;

/// The path of an automatic save: the configuration folder, the name (or
/// "default_save" when empty) and ".svd".
std::string default_save_path(const std::string& name);

/// Built and driven on the main thread only.
class application : public views {
public:
    /// Builds the model and controller and makes the calling thread the
    /// owner of the action queue.
    application();
    /// Saves, logs the end, removes the temporary folder, then releases the
    /// model's GPU objects and the YUV converters' shared programs (on the
    /// shared context) before the texture manager and the views go.
    ~application();

    /// The start-up phases, each announced: network, OpenGL, effects, fonts
    /// and skin, plug-ins, project.
    void init(void* module, bool no_gui, std::uint32_t subnet);

    /// One frame: the limiter, the show clock, then the profiled phases
    /// "application - execute actions", "- pre update", "- timer update
    /// win32", "- view update" and "- post update".
    void update();
    /// The global timer thread's work.
    void timer_update_sync();
    void on_loop_start();
    void on_loop_end();

    /// Builds or moves the output windows anew from the local server's
    /// settings (the multisampling and context type last set are used).
    void rebuild_output_windows(bool auto_window_creation);
    /// Once start-up has finished and display 1's mode is known, its size
    /// becomes the local controller resolution.
    void take_display_resolution();
    void refresh_controller();
    void refresh_panel(std::int32_t id);
    bool is_initialised() const { return initialised_; }

    sivrel_model& get_model() { return *model_owned_; }
    sivrel_controller& get_controller() { return *controller_owned_; }

    /// The announced start-up phase texts, in order, as shown so far.
    using progress_callback = std::function<void(const std::string&)>;
    void set_progress_callback(progress_callback callback) { progress_ = std::move(callback); }

private:
    void progress(const std::string& text);
    void limit_frame_rate();

    std::unique_ptr<sivrel_model> model_owned_;
    std::unique_ptr<sivrel_controller> controller_owned_;
    progress_callback progress_;
    /// The limiter's previous frame, microseconds of the monotonic clock.
    double last_frame_time_us_ = 0.0;
    bool anti_timer_open_ = false;
    bool initialised_ = false;
};

/// The one application of the process (empty before start-up builds it and
/// after shutdown).
extern std::unique_ptr<application> application_instance;

} // namespace kesa
