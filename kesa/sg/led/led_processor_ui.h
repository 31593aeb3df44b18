// The LED processor editor, as far as the scene graph builds it: made with a
// reference into the scene editor, then given its scene; its view settings
// (stored in the scene file), the overlay lines its snapping code fills for
// the current quad, and the undo record of an added LED screen.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "kesa/sg/scene_graph_member.h"
#include "kesa/sg/sg_types.h"

namespace kesa {
struct undo_action;
class undoable_object;
namespace xml_utils {
class xml_reader;
}
} // namespace kesa

namespace kesa::sg {

class sg_ui;
class led_processor;

/// Where the LED editor shows a quad: the view's origin and size in pixels,
/// the overlay's alpha, and what it maps (0 the quad's input rectangle, 1
/// its output rectangle, other values nothing).
struct led_view_area {
    float x = 0.0f;
    float y = 0.0f;
    float w = 0.0f;
    float h = 0.0f;
    float alpha = 1.0f;
    std::int32_t mapping_mode = 1;
};

class led_processor_ui : public scene_graph_member {
public:
    explicit led_processor_ui(sg_ui& editor) : editor_(editor) {}

    sg_ui& editor() const { return editor_; }

    /// Registers the handlers of the `led_processor_ui` element's children on
    /// the reader (which stands inside it) and reads them; absent children
    /// leave their members unchanged.
    void read_state(xml_utils::xml_reader& reader);
    /// Two cyan vertices.
    void append_guide_segment(const vec2& a, const vec2& b);
    /// Two magenta vertices and the pair, for the length labels.
    void append_distance_segment(const vec2& a, const vec2& b);
    /// While true, quads edited in the Screen and Output View windows stay
    /// within the window bounds ("Unlock Borders" sets the inverse).
    void set_borders_locked(bool locked) { are_borders_locked = locked; }
    /// The selected quad's pixel grid and its selected pixels, while the
    /// processor sends DMX (GL).
    void draw_pixel_selection(led_processor& processor, const led_view_area& area) const;

    std::int32_t dmx_output_view = 1; ///< 0 "Channel", 1 "Pixel"
    bool is_snap_enabled = false;
    bool is_snap_grid_visible = false;
    bool are_borders_locked = true;
    bool are_quad_tools_visible = true;
    bool are_distance_lines_visible = true;
    bool is_dmx_fixture_config_visible = false;
    bool keep_dmx_edit = true;
    /// The DMX entries selected for patching, pixels or channels.
    std::vector<std::uint32_t> dmx_selection;
    bool dmx_selection_is_channels = false;

    /// Vertices of line segments, two per segment: r, g, b, a, x, y.
    std::vector<std::array<float, 6>> overlay_vertices_;
    std::vector<std::pair<vec2, vec2>> distance_segments_;

private:
    sg_ui& editor_;
};

/// Stores a decimal integer read from the stream into `member` only when it
/// reads; replaces an earlier handler of that name.
xml_utils::xml_reader& register_int_handler(xml_utils::xml_reader& reader, const std::string& name,
                                            std::int32_t& member);

/// The "Add LED Screen" action of `owner`, or null while undo is not
/// recorded or the owner records none.
std::unique_ptr<undo_action> make_add_led_screen_action(undoable_object* owner, std::int32_t led_id,
                                                        std::int32_t screen_id);

} // namespace kesa::sg
