// The show's eight editor modules as the show holds them: what their
// construction settles and what their destruction releases.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kesa/serializable.h"
#include "kesa/show/show_controller_module.h"
#include "kesa/timing/time.h"
#include "kesa/undo_manager.h"

namespace kesa::gl {
class framebuffer;
class texture_2d;
class texture_rectangle;
} // namespace kesa::gl
namespace kesa::kglui {
class container;
class event;
class item;
class keyframe_editor_widget;
} // namespace kesa::kglui
namespace kesa::media {
class player;
}

namespace kesa::show {

struct edit_list;
struct clip_notification;

class preview_window_manager;
class keyframe_editor;
class clip_creator;
class layer_container;
class container_keyframe;
class sequence;
class sequence_interface;
class render_job;
struct clip_source;

/// The toolkit id and selection value that mean "unset".
inline constexpr std::int32_t unset_id = -999999999;

/// A module's toolkit panel and whether someone else owns it.
struct module_panel {
    kglui::container* panel = nullptr;
    bool owned_elsewhere = false;
    /// Asks the toolkit to delete a panel this module owns; clears the pointer.
    void release();
};

/// An undoable module whose undo operations the editing actions fill in.
class undoable_module : public undoable_object, public show_controller_module {
public:
    explicit undoable_module(std::string undo_type) : undo_type_(std::move(undo_type)) {}
    std::string type_id() const override { return undo_type_; }
    std::unique_ptr<undo_action> make_counter_action(const undo_action&) override { return nullptr; }
    void apply_action(const undo_action&) override {}

private:
    std::string undo_type_;
};

/// The clip editor (kind 2, "Clip_Editor").
class layer_interface : public undoable_module {
public:
    layer_interface();
    ~layer_interface() override;
    std::int32_t get_module_type() const override { return 2; }

    preview_window_manager* preview_window_manager_ = nullptr;
    std::int32_t base_event_id_ = unset_id;
    std::uint32_t flags_ = 0;
    module_panel panel_;
    std::shared_ptr<void> shared_a_;
    std::shared_ptr<void> shared_b_;
    std::shared_ptr<void> shared_c_;
    std::vector<std::string> texts_;
    std::map<std::int32_t, std::int32_t> maps_;
    /// Exposed-parameter events received from the colour-correction service.
    std::int64_t exposed_parameter_events_ = 0;

    /// Every layer of the current sequence takes the speed and re-applies
    /// its media speed from the clock it runs on.
    void set_speed(double speed);
    /// A media clip's size parameters from its media's size and its screen's
    /// (both 1 unless the show keeps media resolution).
    void apply_media_size(const std::shared_ptr<layer_container>& clip);
    /// Enables or disables each listed control the toolkit has; others are skipped.
    static void set_controls_enabled(const std::vector<std::int32_t>& ids, bool enabled);
};

/// The time line (kind 1, "Timeline").
class time_line : public undoable_module, public serializable<time_line> {
public:
    time_line();
    ~time_line() override;
    std::int32_t get_module_type() const override { return 1; }

    std::string search_filter;
    timing::time time_current;
    timing::time time_offset;
    double time_pos_min = 0.0;
    double time_pos_max = 1.0;
    double play_speed = 0.0;
    bool show_current_region = true;
    bool move_region_group = false;
    bool ltc_running = false;
    bool tc_auto = false;
    bool tc_auto_stop = false;
    std::int32_t tc_id = -1;
    std::int32_t source_adjustment_mode = 0;
    std::unique_ptr<media::player> audio_preview_;
    std::shared_ptr<void> audio_preview_data_;
    std::string audio_preview_name_;
    double sample_rate = 44100.0;
    keyframe_editor* keyframe_editor_ = nullptr;
    clip_creator* clip_creator_ = nullptr;
    std::int32_t glfi = -1;
    /// 0 "Always Follow", 1 "Comfort Check", 2 "Preview Programming" (no
    /// network sync); read by the sync pump on the timer thread.
    std::atomic<std::int32_t> playhead_follow_mode{0};
    /// Opens an edit-list file and reads it with the installed reader; an
    /// empty list with drop-frame flag -1 when it cannot be opened.
    static edit_list load_edit_list_file(const std::string& path);
    /// Rebuilds the time-region items and the layer rows for a new frame rate.
    void build_time_regions() { ++rate_rebuilds_; }
    /// Gives a clip its source: the kind's colour, the applied kind (Cue,
    /// Input Device, FX Graph and Graph V2 stay, every other kind becomes
    /// Media) with the source id where that kind keeps one, and the media name.
    void set_container_source(layer_container& clip, const clip_source& source, sequence& seq, std::int32_t kind,
                              bool media_name_flag);
    /// Writes the "<mappings>" of the clip given by its ids (-1: not given)
    /// into `os` and takes them out of the mapping manager, for an undo to
    /// put back; without a clip id nothing is taken.
    std::ostream& extract_mappings(std::ostream& os, std::int32_t clip_id, std::int32_t sub_sequence_id,
                                   std::int32_t sequence_id);
    /// Keeps selected only those selected clips of the current sequence that
    /// the last clip search found.
    void narrow_selection_to_found();
    /// The clip ids the last clip search found.
    std::vector<std::int32_t> found_container_ids_;

