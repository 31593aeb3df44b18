#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "kesa/math/bbox.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/dmx_fixture_interface.h"
#include "kesa/sg/euler_angles.h"
#include "kesa/sg/fade_value.h"
#include "kesa/sg/import_file.h"
#include "kesa/sg/projector.h"
#include "kesa/string_utils.h"
#include "tests/sg/test_kind.h"
#include "tests/support/test_support.h"

namespace {

using kesa::sg::vec2;
using kesa::sg::vec3;
using kesa::sg::test::test_kind;

TEST(primitive_ops, aspect_locked_pixel_size)
{
    test_kind p;
    p.resolution_aspect_ratio_locked_ = true;
    p.set_pixel_height(540.0);
    EXPECT_EQ(p.pix_res_, (vec2{960.0, 540.0}));
    p.set_pixel_width(1280.0);
    EXPECT_EQ(p.pix_res_, (vec2{1280.0, 720.0}));

    p.pix_res_ = vec2{100.0, 0.0};
    p.set_pixel_width(300.0);
    EXPECT_EQ(p.pix_res_, (vec2{300.0, 0.0}));

    p.resolution_aspect_ratio_locked_ = false;
    p.pix_res_ = vec2{1920.0, 1080.0};
    p.set_pixel_height(100.0);
    EXPECT_EQ(p.pix_res_, (vec2{1920.0, 100.0}));
}

TEST(primitive_ops, light_tracker_points)
{
    test_kind p;
    p.set_light_tracker_id(vec3{1.0, 1.0, 1.0}, 3);
    p.set_light_tracker_id(vec3{1.005, 1.0, 1.0}, 8);
    ASSERT_EQ(p.ps_items_.size(), 1u);
    EXPECT_EQ(p.ps_items_[0].id, 8);
    p.set_light_tracker_id(vec3{1.02, 1.0, 1.0}, 9);
    ASSERT_EQ(p.ps_items_.size(), 2u);
    EXPECT_EQ(p.ps_items_[1].id, 9);
    EXPECT_EQ(p.selected_ps_item_, 1);
    EXPECT_EQ(p.ps_items_[1].user, nullptr);
}

struct recording_dmx : kesa::sg::dmx_fixture_interface {
    void set_fixture_pan(std::int32_t id, double v) override { pan = {double(id), v}; }
    void set_fixture_tilt(std::int32_t id, double v) override { tilt = {double(id), v}; }
    bool get_fixture_pan_tilt_range(std::int32_t id, double p[2], double t[2]) override
    {
        if (id != 11)
            return false;
        p[0] = -270.0, p[1] = 270.0, t[0] = -135.0, t[1] = 135.0;
        return true;
    }
    vec2 pan{-1.0, 0.0};
    vec2 tilt{-1.0, 0.0};
};

TEST(primitive_ops, aim_linked_fixture)
{
    recording_dmx dmx;
    kesa::sg::dmx_fixture_interface::set(&dmx);
    kesa::sg::projector p("Projector");
    p.aim_linked_fixture(vec2{1.5, -0.2});
    EXPECT_EQ(dmx.pan[0], -1.0); // key without a known fixture
    kesa::sg::get_current_projector_key(p)->fix_id_ = 11;
    p.aim_linked_fixture(vec2{1.5, -0.2});
    EXPECT_EQ(dmx.pan, (vec2{11.0, 270.0}));
    EXPECT_EQ(dmx.tilt, (vec2{11.0, -135.0}));
    p.aim_linked_fixture(vec2{0.25, std::nan("")});
    EXPECT_EQ(dmx.pan, (vec2{11.0, -135.0}));
    EXPECT_EQ(dmx.tilt, (vec2{11.0, -135.0}));

    test_kind plain; // no projector key: nothing happens
    dmx.pan = vec2{-1.0, 0.0};
    plain.aim_linked_fixture(vec2{0.5, 0.5});
    EXPECT_EQ(dmx.pan[0], -1.0);
    kesa::sg::dmx_fixture_interface::set(nullptr);
}

TEST(primitive_ops, projector_kinds)
{
    kesa::test::log_capture log;
    kesa::sg::projector p("Projector");
    p.set_projector_kind(10);
    EXPECT_EQ(p.type(), 10);
    EXPECT_EQ(p.projector_resolution_, (std::array<std::int32_t, 2>{1, 1}));
    EXPECT_EQ(p.get_current_view_control()->view_aspect_ratio_, 1.0);
    EXPECT_EQ(p.model_name_, "Moving Light");
    EXPECT_EQ(p.label_, "Moving Light");

    p.set_label("Spot 1");
    p.set_projector_kind(5);
    EXPECT_EQ(p.label_, "Spot 1");
    EXPECT_EQ(p.model_name_, "Camera");
    EXPECT_EQ(p.get_current_view_control()->view_fovy_, 46.0);

    p.set_projector_kind(7);
    EXPECT_EQ(p.type(), 5);
    EXPECT_EQ(p.model_name_, "Camera");
    EXPECT_EQ(log.containing("t == projector_type").size(), 1u);
}

TEST(primitive_ops, timed_value_set_target)
{
    kesa::sg::timed_value v(0.0);
    EXPECT_EQ(v.set_target(1.0, 2.0, 0.0, 1000), 0.0);
    EXPECT_EQ(v.set_target(1.0, 4.0, 0.0, 2000), 1.0);
    EXPECT_EQ(v.start_ms, 1000);
    EXPECT_DOUBLE_EQ(v.value(3000), 0.5);
    EXPECT_EQ(v.set_target(0.3, 0.0, 0.0, 3000), 0.0);
    EXPECT_EQ(v.value(3000), 0.3);
}

TEST(scene_maths, rotation_to_quaternion)
{
    using kesa::sg::matrix3;
    struct row {
        double r[9];
        double q[4];
    };
    const row rows[] = {
        {{1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 1}},
        {{1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0}},
        {{-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 1, 0, 0}},
        {{-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 1, 0}},
        {{NAN, 0, 0, 0, NAN, 0, 0, 0, NAN}, {0, 0, 0, 1}},
        {{0, 0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0.5, 0}},
    };
    for (const row& r : rows) {
        matrix3 m;
        for (int i = 0; i < 9; ++i)
            m[static_cast<std::size_t>(i)] = r.r[i];
        const auto q = kesa::sg::rotation_to_quaternion(m);
        for (std::size_t i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(q[i], r.q[i]) << i;
    }
}

TEST(scene_maths, bbox_intersects)
{
    using kesa::math::bbox;
    const bbox unit{0, 0, 1, 1, true};
    EXPECT_TRUE(unit.intersects(bbox{1, 0, 2, 1, true}));
    EXPECT_FALSE(unit.intersects(bbox{1.5, 0, 2, 1, true}));
    EXPECT_FALSE(unit.intersects(bbox{0, 0, 1, 1, false}));
    EXPECT_FALSE(unit.intersects(bbox{0, 1.5, 1, 2, true}));
    EXPECT_TRUE(unit.intersects(bbox{std::nan(""), 0, 2, 1, true}));
}

TEST(scene_maths, read_import_file)
{
    kesa::test::log_capture log;
    EXPECT_EQ(kesa::sg::read_import_file("a.b"), "");
    EXPECT_TRUE(log.records().empty());
    const std::string missing = kesa::test::temp_dir() + "/missing.trd";
    EXPECT_EQ(kesa::sg::read_import_file(missing), "");
    EXPECT_EQ(log.containing("Import primitives error: \nunable to find file : " + missing).size(), 1u);
    const std::string path = kesa::test::make_temp_subdir("import") + "/p.trd";
    std::ofstream(path) << "<trd>\nline two\n";
    EXPECT_EQ(kesa::sg::read_import_file(path), "<trd>\nline two\n");
}

TEST(scene_maths, small_records)
{
    std::vector<std::string> out{"x"};
    EXPECT_EQ(kesa::string_utils::split_into(out, "a,b,,c", ','), (std::vector<std::string>{"x", "a", "b", "c"}));

    kesa::sg::led_screen screen;
    EXPECT_EQ(screen.current_quad_index(), -1);
    screen.quads.resize(2);
    screen.quads[0].id = 3;
    screen.quads[1].id = 5;
    screen.cur_q = 5;
    EXPECT_EQ(screen.current_quad_index(), 1);
    screen.cur_q = 4;
    EXPECT_EQ(screen.current_quad_index(), -1);

    test_kind p;
    vec3 out3;
    EXPECT_FALSE(p.scale_by_model_extent(vec3{1.0, 1.0, 1.0}, out3));
}

} // namespace
