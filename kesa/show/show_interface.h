// The root of the show: the show data (settings, clock, time code list,
// sequences) and the editor modules, the callbacks the show registers with
// the services it serves, and the per-frame clock step.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/observer.h"
#include "kesa/show/show_controller.h"
#include "kesa/show/show_data.h"
#include "kesa/signal.h"

namespace kesa {
class scheduler;
}
namespace kesa::media {
class media_system;
}

namespace kesa::sg {
class scene_graph;
}

namespace kesa::show {

class render_job;
struct show_follow_state;

/// The notification type text of a finished media task.
inline constexpr const char* media_task_notification_type = "MEDIA_TASK_NOTIFICATION_TYPE";

/// A notification with a type text and the media it concerns.
class media_task_notification : public notification {
public:
    media_task_notification(std::string type, std::string media_name)
        : type(std::move(type)), media_name(std::move(media_name))
    {
    }
    std::string type;
    std::string media_name;
};

/// The show. Built, edited and destroyed on the main thread; lives as long
/// as the application model. The callbacks it leaves with the cue service,
/// the input device manager and the colour-correction service are removed
/// when it goes (those services outlive it).
class show_interface : public noncopyable, public single_thread_observer {
public:
    show_interface();
    ~show_interface() override;

protected:
    /// Refreshes the clips that use the media of a finished media task
    /// (delivered on the main thread by `process_notifications`).
    void handle_notification(const observable* subject, std::shared_ptr<notification> n) override;

public:
    virtual void on_idle() {}

    /// The per-frame clock step.
    void update_time();

    // Frame render (show_frame.cpp).

    /// One application frame of the show: clocks and time code, free-run
    /// sync, pause cues, the current sequence's render, the export step,
    /// a requested snapshot, the editor modules and the colour-correction
    /// feed. `low_res` caps render sizes (a requested snapshot renders full size).
    void render(std::int32_t unused, bool low_res);
    /// Refreshes the editor modules' panels in their fixed order.
    void render_update_interfaces();
    /// Saves the selected layer's picture as a PNG in the snapshot folder.
    void save_current_layer_picture();
    /// Hands the selected layer's picture and the selected clips' corrections
    /// to the colour-correction module.
    void update_color_correction_selected_clips();

    /// Back to an empty show: only the default sequence, no time code
    /// source, every editor panel due for a refresh.
    void reset();
    /// Whether the show's main panel exists and is shown with all its parents.
    bool is_show_panel_shown() const;
    /// The application's control id base of the show's panels.
    std::int32_t control_id_base_ = 0;

    /// Ids of the scene's virtual cameras, rebuilt every frame.
    std::vector<std::int32_t> camera_ids_;
    /// One bit per editor module type whose panels need a refresh.
    std::uint32_t update_flags = 0xFFFFFFFFu;
    bool snapshot_requested = false;
    /// The `directory_manager` folder id of snapshots.
    std::int32_t snapshot_folder_id = 7;
    /// The export in progress (the rendering module fills it when it starts).
    std::unique_ptr<render_job> render_job_;
    /// The last status the export step showed ("Ready ", "An error occurred ").
    std::string render_status_;
    /// Changes the show's frame rate (mHz) without moving any clock: the
    /// show's engine, the default rate, every sub-sequence's engine, then
    /// the time line's rebuild.
    void set_framerate(std::int32_t frame_rate_mhz);
    /// Frames the clock has been stepped.
    std::uint64_t clock_steps() const { return clock_steps_; }

    /// Marks every clip playing `media_name` for a refresh; the number marked.
    std::int32_t refresh_media_clips(const std::string& media_name);
    /// Every module's update callback and the colour-correction updates land here.
    void on_show_update_event(type::show_update_event& e);
    /// Cue and input-device events: `kind` is 5 or 9 when the show holds
    /// clips of that kind, else -1.
    void show_event_handler(const std::string& name, std::int32_t kind, std::int32_t value);

    /// Binds the scene: the sequence list and every sequence take it, and
    /// each sequence derives its sub-sequences from the scene's screens.
    void set_scene_graph(sg::scene_graph* scene);
    sg::scene_graph* scene_graph() const { return scene_graph_; }
    /// Hands the show the scheduler whose playlists Scheduler clips play:
    /// kept process-wide for the layers and in the editor controller.
    void set_scheduler(scheduler* s);

    show_data& get_show_data() { return show_data_; }
    show_controller& get_show_controller() { return show_controller_; }

    /// Counts of what reached the show (read by tests and the status panel).
    std::int64_t update_events_ = 0;
    std::int64_t show_events_ = 0;
    std::int32_t last_event_kind_ = -1;

    show_data show_data_;
    show_controller show_controller_;
    std::int32_t event_base_id_ = 0;
    std::array<std::int32_t, 2> si_super_widget_size{0, 0};
    /// Child elements of "<show_interface>" whose readers are not built yet,
    /// by tag name: their text as read, written back unchanged.
    std::map<std::string, std::string> carried_elements_;

    /// Moves the show's play head to `t` as of local time `local_ms` (0 =
    /// now): the clock, the time line and the editors. Without `force` the
    /// time line's "Preview Programming" mode keeps it; a slave that hears
    /// its master never moves.
    void set_current_time(const timing::time& t, std::int64_t local_ms, bool force);
    /// The time code chase and pause-cue memory (made on first use).
    show_follow_state& follow_state();

    /// Uses `system` for media lookups and gives it the show's hooks; an
    /// earlier system's event connection is released.
    void set_media_system(media::media_system* system);
    media::media_system* media_system() const { return media_system_; }
    /// Toolkit events the media system sent the show.
    std::int64_t media_system_events_ = 0;

private:
    std::shared_ptr<show_follow_state> follow_state_;
    void register_callbacks();
    void remove_callbacks();

    std::unique_ptr<signal_token_base> first_token_;
    std::unique_ptr<signal_token_base> second_token_;
    std::map<std::int32_t, std::int32_t> first_map_;
    std::recursive_mutex mutex_;
    std::map<std::int32_t, std::int32_t> second_map_;
    std::uint64_t clock_steps_ = 0;
    timing::time last_time_;
    sg::scene_graph* scene_graph_ = nullptr;
    media::media_system* media_system_ = nullptr;
    signal_token_ptr media_system_token_;
};

} // namespace kesa::show