    // Values of other objects that the "<time_line>" element saves.

    /// The selected page of the time-line control tab; unset without the control.
    std::optional<std::int32_t> time_control_tab;
    /// The time-line widget (not owned; null when not built).
    kglui::item* time_line_widget_ = nullptr;
    /// The regions widget's flags; unset without the widget.
    struct regions_widget_flags {
        bool lock_regions = false;
        bool region_display_rt = false;
    };
    std::optional<regions_widget_flags> regions_widget;
    /// Whether the region editing controls take input (off while the regions are locked).
    bool region_controls_enabled = true;
    /// Set once a "<time_line>" element was applied.
    bool loaded_ = false;
    /// Sets the visible part of the time line (normalised 0..1), as
    /// `clamp_view_range` places it.
    void set_view_range(double minimum, double maximum);
    /// Tells the show that a clip changed: kind 15 from the notification's sender.
    void notify_clip_changed(const clip_notification& notification, bool flag);
    /// Whether clips placed in a row end selected.
    bool select_new_containers_ = true;
    std::int64_t rate_rebuilds_ = 0;
    /// The toolkit id base of the time line's controls.
    std::int32_t base_event_id_ = unset_id;
    /// Stores the speed and shows it in the play controls.
    void set_play_speed(double speed);
    /// Exchanges the "Current Time" slider and the compact time slider
    /// between the two tool bars.
    void swap_time_sliders();
    module_panel panel_;
    std::array<std::unique_ptr<kglui::container>, 2> owned_widgets_;
    std::array<std::shared_ptr<void>, 8> shared_;
};

/// The time code module (kind 4). Registers with the show's time code list
/// and leaves it when destroyed: the list may outlive the show.
class time_code_interface : public show_controller_module {
public:
    time_code_interface();
    ~time_code_interface() override;
    std::int32_t get_module_type() const override { return 4; }
    void set_show_data(show_data* data) override;

    /// Stops the module's time code inputs (before it goes).
    void stop_inputs();
    /// Destroys every decoder.
    void clear_decoders();
    /// A new source in the show's list with a decoder of its own, made
    /// current; null when the module has no list or the list refuses.
    std::shared_ptr<type::time_code_parameters> add_time_code_parameters();
    /// Starts a decoder for the source unless one runs; false when one did.
    bool add_decoder(std::int32_t id);
    /// Removes the source from the show's list and stops its decoder; each
    /// missing part is logged.
    void remove_time_code_parameters(std::int32_t id);

    std::int32_t base_event_id_ = unset_id;
    /// The current time code source.
    std::int32_t current_id_ = -1;
    std::unique_ptr<gl::texture_rectangle> texture_;
    std::map<std::int32_t, std::shared_ptr<void>> decoders_;
    /// Changes of the time code list seen since construction.
    std::int64_t list_changes_ = 0;

private:
    void leave_time_code_list();

    std::shared_ptr<type::time_code_data> observed_;
    std::int32_t observer_key_ = -1;
};

/// The media file module (kind 3).
class media_file_interface : public show_controller_module {
public:
    std::int32_t get_module_type() const override { return 3; }
};

/// The offline render settings.
struct render_settings {
    std::array<double, 2> output_resolution{320.0, 240.0};
    timing::time time_in;
    timing::time time_out = timing::time::from_time_code(0, 5, 0, 0);
    std::int32_t msaa = 4;
    std::int32_t output_video_format = 2;
    std::int32_t rendering_mode = 0;
    std::int32_t sequence_id = -1;
    std::int32_t sub_sequence_id = -1;
    std::int32_t frame_rate = 30000;
    std::string file_name = "content/default_render.vci";
};

/// The encoder settings of an offline render.
struct encoder_settings {
    std::int32_t mp4_quality = 80;
};

/// The offline render module (kind 0).
class rendering_interface : public show_controller_module {
public:
    rendering_interface();
    ~rendering_interface() override;
    std::int32_t get_module_type() const override { return 0; }
    void set_show_data(show_data* data) override;

