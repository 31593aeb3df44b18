// The LED processor editor's overlay on the selected quad: the information
// bar with its title, figures and icon buttons (whose places it records so
// that clicks map back to buttons), dashed centre guides and the eight drag
// handles; and the cell grid of the quad's pixels.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "kesa/sg/led/led_mapper.h"
#include "kesa/sg/led/led_processor_ui.h"
#include "kesa/sg/sg_types.h"

namespace kesa::sg {

class led_processor;
class scene_graph;
struct led_quad;
struct led_screen;

/// The editor's own state that the overlay reads and writes.
struct led_overlay_state {
    bool show_information_bar = true;
    /// Bit n: button n on.
    std::uint32_t button_states = 0;
    /// Button id to its place, relative to the view origin.
    std::map<std::int32_t, std::pair<float, float>> button_positions;
};

/// The selected quad of the selected screen of the processor's current key,
/// with its screen; both null when any is missing.
std::pair<led_screen*, led_quad*> selected_led_quad(led_processor& processor);

/// A quad mapped into the view (inset by 20 pixels, y downwards): corners
/// top-left, top-right, bottom-right, bottom-left, then the midpoints of
/// the top, right, bottom and left edges.
struct led_quad_outline {
    std::array<vec2, 4> corners;
    std::array<vec2, 4> midpoints;
};
/// False for a mapping mode other than 0 (input rectangle) and 1 (output).
bool map_led_quad(const led_quad& quad, const led_view_area& area, led_quad_outline& out);

class led_editor_overlay {
public:
    /// `scene` names the quads' sources (may be null).
    led_editor_overlay(led_overlay_state& state, scene_graph* scene) : state_(state), scene_(scene) {}

    /// The overlay of the selected quad (GL, in the view's pixel projection).
    void draw(led_processor& processor, const led_view_area& area);
    /// One bar button at the current position: false when `remaining` is not
    /// more than 20 or the skin has no such icon; else it is drawn, its place
    /// recorded and `remaining` reduced by 20.
    bool icon_button(std::int32_t icon, std::int32_t button_id, float& remaining, std::int32_t icon_state);

    /// Where the next button goes, in view pixels.
    vec2 cursor{0.0, 0.0};

private:
    led_overlay_state& state_;
    scene_graph* scene_;
    led_view_area area_;
    bool quad_locked_ = false;
};

/// The LED processor view's overlay: the selected quad's bar, guides and
/// handles, then its pixel grid and selected pixels. A free function beside
/// the editor so that the editor's header (included by the scene) stays as
/// it is.
void render_overlay(const led_processor_ui& ui, led_editor_overlay& overlay, led_processor& processor,
                    const led_view_area& area);

/// The main menu's "Unlock Borders" toggle.
inline constexpr std::int32_t unlock_borders_command = 2004;
/// The toggle was set to `unlocked`: quads stay within the windows while it
/// is off. Answers the state the toggle shows afterwards, read back from the
/// editor.
bool apply_unlock_borders(led_processor_ui& ui, bool unlocked);

/// Grid lines: a vertical line per column and a horizontal one per row, from
/// the origin; the closing right and bottom lines are not drawn.
void draw_cell_grid(const vec2& origin, const vec2& size, std::int32_t columns, std::int32_t rows,
                    const led_color& colour, float width_factor, bool dashed);

} // namespace kesa::sg
