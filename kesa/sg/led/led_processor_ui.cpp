#include "kesa/sg/led/led_processor_ui.h"

#include <istream>
#include <string>

#include "kesa/undo_manager.h"
#include "kesa/xml_utils.h"

namespace kesa::sg {

namespace {

void append_segment(std::vector<std::array<float, 6>>& out, const vec2& a, const vec2& b,
                    const std::array<float, 4>& color)
{
    for (const vec2& p : {a, b})
        out.push_back({color[0], color[1], color[2], color[3], static_cast<float>(p[0]), static_cast<float>(p[1])});
}

std::string id_element(const char* name, std::int32_t id)
{
    return std::string("<") + name + ">\n" + std::to_string(id) + "\n</" + name + ">\n";
}

} // namespace

xml_utils::xml_reader& register_int_handler(xml_utils::xml_reader& reader, const std::string& name,
                                            std::int32_t& member)
{
    return reader.on(name, [&reader, &member] {
        std::int32_t value = 0;
        std::istream& is = reader.stream();
        if (xml_utils::read_number(is, value))
            member = value;
        else
            is.clear(); // a value that is no number leaves the member as it was
    });
}

void led_processor_ui::read_state(xml_utils::xml_reader& reader)
{
    reader.on("is_snap_enabled", is_snap_enabled)
        .on("is_snap_grid_visible", is_snap_grid_visible)
        .on("are_borders_locked", are_borders_locked)
        .on("are_quad_tools_visible", are_quad_tools_visible)
        .on("are_distance_lines_visible", are_distance_lines_visible)
        .on("is_dmx_fixture_config_visible", is_dmx_fixture_config_visible)
        .on("keep_dmx_edit", keep_dmx_edit);
    register_int_handler(reader, "dmx_output_view", dmx_output_view);
    reader.parse();
}

void led_processor_ui::append_guide_segment(const vec2& a, const vec2& b)
{
    append_segment(overlay_vertices_, a, b, {0.0f, 1.0f, 1.0f, 1.0f});
}

void led_processor_ui::append_distance_segment(const vec2& a, const vec2& b)
{
    append_segment(overlay_vertices_, a, b, {1.0f, 0.0f, 1.0f, 1.0f});
    distance_segments_.emplace_back(a, b);
}

std::unique_ptr<undo_action> make_add_led_screen_action(undoable_object* owner, std::int32_t led_id,
                                                        std::int32_t screen_id)
{
    if (!undo_manager::instance().is_enable_ || !owner || !owner->is_enabled())
        return nullptr;
    auto action = std::make_unique<undo_action>(owner, "add_led_screen", "Add LED Screen");
    action->undo_action_state = id_element("led_id", led_id) + id_element("screen_id", screen_id);
    return action;
}

} // namespace kesa::sg
