// The calls the show render makes into subsystems that are not part of the
// show: the time code chase, the free-run sync and pause cues, the editor
// modules' panels, parameter mappings, effect stacks, live inputs, the
// virtual projector effect and scheduler playlists. Each subsystem installs
// its handler when it is built; an empty handler makes the step do nothing
// (a clip kind without one renders nothing).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kesa::gl {
class texture;
class texture_rectangle;
} // namespace kesa::gl

namespace kesa::show {

class layer;
class layer_container;
class show_interface;

struct show_render_hooks {
    // Frame steps of the show render.

    /// The time line's LTC chase step; true when the play head must follow
    /// the show clock.
    std::function<bool(show_interface&)> update_ltc;
    std::function<void(show_interface&)> receive_free_run_sync;
    std::function<void(show_interface&)> pre_check_pause_cue;
    std::function<void(show_interface&)> send_free_run_sync;
    /// The editor modules' panel refreshes, by the module's type id (the
    /// time code module's LTC view is asked for as -4).
    std::function<void(show_interface&, std::int32_t module_type)> refresh_module;
    /// Whether a preview window of type "Layer View" is shown.
    std::function<bool(show_interface&)> layer_view_shown;
    /// Draws the scene's 3D view at that size into the bound target (the export's "Preview 3D").
    std::function<void(std::int32_t width, std::int32_t height)> render_scene_3d_view;
    /// Hands a new file to the media library.
    std::function<void(const std::string& path)> media_file_added;

    /// Switches the parameter mappings whose target path holds `path_part` on or off.
    std::function<void(const std::string& path_part, bool active)> set_mappings_active;

    // Clip kinds.

    /// Runs a clip's effect stack on its inputs for `elapsed_ms` at the
    /// render size and puts its output into `out`; false when it rendered
    /// nothing. `countdown` is set when the stack holds a countdown effect.
    std::function<bool(layer_container& clip, gl::texture* input_1, gl::texture* input_2, std::int32_t screen_id,
                       double elapsed_ms, std::int32_t width, std::int32_t height, gl::texture_rectangle& out,
                       bool& countdown)>
        render_effect_stack;
    /// The current texture of the live input device with that index, or null.
    std::function<gl::texture*(std::int32_t device_index)> input_device_texture;
    /// Draws the virtual projector effect of the clip on `input` into the
    /// bound target of `width` x `height`; false when there is no such effect.
    std::function<bool(layer_container& clip, gl::texture& input, std::int32_t screen_id, std::int32_t width,
                       std::int32_t height)>
        render_virtual_projector;
    /// Draws the scheduler playlist into the bound target; false when it does not exist.
    std::function<bool(std::int32_t playlist_id, std::int32_t width, std::int32_t height)> render_playlist;
};

/// The process-wide hooks (render thread).
show_render_hooks& render_hooks();

} // namespace kesa::show
