#include "kesa/sg/led_screen.h"

#include <istream>

#include "kesa/xml_utils.h"

namespace kesa::sg {

namespace {

// A handler reading a 2D vector as the writer prints it; the reader stops
// on a value that is not a number.
void on_vec2(xml_utils::xml_reader& reader, const char* name, vec2& target)
{
    reader.on(name, [&reader, &target] {
        vec2 v = target;
        if (xml_utils::read_number(reader.stream(), v[0]) && xml_utils::read_number(reader.stream(), v[1]))
            target = v;
    });
}

void write_vec2(xml_utils::xml_writer& writer, const char* name, const vec2& v) { writer.write(name, v); }

} // namespace

led_quad* led_screen::get_current_quad()
{
    for (led_quad& q : quads)
        if (q.id == cur_q)
            return &q;
    return nullptr;
}

led_quad& led_screen::add_quad(const led_quad* source)
{
    led_quad quad = source ? *source : led_quad{};
    ++next_q_id;
    quad.screen_id = prim;
    quad.id = next_q_id;
    quad.name = "Quad" + std::to_string(next_q_id);
    quads.push_back(std::move(quad));
    return quads.back();
}

void led_screen_list::ensure_screen(std::vector<led_screen>& screens, std::int32_t primitive_id)
{
    for (const led_screen& screen : screens)
        if (screen.prim == primitive_id)
            return;
    led_screen& screen = screens.emplace_back(primitive_id);
    screen.cur_q = screen.add_quad(nullptr).id;
}

void write_led_screen(xml_utils::xml_writer& writer, const led_screen& screen)
{
    writer.write("led_screen", [&](xml_utils::xml_writer w) {
        w.write("prim", screen.prim).write("cur_q", screen.cur_q).write("next_q_id", screen.next_q_id);
        for (const led_quad& quad : screen.quads) {
            w.begin("q_iter");
            write_led_screen_quad(w, quad);
            w.stream() << '\n';
            w.end("q_iter");
        }
        w.write("locked", screen.locked).write("visible", screen.visible);
    });
}

void write_led_screen_quad(xml_utils::xml_writer& writer, const led_quad& quad)
{
    writer.write("lpq", [&](xml_utils::xml_writer w) {
        w.write("name", quad.name).write("id", quad.id).write("screen_id", quad.screen_id);
        write_vec2(w, "src_pos", quad.src_pos);
        write_vec2(w, "src_size", quad.src_size);
        write_vec2(w, "dst_pos", quad.dst_pos);
        write_vec2(w, "dst_size", quad.dst_size);
        w.write("orientation", quad.orientation).write("flip", quad.flip).write("flop", quad.flop);
        w.write("locked", quad.locked).write("visible", quad.visible);
        w.begin("fixture");
        write_dmx_fixture(w, quad.fixture);
        w.stream() << '\n';
        w.end("fixture");
    });
}

void write_dmx_fixture(xml_utils::xml_writer& writer, const led_dmx_fixture& fixture)
{
    writer.write("dmx_fixture", [&](xml_utils::xml_writer w) {
        w.write("universe", fixture.universe).write("channel", fixture.channel).write("offset", fixture.offset);
        w.write("color", fixture.color).write("depth", fixture.depth);
        w.begin("res");
        w.stream() << fixture.res[0] << ' ' << fixture.res[1] << '\n';
        w.end("res");
        w.write("min", fixture.min).write("max", fixture.max).write("order", fixture.order);
        write_pixel_map_entries(w, "edited_pixels", fixture.edited_pixels);
    });
}

void write_pixel_map_entries(xml_utils::xml_writer& writer, const std::string& name, const pixel_map& map)
{
    for (const auto& [pos, address] : map)
        writer.write(name, [&](xml_utils::xml_writer w) {
            w.write("pos", pos).write("universe", address.first).write("channel", address.second);
        });
}

void read_led_screen(std::istream& is, led_screen& screen)
{
    screen.quads.clear();
    xml_utils::xml_reader reader(is);
    reader.read_element("led_screen", [&] {
        reader.on("prim", screen.prim).on("cur_q", screen.cur_q).on("next_q_id", screen.next_q_id);
        reader.on("locked", screen.locked).on("visible", screen.visible);
        reader.on("q_iter", [&] {
            led_quad quad;
            read_led_screen_quad(reader.stream(), quad);
            screen.quads.push_back(std::move(quad));
        });
    });
}

void read_led_screen_quad(std::istream& is, led_quad& quad)
{
    xml_utils::xml_reader reader(is);
    reader.read_element("lpq", [&] {
        reader.on("name", quad.name).on("id", quad.id).on("screen_id", quad.screen_id);
        reader.on("orientation", quad.orientation);
        on_vec2(reader, "src_pos", quad.src_pos);
        on_vec2(reader, "src_size", quad.src_size);
        on_vec2(reader, "dst_pos", quad.dst_pos);
        on_vec2(reader, "dst_size", quad.dst_size);
        reader.on("flip", quad.flip).on("flop", quad.flop).on("locked", quad.locked).on("visible", quad.visible);
        reader.on("fixture", [&] { read_dmx_fixture(reader.stream(), quad.fixture); });
    });
}

void read_dmx_fixture(std::istream& is, led_dmx_fixture& fixture)
{
    xml_utils::xml_reader reader(is);
    reader.read_element("dmx_fixture", [&] {
        reader.on("universe", fixture.universe).on("channel", fixture.channel).on("offset", fixture.offset);
        reader.on("color", fixture.color).on("depth", fixture.depth).on("order", fixture.order);
        reader.on("res", [&] {
            std::int32_t columns = 0;
            std::int32_t rows = 0;
            if (xml_utils::read_number(reader.stream(), columns) && xml_utils::read_number(reader.stream(), rows)) {
                fixture.res[0] = columns;
                fixture.res[1] = rows;
            }
        });
        reader.on("min", fixture.min).on("max", fixture.max);
        reader.on("edited_pixels", [&] { read_pixel_map_entry(reader, fixture.edited_pixels); });
    });
}

std::pair<std::int32_t, std::int32_t>& read_pixel_map_entry(xml_utils::xml_reader& reader, pixel_map& map)
{
    std::int32_t pos = -1;
    std::int32_t universe = -1;
    std::int32_t channel = -1;
    reader.on("pos", pos).on("universe", universe).on("channel", channel);
    reader.parse();
    auto& stored = map[pos];
    stored = {universe, channel};
    return stored;
}

} // namespace kesa::sg
