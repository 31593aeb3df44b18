// LED screens and quads: identities handed out by the screen, records
// written and read back byte for byte, damaged and partial elements; the
// LED editor's view settings, overlay lines and "Add LED Screen" action.
#include <gtest/gtest.h>

#include <sstream>

#include "kesa/sg/led/led_processor_ui.h"
#include "kesa/sg/led_screen.h"
#include "kesa/sg/sg_animation_key_interface.h"
#include "kesa/sg/sg_ui.h"
#include "kesa/sg/slac_input_settings_xml.h"
#include "kesa/undo_manager.h"
#include "kesa/xml_utils.h"

namespace {

using namespace kesa::sg;

std::string written(const led_screen& screen)
{
    std::ostringstream os;
    kesa::xml_utils::xml_writer writer(os);
    write_led_screen(writer, screen);
    return os.str();
}

TEST(led_screen, quads_get_their_identity_from_the_screen)
{
    std::vector<led_screen> screens;
    led_screen_list::ensure_screen(screens, 7);
    ASSERT_EQ(screens.size(), 1u);
    led_screen& s = screens[0];
    ASSERT_EQ(s.quads.size(), 1u);
    EXPECT_EQ(s.quads[0].id, 1);
    EXPECT_EQ(s.quads[0].name, "Quad1");
    EXPECT_EQ(s.quads[0].screen_id, 7);
    EXPECT_EQ(s.cur_q, 1);
    EXPECT_EQ(s.next_q_id, 1);
    led_screen_list::ensure_screen(screens, 7);
    EXPECT_EQ(screens.size(), 1u);

    s.quads[0].src_pos = {0.25, 0.5};
    s.quads[0].flip = true;
    const led_quad& copy = s.add_quad(&s.quads[0]);
    EXPECT_EQ(copy.id, 2);
    EXPECT_EQ(copy.name, "Quad2");
    EXPECT_EQ(copy.src_pos, (vec2{0.25, 0.5}));
    EXPECT_TRUE(copy.flip);
    EXPECT_EQ(s.get_current_quad(), &s.quads[0]);
}

TEST(led_screen, written_and_read_back_byte_for_byte)
{
    led_screen s(12);
    led_quad& q = s.add_quad(nullptr);
    q.name = "a<b & c";
    q.dst_size = {0.5, 0.125};
    q.orientation = 3;
    q.locked = true;
    q.fixture.universe = 4;
    q.fixture.res[0] = 16;
    q.fixture.res[1] = 2;
    q.fixture.edited_pixels = {{3, {1, 10}}, {0, {2, 5}}};
    s.add_quad(nullptr).visible = false;
    s.cur_q = 2;
    s.locked = true;
    const std::string text = written(s);
    EXPECT_NE(text.find("<name>\na&lt;b &amp; c\n</name>\n"), std::string::npos);

    led_screen back;
    back.quads.resize(5); // replaced
    std::istringstream in(text);
    read_led_screen(in, back);
    EXPECT_EQ(written(back), text);
    ASSERT_EQ(back.quads.size(), 2u);
    EXPECT_EQ(back.quads[0].name, "a<b & c");
    EXPECT_EQ(back.quads[0].fixture, s.quads[0].fixture);
    EXPECT_EQ(back.quads[0].outline.vertices(), kesa::quad2d().vertices());

    // No quads: the five scalars and no q_iter.
    const std::string empty = written(led_screen(3));
    EXPECT_EQ(empty, "<led_screen>\n<prim>\n3\n</prim>\n<cur_q>\n-1\n</cur_q>\n<next_q_id>\n0\n</next_q_id>\n"
                     "<locked>\n0\n</locked>\n<visible>\n1\n</visible>\n</led_screen>\n");
}

TEST(led_screen, damaged_and_partial_elements)
{
    // Another element next: the quads go, the rest stays, nothing is read.
    led_screen s(5);
    s.add_quad(nullptr);
    std::istringstream other("<something>\n1\n</something>\n");
    read_led_screen(other, s);
    EXPECT_TRUE(s.quads.empty());
    EXPECT_EQ(s.prim, 5);
    EXPECT_EQ(s.next_q_id, 1);

    // A quad without name and ids; an unknown child is skipped.
    led_quad q;
    std::istringstream partial("<lpq>\n<odd>\n<x>\n1\n</x>\n</odd>\n<flop>\n2\n</flop>\n<visible>\n-1\n</visible>\n"
                               "</lpq>\n");
    read_led_screen_quad(partial, q);
    EXPECT_EQ(q.name, "");
    EXPECT_EQ(q.id, -1);
    EXPECT_EQ(q.screen_id, -1);
    EXPECT_TRUE(q.flop);
    EXPECT_FALSE(q.visible);

    // Two entries at one position keep the second; a missing pos is -1.
    led_dmx_fixture f;
    std::istringstream pixels("<dmx_fixture>\n"
                              "<edited_pixels>\n<pos>\n4\n</pos>\n<universe>\n1\n</universe>\n<channel>\n2\n</channel>\n"
                              "</edited_pixels>\n"
                              "<edited_pixels>\n<pos>\n4\n</pos>\n<universe>\n3\n</universe>\n</edited_pixels>\n"
                              "<edited_pixels>\n<channel>\n9\n</channel>\n</edited_pixels>\n"
                              "</dmx_fixture>\n");
    read_dmx_fixture(pixels, f);
    EXPECT_EQ(f.edited_pixels, (pixel_map{{4, {3, -1}}, {-1, {-1, 9}}}));
}

TEST(led_screen, input_settings_record)
{
    std::ostringstream os;
    kesa::xml_utils::xml_writer writer(os);
    write_slac_input_settings(writer, preset_input_settings{}.camera);
    EXPECT_EQ(os.str(), "<slac_input_settings>\n<gain>\n0\n</gain>\n<ir_power>\n0\n</ir_power>\n"
                        "<threshold>\n150\n</threshold>\n<frame_rate>\n240\n</frame_rate>\n"
                        "<exposure>\n500\n</exposure>\n<video_mode>\n7\n</video_mode>\n"
                        "<ir_filter>\n1\n</ir_filter>\n<track_marvelins>\n1\n</track_marvelins>\n"
                        "</slac_input_settings>\n");
}

struct owner : kesa::undoable_object {
    std::string type_id() const override { return "LED test"; }
    std::unique_ptr<kesa::undo_action> make_counter_action(const kesa::undo_action&) override { return nullptr; }
    void apply_action(const kesa::undo_action&) override {}
};

TEST(led_processor_ui, view_settings_overlay_and_undo_action)
{
    sg_ui editor;
    led_processor_ui ui(editor);
    struct row {
        const char* text;
        bool borders_locked, snap;
        int view;
    };
    const row rows[] = {
        {"<are_borders_locked>\n0\n</are_borders_locked>\n", false, false, 1},
        {"<dmx_output_view>\n0\n</dmx_output_view>\n", true, false, 0},
        {"<is_snap_enabled>\n2\n</is_snap_enabled>\n<dmx_output_view>\nx\n</dmx_output_view>\n", true, true, 1},
        {"<is_snap_enabled>\n-1\n</is_snap_enabled>\n", true, false, 1},
    };
    for (const row& r : rows) {
        led_processor_ui fresh(editor);
        std::istringstream in(std::string("<led_processor_ui>\n") + r.text + "</led_processor_ui>\n");
        kesa::xml_utils::xml_reader reader(in);
        reader.read_element("led_processor_ui", [&] { fresh.read_state(reader); });
        EXPECT_EQ(fresh.are_borders_locked, r.borders_locked) << r.text;
        EXPECT_EQ(fresh.is_snap_enabled, r.snap) << r.text;
        EXPECT_EQ(fresh.dmx_output_view, r.view) << r.text;
        EXPECT_TRUE(fresh.keep_dmx_edit);
    }

    ui.append_guide_segment({0, 0}, {1, 0});
    ui.append_distance_segment({0, 1}, {2, 1});
    ASSERT_EQ(ui.overlay_vertices_.size(), 4u);
    EXPECT_EQ(ui.overlay_vertices_[1], (std::array<float, 6>{0, 1, 1, 1, 1, 0}));
    EXPECT_EQ(ui.overlay_vertices_[3], (std::array<float, 6>{1, 0, 1, 1, 2, 1}));
    ASSERT_EQ(ui.distance_segments_.size(), 1u);
    EXPECT_EQ(ui.distance_segments_[0].second, (vec2{2, 1}));

    owner o;
    auto& undo = kesa::undo_manager::instance();
    undo.is_enable_ = false;
    EXPECT_EQ(make_add_led_screen_action(&o, 12, 7), nullptr);
    undo.is_enable_ = true;
    const auto action = make_add_led_screen_action(&o, 12, 7);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->action_type, "add_led_screen");
    EXPECT_EQ(action->action_description, "Add LED Screen");
    EXPECT_EQ(action->undo_action_state, "<led_id>\n12\n</led_id>\n<screen_id>\n7\n</screen_id>\n");
    o.set_enabled(false);
    EXPECT_EQ(make_add_led_screen_action(&o, 12, 7), nullptr);
}

} // namespace
