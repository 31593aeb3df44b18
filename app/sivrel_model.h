// The application model: the running project's data, the cluster link and
// the model's per-frame and timer-thread work. The application model issue
// fills in its command handling and project files; the shell needs what is
// here.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "app/data.h"
#include "app/remote_connexion.h"
#include "kesa/documentation/release_notes_viewer.h"
#include "kesa/sg/editor/advanced_search.h"
#include "kesa/show/time_sync_pump.h"

namespace kesa {

namespace socket {
class network_communication;
}
namespace kglui {
class event;
}

class application;

/// Owned by the application; everything but `timer_update_sync` runs on
/// the main thread.
class sivrel_model {
public:
    sivrel_model();
    ~sivrel_model();
    sivrel_model(const sivrel_model&) = delete;
    sivrel_model& operator=(const sivrel_model&) = delete;

    void set_application(application* app) { application_ = app; }
    application* get_application() const { return application_; }

    /// Remembers the packed subnet; a non-zero one moves the cluster link to
    /// the adapter that matches it.
    void set_network_id(std::uint32_t subnet);
    /// Creates the cluster link on first use and enables or idles it.
    void start_network(bool enabled);
    socket::network_communication* get_network() { return network_.get(); }

    /// Timer thread: the show clock's synchronisation between servers
    /// (nothing while the cluster link is "Offline"; only the "Controller"
    /// and "Display Master" modes send).
    void timer_update_sync();
    /// Main thread, once per frame: keeps the crash handlers in line with
    /// "Restart on thread crash", drains the cluster messages, answers server
    /// discovery and the Host Keeper, counts the frame.
    void timer_update_win32();
    void post_update() {}
    void update_profiler_display() {}
    /// No console window to show or hide on this platform.
    void show_console(bool) {}

    /// Reads the project at `path` when it exists; a missing file keeps the
    /// defaults and answers true. False (with an ERROR line) when the file
    /// could not be read or inflated, then nothing was loaded, or when it
    /// did not load completely.
    bool load_project(const std::string& path, int mode);
    /// The project text of `path`: ".svz" (any case) inflated, anything else
    /// as text with the CR of each CR LF dropped. Null, with an ERROR line,
    /// when the file cannot be read or does not inflate completely within
    /// the inflation limit.
    std::unique_ptr<std::istream> open_project_stream(const std::string& path);
    /// Loads from an open project stream; `path` names the side files
    /// (".io", ".uuc" beside it). Mode 1 reads the show sections only.
    bool load(const std::string& path, std::istream& project, int mode);
    /// Saves the project, its ".uuc" and ".io" side files and the cluster
    /// hosts beside it, each written to a ".tmp" name, synced and renamed
    /// over the old file. False, with the log's reason, when any file was
    /// not replaced; the old file then stays. The first save over a project
    /// that did not load completely keeps the old file aside first.
    bool save(const std::string& path);
    /// Moves `temp_path` over its name without the last ".tmp"; false (with
    /// a WARNING) when that failed and the old file stayed.
    bool safe_write_file(const std::string& temp_path);
    /// Pushes the project's settings to the running services: the Full
    /// canvas view, the media folders, the computer's role, the network
    /// interface (the command line's subnet wins over the project's), the
    /// project's servers into the cluster link's host list, the port labels,
    /// the scene editor's view selection, an empty undo history, the
    /// windows' settings (triple buffering, multisampling, context type;
    /// the application rebuilds its output windows) and the blending of the
    /// current scene preset.
    /// Every load ends with it; a missing project file runs it alone.
    void apply_loaded_project();
    /// The labels 319, 320 and 321 show the cluster link's time-sync, UDP
    /// and TCP ports, 361 the calibration engine's; a label that does not
    /// exist is skipped.
    void refresh_port_labels();
    /// The local server's canvas view mode (1 when it has no record).
    std::int32_t get_canvas_view_mode();
    /// Stores `mode` in a copy of the local server's window options.
    void set_canvas_view_mode(std::int32_t mode);
    /// The computer's role (0 Controller, 1 Display Master, 2 Display,
    /// 3 Dravel): stored in the local record, and the show's controller flag
    /// and the media system's role follow it; the toolkit and the
    /// application take the record's multisampling and context type, a
    /// Controller or Dravel with automatic windows takes the primary
    /// display's resolution, and the application rebuilds its output
    /// windows and refreshes the controller.
    void set_sivrel_type(std::int32_t type);
    /// The media system's import, per-type and temporary folders become the
    /// project's folders.
    void apply_media_preferences();
    /// Whether the last load read its project completely.
    bool last_load_complete() const { return last_load_complete_; }

