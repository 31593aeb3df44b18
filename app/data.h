// The project data object: every server's settings, which entry is local,
// selected and the default, the master servers of shared devices, the frame
// limiter and display flags, and the project's large components.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "app/display_ident_manager.h"
#include "app/module_api.h"
#include "app/sivrel_data.h"
#include "kesa/custom_ui/custom_ui_manager.h"
#include "kesa/media/media_system_module.h"
#include "kesa/scheduler_playlist_manager.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/shadow/recorder.h"
#include "kesa/show/show_interface.h"

namespace kesa {

struct calibration_preset;

/// One per process, embedded in the application model; main thread only.
class data {
public:
    data();
    /// Prints its "~data()" duration line, then destroys the components.
    ~data();
    data(const data&) = delete;
    data& operator=(const data&) = delete;

    /// The local server's entry; null (with an assertion report) when missing.
    sivrel_data* local_sivrel_data();
    sivrel_data* find_sivrel_data(const std::string& key);
    sivrel_data* selected_sivrel_data();
    /// The entry, inserted first as a default named after the key.
    sivrel_data& get_or_create_sivrel_data(const std::string& key);
    /// Selected and local id := `id`; inserts a default entry unless present.
    void set_local_sivrel_id(const std::string& id);
    /// Only the local server's default entry remains.
    void reset_sivrel_data();
    /// Removes an entry (never the local one); the following key becomes
    /// the selection.
    void remove_sivrel_data(const std::string& key);
    void update_sivrel_ids();
    std::vector<std::reference_wrapper<sivrel_data>> all_sivrel_data();
    std::vector<std::reference_wrapper<sivrel_output>> all_outputs();
    void set_canvas_width(std::int32_t width, bool all);
    void set_canvas_height(std::int32_t height, bool all);
    void set_local_ui_options(const ui_options& options);
    void set_selected_ui_options(const ui_options& options);
    /// Moves the runtime point: cleared where it equals the value, set on the
    /// outputs linked to `primitive_id`.
    void set_output_remote_point(std::int32_t primitive_id, double x, double y, double z);
    void clear_output_remote_points();

    /// The map's size line and its list, as the project document holds them.
    void write_sivrel_data_map(std::ostream& os) const;
    /// When `token` is "<sivrel_data_map_list>": reads the list (entries
    /// not in the document stay), converts older outputs, reports a count
    /// other than `expected_size`, and answers true. Otherwise false.
    bool read_sivrel_data_map(const std::string& token, std::istream& is, std::int32_t expected_size);
    /// When `token` is "<calibration_presets_list>": reads the older
    /// calibration presets into `legacy_presets` and answers true.
    bool read_calibration_presets(const std::string& token, std::istream& is, std::int32_t expected_size);
    /// Turns an older server entry's outputs with projector presets into
    /// projectors; `is` stands before the entry's outer "<sivrel_data>".
    void convert_legacy_outputs(std::istream& is, sivrel_data& entry);

    show::show_interface& get_show() { return show_; }
    sg::scene_graph& get_scene() { return scene_; }
    media::media_system_module& get_media_module() { return media_module_; }
    recorder& get_recorder() { return recorder_; }
    custom_ui::custom_ui_manager& get_custom_panels() { return custom_panels_; }
    module_server& get_module_api() { return module_api_; }
    display_ident::display_ident_manager& get_display_identification() { return display_identification_; }
    scheduler_playlist_manager& get_scheduler_playlists() { return scheduler_playlists_; }

    std::map<std::string, sivrel_data> sivrel_data_map;
    std::vector<std::string> sivrel_ids;
    std::string selected_sivrel = "-1";
    std::string default_sivrel_settings_id = "-1";
    std::string local_sivrel_id = "-1";
    std::uint32_t local_network_id = 0;
    std::string dravel_master;
    std::string autocalib_master;
    std::string dmx_master;
    std::string ds_master;
    std::string io_master;
    float autosave_frequency = 5.0f;
    bool autosave_enable = false;
    std::int32_t update_throttle = 0;
    double projector_view_factor = 1.0;
    bool accurate_vsync = false;
    double vsync_fps = 60.0;
    bool show_linked_displays_only = false;
    bool gl_threaded = false;
    bool gsync_time = true;
    bool sync_flash = false;
    float flash_intensity = 0.3f;
    bool individual_genlock = true;
    bool alt_tab_fix = true;
    bool local_entry_read = false;
    /// Set by the older-output conversion during a load.
    bool legacy_conversion_ran = false;
    /// Projectors the older-output conversion made during this load.
    std::vector<std::int32_t> legacy_projector_ids;
    /// Older calibration presets, read from older documents only.
    std::vector<calibration_preset> legacy_presets;
    /// Sections whose readers are not built yet, by outer tag: their text
    /// as read, written back unchanged.
    std::map<std::string, std::string> carried_sections;

private:
    // Built in this order and destroyed in the reverse one.
    show::show_interface show_;
    sg::scene_graph scene_;
    media::media_system_module media_module_;
    recorder recorder_;
    custom_ui::custom_ui_manager custom_panels_;
    module_server module_api_;
    display_ident::display_ident_manager display_identification_{*this};
    scheduler_playlist_manager scheduler_playlists_;
};

} // namespace kesa