    /// The status line's texts, by index.
    enum status : std::int32_t { ready = 0, recording = 1, saving = 2, cancelled = 3, error = 4 };
    /// Output formats.
    enum format : std::int32_t { vci = 1, mp4 = 2 };

    /// Sets the output file of a format: the name cut before its last
    /// ".mp4" / ".vci" and that extension appended; an empty name keeps the
    /// current MP4 file (or "default_render.mp4" when none) and gives
    /// "default_render.vci" for VCI.
    void set_output_file(const std::string& path, std::int32_t output_format);
    /// The choose-file button: the toolkit dialog (option 27), else the
    /// system's save dialog; in full screen the event is queued again once
    /// the window left it.
    void choose_output_file(const kglui::event& e);
    /// The toolkit's save dialog for the format, answering with event base + 1854.
    void open_export_dialog(std::int32_t output_format);
    /// The answer of that dialog: a chosen file becomes the output file.
    void on_export_dialog_answer(const kglui::event& e);
    /// The start button (status "Recording " first); a start that fails
    /// stops again and shows "An error occurred ".
    void start_render();
    /// Back to idle: controls enabled, writers closed, the show clock stopped.
    void stop_render();
    /// The status line: the entry of `index` followed by `text`.
    void set_status(std::int32_t index, const std::string& text = std::string());
    /// The status label's text.
    const std::string& status_text() const { return status_text_; }
    std::int32_t status_index() const { return status_index_; }
    std::uint64_t status_time_ms() const { return status_time_ms_; }

    sequence_interface* sequence_interface_ = nullptr;
    /// The show's export job (the show frame's export step works on it).
    render_job* job_ = nullptr;
    /// Where the play head lives.
    time_line* time_line_ = nullptr;
    /// The toolkit id base of the module's controls.
    std::int32_t base_event_id_ = 0;
    /// Whether the sequence and screen combos and the status group are enabled / shown.
    bool selection_enabled_ = true;
    bool status_group_shown_ = false;
    std::string text_a_;
    std::string text_b_;
    render_settings settings_;
    bool is_rendering_ = false;
    std::unique_ptr<gl::texture_rectangle> texture_;
    std::unique_ptr<gl::framebuffer> framebuffer_;
    encoder_settings encoder_settings_;
    std::uint64_t started_ms_ = 0;
    std::uint64_t last_ms_ = 0;

private:
    void send_update(std::int64_t kind, std::uint32_t module_bits);
    void move_play_head(const timing::time& t);
    void stop_show_clock();

    std::string status_text_ = "Ready ";
    std::int32_t status_index_ = ready;
    std::uint64_t status_time_ms_ = 0;
};

/// One curve of the keyframe editor, moved (never copied) as the list grows.
struct keyframe_curve_entry {
    keyframe_curve_entry() = default;
    keyframe_curve_entry(keyframe_curve_entry&&) noexcept = default;
    keyframe_curve_entry& operator=(keyframe_curve_entry&&) noexcept = default;
    keyframe_curve_entry(const keyframe_curve_entry&) = delete;
    keyframe_curve_entry& operator=(const keyframe_curve_entry&) = delete;

    std::int64_t parameter_id = 19;
    module_panel panel;
    kglui::keyframe_editor_widget* widget = nullptr;
    std::shared_ptr<void> shared;
    /// The view: pan and zoom (in x, out x, in y, out y), grid and time-line sync.
    std::array<double, 4> pan_zoom{0.0, 1.0, 0.0, 1.0};
    std::int32_t grid_subdivisions = 4;
    bool sync_with_timeline = false;
    /// The time the editor shows.
    timing::time current_time;
    /// The curve view's time cursor as a fraction of the sequence (none
    /// without a sequence duration).
    std::optional<double> cursor;
    /// Times the view's read settings were applied.
    std::int32_t applied_ = 0;
};

/// The keyframe editor (kind 5, "Keyframe_Editor").
class keyframe_editor : public undoable_module {
public:
    keyframe_editor();
    ~keyframe_editor() override;
    std::int32_t get_module_type() const override { return 5; }