    /// The most bytes a compressed project may inflate to (1 GiB by default).
    static void set_max_inflated_bytes(std::size_t bytes);
    static std::size_t get_max_inflated_bytes();

    /// The output windows fade to `target` (0..1) over the fade time.
    void set_fade_target(double target);
    /// The fade level now, which the windows cover their pictures by.
    double get_fade_level() const;
    double get_fade_target() const { return fade_target_; }
    /// Fade time in milliseconds (0: at once).
    void set_fade_time_ms(double ms) { fade_time_ms_ = ms; }
    /// Name under which the interface area goes into the preview stream.
    std::string get_preview_stream_name() const { return "Tavin UI"; }
    /// The step before the show render of a frame.
    void prepare_render() {}

    /// The menu commands the model handles; false for any other id. "Unlock
    /// Borders" (2004) lets quads of the LED editor leave the Screen and
    /// Output View windows and shows the resulting state on its toggle.
    bool on_command(std::int32_t id);

    /// The command handler: every toolkit event, after the controller's own
    /// settings. Negative ids are ignored; the scene editor's ids (120000000
    /// to 120199999) go to its event entry and then to its advanced search;
    /// the main menus' ids (130000000 to 130999999) to `on_menu_command`;
    /// the others to `on_command`.
    void on_kglui_event(const kglui::event& e);
    /// The main menus' commands: the System menu's "3D Scene" (130001502)
    /// shows or hides the scene editor's window, except for a copy from
    /// another server. False for an id no menu handles yet.
    bool on_menu_command(const kglui::event& e);
    /// The scene editor's advanced search window, on the editor's ids.
    sg::scene_search& get_scene_search() { return scene_search_; }

    /// Answers a server discovery request addressed to this server.
    void process_network_info(const std::string& text);

    data& get_data() { return data_; }
    remote_connexion& get_remote_connexion() { return remote_; }
    release_notes_viewer& get_release_notes() { return release_notes_; }
    std::uint64_t frame_count() const { return frame_count_.load(); }
    std::uint64_t timer_sync_count() const { return timer_sync_count_.load(); }
    /// This server's name on the cluster (the host name, lower case).
    std::string get_server_name() const;

private:
    /// The show clock's sync adapter (the configured network id, else the
    /// default adapter's) and port (the cluster's time sync port).
    void set_up_show_sync();

    application* application_ = nullptr;
    data data_;
    release_notes_viewer release_notes_;
    std::unique_ptr<socket::network_communication> network_;
    remote_connexion remote_;
    /// The I/O modules' side file as read, written back unchanged (the I/O
    /// module interface reads no XML yet).
    std::string io_text_;
    /// A project file that did not load completely; the first save over it
    /// keeps it aside.
    std::string unreadable_project_;
    bool last_load_complete_ = true;
    std::uint32_t network_id_ = 0;
    std::atomic<std::uint64_t> frame_count_{0};
    std::atomic<std::uint64_t> timer_sync_count_{0};
    show::time_sync_pump sync_pump_;
    sg::scene_search scene_search_;
    /// The local server's system mode, copied each frame for the timer thread.
    std::atomic<std::int32_t> sync_role_{2};
    std::atomic<bool> sync_ready_{false};
    double fade_from_ = 0.0;
    double fade_target_ = 0.0;
    double fade_start_ms_ = 0.0;
    double fade_time_ms_ = 1000.0;
};

/// Server discovery (tag-per-line XML, lists joined by "|").
namespace discovery {
/// The request's recipients and ports; false when `text` is not a request.
bool read_request(const std::string& text, std::string& recipients, std::string& ports);
/// True when `recipients` is empty or one of its "|"-separated names is
/// `own_name` (compared in lower case).
bool addresses(const std::string& recipients, const std::string& own_name);
std::string write_request(const std::string& recipients, const std::string& ports);
std::string write_reply(const std::string& own_name, const std::string& recipients, const std::string& ports);
std::string write_removal(const std::string& server_name, const std::string& recipients);
} // namespace discovery

} // namespace kesa
