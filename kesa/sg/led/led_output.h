// The picture of an LED processor output: every visible quad of its current
// key draws a rectangle of its source's rendered picture into the output
// (turned, mirrored, or filled with the grid test pattern), or, when the
// processor sends DMX, the quads go to the scene's LED mapper instead.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "kesa/sg/led/led_mapper.h"
#include "kesa/sg/sg_types.h"

namespace kesa {
class quad2d;
}
namespace kesa::gl {
class texture;
}

namespace kesa::sg {

class grid_pattern_cache;
class led_processor;
class led_processor_animation_key;
class scene_graph;
class sg_renderer;
struct led_quad;

/// The scene editor's state that the LED outputs read.
struct led_output_options {
    std::int32_t view_mode = 0; ///< 1: LED editing
    std::int32_t selected_led_id = -1;
    /// The output test-pattern flags: 0 pattern on, 1 and 3 as the editor sets them.
    std::array<bool, 4> flags{};
    bool sub_lines = false;
    std::int32_t pattern_kind = 0; ///< 0 the cached grid, other values "grid_color.png"
};

/// The quad's key: `id` in the high half, `screen_id` in the low half.
led_source_key led_quad_key(const led_quad& quad);

/// The mapper's view of the processor's current key: one mappable screen per
/// LED screen (its id the screen's source primitive), one strip of its quads
/// as fixtures; a quad's source rectangle in pixels of its texture in
/// `textures` (empty when absent), its pixel size its DMX fixture's grid.
led_processor_view make_led_processor_view(const led_processor& processor, const led_processor_animation_key& key,
                                           const led_texture_map& textures);

/// The output of one LED processor (per output, with the output's
/// intensity): draws its quads, or maps them for DMX.
void render_led_processor_output(scene_graph& scene, led_processor& processor, double intensity,
                                 const led_output_options& options, grid_pattern_cache& patterns);

/// Draws the processor's visible quads over black at alpha `intensity`.
void render_led_quads(sg_renderer& renderer, led_processor& processor, const led_texture_map& textures,
                      bool test_pattern, double intensity, const led_output_options& options,
                      grid_pattern_cache& patterns);

/// One vertex of a drawn quad: its texture coordinate and its position.
struct led_quad_vertex {
    vec2 tex;
    vec2 pos;
};

/// Configuration toggle under which drawn quads sample their source relative
/// to the source object's vertex extent (copied into the quad's `outline`).
inline constexpr std::int32_t normalise_led_vertices_toggle = 36;

/// The four strip vertices of a quad: the input corners picked by the
/// orientation (relative to `extent`'s box when given), at the output
/// corners (mirrored by `flop` and `flip`), shifted by (+x offset, -y
/// offset). With `use_output_as_input` every vertex stands at its texture
/// coordinate.
std::array<led_quad_vertex, 4> led_quad_vertices(const led_quad& quad, double x_offset, double y_offset,
                                                 bool use_output_as_input, const quad2d* extent = nullptr);

/// Draws one quad in `colour` (blended), textured when `texture` is valid
/// (its coordinates normalised; rectangle textures scaled to texels), and
/// its outline when asked. With `normalise_vertices` and the toggle on, the
/// texture coordinates are taken relative to the quad's `outline`.
void draw_led_quad(const led_quad& quad, const gl::texture* texture, double x_offset, double y_offset,
                   const led_color& colour, bool use_output_as_input, bool normalise_vertices, bool outline,
                   const led_color& outline_colour);

/// The LED editor's selection as the panel items carry it.
struct led_selection {
    std::int32_t selection = -1;
    std::int32_t screen = -1;
    std::int32_t quad = -1;
    std::int32_t view_mode = 0;
    bool dmx_edit = false;
    std::vector<std::uint32_t> dmx_selection;
    std::int32_t dmx_view_mode = 0;
};

/// Each value as three lines: opening tag, value, closing tag.
std::string led_selection_text(const led_selection& selection);

} // namespace kesa::sg
