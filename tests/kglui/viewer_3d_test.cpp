// The 3D viewer's camera: gestures as a table of pointer movements and
// camera values, look-at, R and the mode combo.
#include <cmath>
#include <numbers>

#include "kesa/gl/ui/kglui/viewer_3d_widget.h"
#include "kglui_test_support.h"

namespace kesa::test {

namespace {

using viewer_3d = kglui_fixture;

mouse_event gesture(int state, int button, int x, int y, bool ctrl = false, bool shift = false)
{
    mouse_event e;
    e.state = state;
    e.button = button;
    e.position = e.local = e.press_position = e.press_local = {x, y};
    e.ctrl = ctrl;
    e.shift = shift;
    return e;
}

void expect_near(const std::array<double, 3>& got, const std::array<double, 3>& want, double tolerance = 1e-9)
{
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << i;
}

} // namespace

TEST_F(viewer_3d, gestures_move_the_camera)
{
    struct row {
        const char* what;
        int button;
        int state;
        int dx, dy;
        bool ctrl, shift;
        double yaw, pitch, distance;
        std::array<double, 3> target;
    };
    const double e1 = std::exp(-0.025 * 40);
    const row rows[] = {
        {"orbit", 0, 3, 100, -40, false, false, -0.5, -0.2, 1, {0, 0, 0}},
        {"orbit finer with Shift", 0, 3, 100, -40, false, true, -0.05, -0.02, 1, {0, 0, 0}},
        {"dolly in by dragging down", 1, 3, 0, 40, false, false, 0, 0, e1, {0, 0, 0}},
        {"travel with Ctrl", 1, 3, 0, 40, true, false, 0, 0, 1, {0, 0, -1}},
        {"pan", 2, 3, 100, 40, false, false, 0, 0, 1, {-0.25, 0.1, 0}},
        {"wheel up dollies in", 1, 5, 0, 0, false, false, 0, 0, std::exp(-0.25), {0, 0, 0}},
        {"wheel down with Ctrl travels back", 1, 6, 0, 0, true, false, 0, 0, 1, {0, 0, 0.25}},
        {"press takes nothing", 0, 0, 0, 0, false, false, 0, 0, 1, {0, 0, 0}},
    };
    for (const row& r : rows) {
        viewer_3d_widget v("v", 36);
        v.set_size(400, 300);
        v.on_mouse_event(gesture(2, 0, 200, 150));
        EXPECT_TRUE(v.on_mouse_event(gesture(r.state, r.button, 200 + r.dx, 150 + r.dy, r.ctrl, r.shift))) << r.what;
        EXPECT_NEAR(v.yaw_, r.yaw, 1e-12) << r.what;
        EXPECT_NEAR(v.pitch_, r.pitch, 1e-12) << r.what;
        EXPECT_NEAR(v.distance_, r.distance, 1e-12) << r.what;
        SCOPED_TRACE(r.what);
        expect_near(v.target_, r.target);
    }
    // Dollying is kept within [0.000001, 1000000].
    viewer_3d_widget v("v", 36);
    for (int i = 0; i < 100; ++i)
        v.on_mouse_event(gesture(5, 1, 0, 0));
    EXPECT_EQ(v.distance_, 0.000001);
    for (int i = 0; i < 200; ++i)
        v.on_mouse_event(gesture(6, 1, 0, 0));
    EXPECT_EQ(v.distance_, 1000000);
    EXPECT_FALSE(v.on_mouse_event(gesture(2, 0, 5, 5)));
}

TEST_F(viewer_3d, look_at_and_looking_around_keep_the_eye)
{
    viewer_3d_widget v("v", 36);
    v.set_standard_view();
    EXPECT_NEAR(v.distance_, std::sqrt(195.0), 1e-12);
    EXPECT_NEAR(v.yaw_, 0.42663, 1e-5);
    EXPECT_NEAR(v.pitch_, 0.52508, 1e-5);
    expect_near(v.eye(), {5, 7, 11});

    // Turning the head leaves the eye where it is; a quarter turn left
    // about the up axis from the default view looks along -X.
    viewer_3d_widget w("w", 36);
    w.look_around(-std::numbers::pi / 2, 0);
    expect_near(w.eye(), {0, 0, 1});
    expect_near(w.target_, {-1, 0, 1});
    EXPECT_NEAR(w.distance_, 1, 1e-12);
    // Ctrl and a left drag look around the same way.
    viewer_3d_widget g("g", 36);
    g.on_mouse_event(gesture(2, 0, 0, 0));
    g.on_mouse_event(gesture(3, 0, 0, 100, true));
    expect_near(g.eye(), {0, 0, 1});
    // Dragging down turns the view down: the eye now looks at a point below it.
    EXPECT_NEAR(g.pitch_, 0.5, 1e-9);
    EXPECT_LT(g.target_[1], 0);
}

TEST_F(viewer_3d, r_and_the_mode_combo_reset_or_choose)
{
    viewer_3d_widget v("v", 36);
    v.yaw_ = 1;
    v.fov_ = 30;
    v.target_ = {1, 2, 3};
    EXPECT_TRUE(v.on_key('R', 1));
    EXPECT_EQ(v.yaw_, 0);
    EXPECT_EQ(v.fov_, 60);
    expect_near(v.target_, {0, 0, 0});
    system::set_modifier_keys(true, false, false);
    v.yaw_ = 1;
    EXPECT_FALSE(v.on_key('R', 1));
    EXPECT_EQ(v.yaw_, 1);
    system::set_modifier_keys(false, false, false);

    const std::vector<std::pair<std::string, int>> entries = {{"orbit mode", 2}, {"dolly mode", 4},
                                                              {"pan mode", 5},   {"look at mode", 1},
                                                              {"travel mode", 3}, {"zoom mode", 6},
                                                              {"Reset View", 7}};
    EXPECT_EQ(v.mode_combo().entries_, entries);
    EXPECT_FALSE(v.mode_combo().is_visible());
    for (int index = 0; index < 6; ++index) {
        v.mode_combo().set_visible(true);
        v.on_view_mode_chosen(event(12, invalid_id, index));
        EXPECT_EQ(v.control_mode_, entries[static_cast<std::size_t>(index)].second);
        EXPECT_FALSE(v.mode_combo().is_visible());
    }
    // Reset View goes to the owner's mouse handling when it has one.
    int reset = 0;
    v.mouse_callback_ = [&](viewer_3d_widget&, const mouse_event& e) {
        reset += e.state == 4 && e.button == 2;
        return true;
    };
    v.on_view_mode_chosen(event(12, invalid_id, 6));
    EXPECT_EQ(reset, 1);
    EXPECT_EQ(v.yaw_, 1);
    v.mouse_callback_ = nullptr;
    v.on_view_mode_chosen(event(12, invalid_id, 6));
    EXPECT_EQ(v.yaw_, 0);
}

} // namespace kesa::test
