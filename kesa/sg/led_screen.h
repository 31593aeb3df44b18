// The LED screens of an LED processor key: one screen per screen surface of
// the scene, each an ordered list of quads (a source rectangle of the
// processor's picture placed at a destination rectangle, with the DMX
// fixture that its pixels drive), and their tag-per-line records.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "kesa/math/quad.h"
#include "kesa/sg/sg_types.h"

namespace kesa::xml_utils {
class xml_writer;
class xml_reader;
} // namespace kesa::xml_utils

namespace kesa::sg {

/// Hand-edited DMX addresses of single pixels: pixel position to
/// (universe, channel).
using pixel_map = std::map<std::int32_t, std::pair<std::int32_t, std::int32_t>>;

/// The DMX pixel fixture of a quad.
struct led_dmx_fixture {
    std::int32_t universe = 0;
    std::int32_t channel = 1;
    std::int32_t offset = 0;
    std::int32_t color = 1; ///< 0 R, 1 RGB, 2 RGBW, 3 RGBWD
    std::int32_t depth = 1; ///< 1: 8-bit, 2: 16-bit values
    std::int32_t res[2] = {1, 1};
    double min = 0.0;
    double max = 255.0;
    std::int32_t order = 8;
    pixel_map edited_pixels;

    bool operator==(const led_dmx_fixture&) const = default;
};

/// One mapped region of an LED screen.
struct led_quad {
    quad2d outline;
    std::string name;
    std::int32_t screen_id = -1;
    std::int32_t id = -1;
    vec2 src_pos{0.0, 0.0};
    vec2 src_size{1.0, 1.0};
    vec2 dst_pos{0.0, 0.0};
    vec2 dst_size{1.0, 1.0};
    double intensity = 1.0; ///< not stored
    std::int32_t orientation = 0;
    bool flip = false;
    bool flop = false;
    bool locked = false;
    bool visible = true;
    led_dmx_fixture fixture;
};

/// An LED screen of an LED processor key: the primitive it maps and its quads.
struct led_screen {
    led_screen() = default;
    led_screen(std::int32_t primitive_id) : prim(primitive_id) {}

    std::int32_t prim = -1;
    std::vector<led_quad> quads;
    std::int32_t cur_q = -1;
    std::int32_t next_q_id = 0;
    bool locked = false;
    bool visible = true;

    /// The first quad whose id is `cur_q`, or null.
    led_quad* get_current_quad();
    /// The index of that quad, or -1.
    int current_quad_index() const;
    /// A new quad (a copy of `source` when given) with the next id, named
    /// "Quad<id>", appended.
    led_quad& add_quad(const led_quad* source);
};

namespace led_screen_list {
/// A screen for that primitive, with one current quad, unless one exists.
void ensure_screen(std::vector<led_screen>& screens, std::int32_t primitive_id);
} // namespace led_screen_list

void write_led_screen(xml_utils::xml_writer& writer, const led_screen& screen);
void write_led_screen_quad(xml_utils::xml_writer& writer, const led_quad& quad);
/// The `dmx_fixture` element of a quad's fixture.
void write_dmx_fixture(xml_utils::xml_writer& writer, const led_dmx_fixture& fixture);
void write_pixel_map_entries(xml_utils::xml_writer& writer, const std::string& name, const pixel_map& map);

/// Empties the screen's quads, then reads a `led_screen` element when it is
/// the next one (otherwise the stream is left where it was).
void read_led_screen(std::istream& is, led_screen& screen);
void read_led_screen_quad(std::istream& is, led_quad& quad);
void read_dmx_fixture(std::istream& is, led_dmx_fixture& fixture);
/// One `edited_pixels` entry (the reader stands inside it); a missing field
/// reads as -1. Returns the stored pair.
std::pair<std::int32_t, std::int32_t>& read_pixel_map_entry(xml_utils::xml_reader& reader, pixel_map& map);

} // namespace kesa::sg
