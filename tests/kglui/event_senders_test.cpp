// Events sent on behalf of value controls (time bar, colour curves) and the
// colour picker's whole-degree hue.
#include <cmath>
#include <limits>

#include "kesa/gl/ui/kglui/color_curves_editor_widget.h"
#include "kesa/gl/ui/kglui/controls.h"
#include "kglui_test_support.h"

namespace kesa::test {

using event_senders = kglui_fixture;

TEST_F(event_senders, time_bar_and_curves_events)
{
    time_bar_widget bar(70);
    bar.current_time_ = 41.75;
    bar.send_time_event(true);
    color_curves_editor_widget curves("curves", 71);
    curves.set_string_id_direct("cc");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    curves.set_curves({color_curves_editor_widget::curve{{0, 0}, {1, nan}}, {}, {{0.5, 0.25}}, {}});
    curves.raise_curves_event(true);
    ui().execute_queued_events();
    ASSERT_EQ(dispatched.size(), 2u);
    EXPECT_EQ(dispatched[0].type, 34);
    EXPECT_EQ(dispatched[0].event_type, 12);
    EXPECT_EQ(dispatched[0].d_value, 41);
    EXPECT_TRUE(dispatched[0].need_remote_update);
    EXPECT_EQ(dispatched[1].type, 33);
    EXPECT_EQ(dispatched[1].string_id, "cc");
    EXPECT_EQ(dispatched[1].s_value, "2 0 0 1 0 0 1 0.5 0.25 0 ");
    EXPECT_TRUE(dispatched[1].b_value);
}

TEST_F(event_senders, hue_is_taken_in_whole_degrees)
{
    // 59.9 degrees draws as 59; 359.6 rounds to 360 and counts as 0.
    EXPECT_EQ(color_picker::hsv_to_rgb(59.9, 1, 1), color_picker::hsv_to_rgb(59, 1, 1));
    EXPECT_EQ(color_picker::hsv_to_rgb(359.6, 1, 1), (std::array<double, 3>{1, 0, 0}));
    EXPECT_EQ(color_picker::hsv_to_rgb(120, 0.0005, 0.5), (std::array<double, 3>{0.5, 0.5, 0.5}));
    EXPECT_EQ(color_picker::hsv_to_rgb(-60, 1, 1), color_picker::hsv_to_rgb(300, 1, 1));
}

} // namespace kesa::test