    /// After the editor changed a key's handles: pushes them to the
    /// neighbouring keys (on through Catmull-Rom keys).
    static void propagate_handles(keyframe_editor* editor, layer_container& clip, const container_keyframe& key);
    /// Shows `t` in one editor (an index without an editor does nothing);
    /// while a composition is edited, the composition's time.
    void set_current_time(const timing::time& t, std::int32_t editor);

    std::vector<keyframe_curve_entry> curves_;
    /// The toolkit id base of the editor's controls.
    std::int32_t base_event_id_ = unset_id;
    std::shared_ptr<void> shared_a_;
    std::shared_ptr<void> shared_b_;
};

/// One preview window (one per screen).
struct preview_window {
    std::array<double, 2> preview_window_size{640.0, 480.0};
    double view_zoom = 0.95;
    double path_opacity = 1.0;
    std::array<double, 2> view_pan{0.0, 0.0};
    std::int32_t preview_mode = 0;
    std::int32_t canvas_manipulation_tool = 1;
    std::int32_t set_view_type = -2;
    std::int32_t base_container_id = -1;
    std::int32_t selection_id = -1;
    bool selection_locked = false;
    /// Set on every window when a source is dropped on a preview (not saved).
    std::int32_t window_value = 0;
    std::int32_t clips_alignment_mode = 0;
    bool display_clip_info = false;
    // Not saved: the pivot offset and Z rotation of turning about the clip's
    // own pivot, the letterbox factors and aspect of the last view transform,
    // and the scene primitive whose UVs "Snap to UV" reads (-1: the screen's).
    std::array<double, 2> fx_pivot_offset{0.0, 0.0};
    double fx_rotation = 0.0;
    std::array<double, 2> fit_scale{1.0, 1.0};
    double window_aspect = 1.0;
    std::int32_t uv_source_primitive = -1;
};

/// The preview window manager (kind 7, "Preview_Window").
class preview_window_manager : public undoable_module {
public:
    preview_window_manager();
    ~preview_window_manager() override;
    std::int32_t get_module_type() const override { return 7; }

    /// Each ignores a window index without an entry.
    void set_preview_window_size(const std::array<double, 2>& size, std::int32_t window);
    void set_canvas_manipulation_tool(std::int32_t tool, std::int32_t window);
    void set_preview_mode(std::int32_t mode, std::int32_t window);
    /// The window's tool; 1 for an index without a window.
    std::int32_t canvas_manipulation_tool(std::int32_t window) const;
    /// Stores a value of 0 or more in every window; a negative one changes nothing.
    void set_window_value_all(std::int32_t value);

    /// The toolkit id base of the windows' controls.
    std::int32_t base_event_id_ = unset_id;
    /// The selection last chosen in a "Preview 2D" and in a "Layer View" window.
    std::array<std::int32_t, 2> remembered_selection_{-1, -1};
    /// The overlay item the 2D transform tool draws into (shared by the windows).
    kglui::item* overlay_item_ = nullptr;
    std::vector<preview_window> windows_;
    std::int32_t current_window_ = -1;
    std::int32_t hovered_window_ = -1;
    std::shared_ptr<void> shared_;
    std::unique_ptr<gl::texture_2d> texture_;
};

/// The clip creator (kind 10, "Clip Creator").
class clip_creator : public undoable_module {
public:
    clip_creator();
    std::int32_t get_module_type() const override { return 10; }

    /// Fills the settings table's cell of a column (0 to 4) with its
    /// controls (event ids counted from `base_event_id_`), then gives the
    /// cell the row's text and lays it out. Other columns add nothing.
    void build_option_cell(std::int32_t column, kglui::container& cell, const std::string& row_text) const;

    /// Shows or hides the creator's window (when it has one).
    void show_window(bool shown);
    /// The creation finished or was cancelled: the window hides and the
    /// pending media are dropped.
    void end_creation();

    std::int32_t base_event_id_ = unset_id;
    /// The creator's window, built by its panel; not owned.
    kglui::container* window_ = nullptr;
    bool window_shown_ = false;
    /// Media names waiting for clips.
    std::vector<std::string> pending_media_;
    timing::time manual_time;
    std::string text;
    std::vector<std::int32_t> values;
};

} // namespace kesa::show
