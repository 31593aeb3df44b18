// The colour curves editor's mouse editing and events, headless.
#include <cmath>
#include <sstream>

#include "../kglui/kglui_test_support.h"
#include "kesa/gl/ui/kglui/color_curves_editor_widget.h"

namespace kesa::test {

namespace {

using curve = color_curves_editor_widget::curve;

mouse_event mouse(int state, int button, int x, int y, point press = {-1, -1})
{
    mouse_event e;
    e.state = state;
    e.button = button;
    e.local = {x, y};
    e.position = {x, y};
    e.press_position = press.x < 0 ? point{x, y} : press;
    return e;
}

// Pixels of a unit-square point on the 256 x 256 graph.
int sx(double x) { return static_cast<int>(std::lround(256 * x)); }
int sy(double y) { return static_cast<int>(std::lround(256 * (1 - y))); }

} // namespace

class color_curves_editor : public kglui_fixture {
public:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        const curve identity{{0, 0}, {1, 1}};
        w.set_curves({identity, identity, identity, identity});
        w.map_curves({0, 0}, {256, 256});
    }
    std::vector<event> events()
    {
        dispatched.clear();
        ui().execute_queued_events();
        return dispatched;
    }
    color_curves_editor_widget w{"curves", 40};
};

TEST_F(color_curves_editor, clicks_add_points_to_the_enabled_channels_in_order)
{
    w.raise_curves_event(true);
    auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, 33);
    EXPECT_EQ(sent[0].event_type, 12);
    EXPECT_EQ(sent[0].s_value, "2 0 0 1 1 2 0 0 1 1 2 0 0 1 1 2 0 0 1 1 ");

    // Only master is enabled by default: one point added there, in order.
    EXPECT_TRUE(w.on_mouse_event(mouse(0, 0, 64, 128)));
    EXPECT_EQ(w.curves()[3], (curve{{0, 0}, {0.25, 0.5}, {1, 1}}));
    EXPECT_EQ(w.curves()[0].size(), 2u);
    EXPECT_EQ(w.selected_point_[3], 1);
    sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].b_value);
    EXPECT_EQ(sent[0].s_value, "2 0 0 1 1 2 0 0 1 1 2 0 0 1 1 3 0 0 0.25 0.5 1 1 ");

    // Within 15 pixels of a point: selected, nothing added.
    w.on_mouse_event(mouse(1, 0, 0, 0));
    EXPECT_TRUE(w.on_mouse_event(mouse(0, 0, 64 + 14, 128 - 14)));
    EXPECT_EQ(w.curves()[3].size(), 3u);
    EXPECT_EQ(w.selected_point_[3], 1);
    w.on_mouse_event(mouse(1, 0, 0, 0));
    EXPECT_EQ(w.selected_point_[3], -1);

    // Two channels on: each gets the point; the end points stay first and last.
    w.channel_enabled_[0] = true;
    w.on_mouse_event(mouse(4, 0, 192, 64));
    EXPECT_EQ(w.curves()[0], (curve{{0, 0}, {0.75, 0.75}, {1, 1}}));
    EXPECT_EQ(w.curves()[3], (curve{{0, 0}, {0.25, 0.5}, {0.75, 0.75}, {1, 1}}));
    EXPECT_TRUE(events().at(0).b_value);
}

TEST_F(color_curves_editor, drags_reorder_clamp_and_keep_the_ends_x)
{
    w.set_curves({curve{}, curve{}, curve{}, curve{{0, 0}, {0.25, 0.5}, {0.5, 0.5}, {1, 1}}});
    // The point at 0.25 dragged past its neighbour at 0.5.
    w.on_mouse_event(mouse(0, 0, sx(0.25), sy(0.5)));
    ASSERT_EQ(w.selected_point_[3], 1);
    events();
    EXPECT_TRUE(w.on_mouse_event(mouse(3, 0, sx(0.75), sy(0.5), {sx(0.25), sy(0.5)})));
    EXPECT_EQ(w.curves()[3], (curve{{0, 0}, {0.5, 0.5}, {0.75, 0.5}, {1, 1}}));
    EXPECT_EQ(w.selected_point_[3], 2);
    auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].b_value);
    // Far beyond the graph: clamped to the square (not past the last point).
    w.on_mouse_event(mouse(3, 0, 5000, -5000, {sx(0.25), sy(0.5)}));
    EXPECT_EQ(w.curves()[3][2], (std::pair<double, double>{1, 1}));
    w.on_mouse_event(mouse(1, 0, 0, 0));

    // The last point moves only vertically.
    w.set_curves({curve{}, curve{}, curve{}, curve{{0, 0}, {0.25, 0.5}, {0.5, 0.5}, {1, 1}}});
    w.on_mouse_event(mouse(0, 0, sx(1), sy(1)));
    ASSERT_EQ(w.selected_point_[3], 3);
    w.on_mouse_event(mouse(3, 0, sx(1) - 100, sy(1) + 64, {sx(1), sy(1)}));
    EXPECT_EQ(w.curves()[3][3], (std::pair<double, double>{1, 0.75}));
}

TEST_F(color_curves_editor, right_clicks_remove_inner_points_only)
{
    w.set_curves({curve{}, curve{}, curve{}, curve{{0, 0}, {0.5, 0.25}, {1, 1}}});
    for (auto [x, y] : {std::pair<double, double>{0, 0}, {1, 1}}) {
        EXPECT_TRUE(w.on_mouse_event(mouse(0, 2, sx(x), sy(y))));
        EXPECT_EQ(w.curves()[3].size(), 3u);
    }
    EXPECT_TRUE(events().empty());
    EXPECT_TRUE(w.on_mouse_event(mouse(0, 2, sx(0.5), sy(0.25))));
    EXPECT_EQ(w.curves()[3], (curve{{0, 0}, {1, 1}}));
    auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].b_value);

    // Left of the first point a new point goes to index 1.
    w.set_curves({curve{}, curve{}, curve{}, curve{{0.5, 0.5}, {1, 1}}});
    w.on_mouse_event(mouse(0, 0, sx(0.25), sy(0.25)));
    EXPECT_EQ(w.curves()[3], (curve{{0.5, 0.5}, {0.25, 0.25}, {1, 1}}));
    EXPECT_EQ(w.selected_point_[3], 1);
    EXPECT_TRUE(w.on_mouse_event(mouse(5, 1, 0, 0)));
    w.on_mouse_leave();
    EXPECT_EQ(w.selected_point_[3], -1);
    w.on_mouse_enter({sx(0.25), sy(0.25)});
    EXPECT_EQ(w.selected_point_[3], 1);
    EXPECT_TRUE(w.is_hovered());
}

TEST_F(color_curves_editor, xml_wraps_the_item_element)
{
    std::ostringstream os;
    w.write_xml(os);
    EXPECT_EQ(os.str().rfind("<color_curves_editor_widget>\n<base> <item>", 0), 0u);
    EXPECT_NE(os.str().find(" </base> </color_curves_editor_widget>\n"), std::string::npos);
    color_curves_editor_widget back("other", 1);
    std::istringstream is(os.str());
    back.read_xml(is);
    EXPECT_EQ(back.get_id(), 40);
}

} // namespace kesa::test
