// The profiler view's model: what the version 2 store's panel shows and
// records. It subscribes to the network manager's messages, keeps the
// merged hierarchy and the latest frame data, owns the recorder and the
// playback of a recording, and drives the hierarchy list and the plots
// through the interfaces the toolkit panels provide.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "kesa/monitoring/profiler_recorder.h"
#include "kesa/monitoring/view/hierarchy.h"
#include "kesa/noncopyable.h"
#include "kesa/signal.h"

namespace kesa::kglui {
class container;
class event;
} // namespace kesa::kglui

namespace kesa::monitoring {

class profiler_network_manager;
class repository_version;

namespace view {

class plot_set;

class profiler_view : private noncopyable {
public:
    enum : std::uint32_t {
        /// The "Resume live preview" entry follows the playback state.
        resume_entry = 0x1,
        /// The playback controls and the layout follow the playback state.
        playback_controls = 0x4,
    };

    /// Subscribes to the manager's messages; `store` is the section store
    /// the view switches on and off.
    profiler_view(std::shared_ptr<profiler_network_manager> manager, repository_version* store);
    ~profiler_view();

    /// The list the hierarchy rows go to; none until the panel is built.
    void set_hierarchy_list(std::shared_ptr<hierarchy_list> list);
    /// The plots that follow the hierarchy; none until the panel is built.
    void set_plot_feed(std::shared_ptr<plot_feed> feed);
    std::shared_ptr<plot_feed> get_plot_feed() const;

    /// The per-frame work: profiling follows the panel's visibility and
    /// its "Enable" toggle, then the pending updates of the list, the plots,
    /// the playback controls and the layout.
    void refresh();

    /// Builds the "Profiling" panel into `container`; every toolkit id of the
    /// view is the container's id plus a fixed offset.
    void build(kglui::container& container);
    /// Runs the command of a view id; false for ids that are not the view's.
    bool handle_event(const kglui::event& event);
    /// Ctrl+Alt+N inside the Profiling panel opens the network settings.
    void register_shortcut(std::int32_t panel_id);
    void build_network_settings();
    /// Refills the settings panel when it exists.
    void refresh_network_settings();
    void rebuild_servers_list();
    plot_set& get_plot_set() { return *plot_set_; }
    std::int32_t get_first_id() const { return first_id_; }

    /// Switches the store on or off; switching off ends a recording.
    void set_profiling_enabled(bool enabled);

    /// A frame-data message of any host.
    void on_frame_message(const server_message& message);

    /// True while a recording is played back.
    bool is_playing_back() const;
    /// Shows recorded frame `target`, kept within the recording.
    void step_playback(std::int32_t target, bool step_command);
    /// Back to live data: the recording, the plots and the items go.
    void leave_playback();
    /// Shows the current recorded frame in the list and the plots.
    void show_recorded_frame();

    /// Searches the section names; an empty text shows everything.
    void apply_search(const std::string& text);

    /// Bits of the view's own pending work, taken by the panel.
    std::uint32_t take_flags() { return flags_.exchange(0); }

    const std::shared_ptr<profiler_network_manager>& get_network_manager() const { return network_manager_; }
    const std::shared_ptr<profiler_recorder>& get_recorder() const { return recorder_; }
    hierarchy_panel& get_hierarchy_panel() { return hierarchy_panel_; }
    hierarchy_data& get_data() { return data_; }
    /// Guards the playback members; taken before the data lock.
    std::recursive_mutex& get_playback_mutex() const { return playback_mutex_; }

    // The recording on show, under the playback lock; the frame index is
    // present exactly while playing back.
    std::unique_ptr<recording_header> playback_header_;
    std::unique_ptr<std::int32_t> playback_frame_;
    std::unique_ptr<frame_table> playback_table_;

    std::atomic<std::uint32_t> flags_{0x6B};

private:
    /// The pending updates of the hierarchy list.
    void update_list();
    std::shared_ptr<hierarchy_list> current_list() const;
    /// The panel's steps before the list update; false when the refresh
    /// stops there (the panel was built but is gone or hidden).
    bool refresh_panel();
    /// The panel's steps after the list update.
    void finish_refresh();
    void refresh_plots(kglui::container& body);
    void refresh_playback_controls(kglui::container& panel);
    void fit_layout(kglui::container& panel, kglui::container& body);
    void build_scale();
    void choose_series(std::int32_t index);
    void read_top_value();
    void plot_selected();
    void activation_command(std::int32_t command);
    void filter_command(bool plotted);
    void toggle_record(bool on, bool from_network);
    void edit_group(const std::string& text, bool from_network);
    void edit_port(const std::string& text);
    void toggle_server(const std::string& string_id, bool on);

    std::shared_ptr<profiler_network_manager> network_manager_;
    repository_version* store_;
    std::shared_ptr<profiler_recorder> recorder_;
    hierarchy_panel hierarchy_panel_;
    hierarchy_data data_;
    mutable std::recursive_mutex playback_mutex_;
    mutable std::mutex panels_mutex_;
    std::shared_ptr<hierarchy_list> list_;
    std::shared_ptr<plot_feed> plot_feed_;
    signal_token_ptr hierarchy_connection_;
    signal_token_ptr frame_connection_;
    signal_token_ptr servers_connection_;
    std::shared_ptr<plot_set> plot_set_;
    std::int32_t first_id_ = 0;
    /// The mesh's server list changed (on any thread): the next refresh
    /// rebuilds the Servers list on the UI thread.
    std::atomic<bool> servers_changed_{false};
};

/// Writes the profiler mesh settings to a ".pm" file; false when it cannot
/// be written.
bool save_network_settings(profiler_view& view, const std::string& path);
/// Reads a ".pm" file; a file that does not start with its element changes
/// nothing. Never with the view's locks held.
bool load_network_settings(profiler_view& view, const std::string& path);

} // namespace view
} // namespace kesa::monitoring
