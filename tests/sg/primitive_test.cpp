#include "kesa/sg/primitive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kesa/sg/fade_value.h"
#include "kesa/sg/null_primitive.h"
#include "tests/sg/test_kind.h"

namespace {

using kesa::sg::fade_value;
using kesa::sg::vec2;
using kesa::sg::vec3;
using kesa::sg::test::test_kind;

TEST(primitive, construction_defaults)
{
    kesa::sg::null_primitive p("chair.obj");
    EXPECT_EQ(p.get_id(), -1);
    EXPECT_EQ(p.model_name_, "chair.obj");
    EXPECT_EQ(p.label_, "chair.obj"); // not in the mesh library
    EXPECT_EQ(p.get_opacity(), 1.0);
    EXPECT_EQ(p.scale_abs_, (vec3{1.0, 1.0, 1.0}));
    EXPECT_EQ(p.axis_rotation_, (vec3{1.0, 1.0, 1.0}));
    EXPECT_EQ(p.pix_res_, (vec2{1920.0, 1080.0}));
    EXPECT_EQ(p.csbbm_.vertices().size(), 4u);
    EXPECT_EQ(p.csbbm_.is_set(), 0);
    // One current key of its own, Preset 1, at the defaults.
    ASSERT_EQ(p.state_keys_.size(), 1u);
    EXPECT_EQ(p.state_keys_.current_id_, 1);
    EXPECT_EQ(p.state_keys_.get_current_key()->name_, "Preset 1");
    EXPECT_EQ(p.state_keys_.get_current_key()->opacity_dur_, 2.0);
    ASSERT_EQ(p.automation_data_.size(), 1u);
    ASSERT_NE(p.find_current_automation_data(), nullptr);
    EXPECT_EQ(p.find_current_automation_data()->ad_id_, p.current_ad_id_);
    EXPECT_EQ(p.get_texture(), &p.texture_);
    EXPECT_TRUE(p.is_type_of(7));
    EXPECT_FALSE(p.is_type_of(1));
    EXPECT_EQ(p.lt_id_, -1);
}

TEST(primitive, setters_clamp_and_reduce)
{
    test_kind p;
    p.set_rotation_abs(vec3{370.0, -370.0, 720.0}, false);
    EXPECT_EQ(p.get_rotation_abs(), (vec3{10.0, -10.0, 0.0}));
    p.set_rotation_offset(vec3{-400.0, 30.0, 360.0});
    EXPECT_EQ(p.get_rotation_offset(), (vec3{-40.0, 30.0, 0.0}));
    p.set_axis_rotation_angle(725.0, false);
    EXPECT_EQ(p.get_axis_rotation_angle(), 5.0);
    p.set_rotation_angle_offset(400.0);
    EXPECT_EQ(p.get_rotation_angle_offset(), 400.0);
    p.set_opacity(1.5, false);
    EXPECT_EQ(p.get_opacity(), 1.0);
    p.set_opacity(-0.5, false);
    EXPECT_EQ(p.get_opacity(), 0.0);
    p.set_silhouette_opacity(2.0);
    EXPECT_EQ(p.get_silhouette_opacity(), 1.0);
    p.set_silhouette_pj_size(-2.0);
    EXPECT_EQ(p.get_silhouette_pj_size(), 0.0);
    p.set_v_gauss_norm(-1.0);
    EXPECT_EQ(p.get_v_gauss_norm(), 0.0);
    p.set_v_fade_time(-3.0);
    EXPECT_EQ(p.get_v_fade_time(), 0.0);
    p.set_max_acc_r(-1.0);
    EXPECT_EQ(p.get_max_acc_r(), 2.0);
    p.set_max_speed_s(0.0);
    EXPECT_EQ(p.get_max_speed_s(), 0.0);
    p.pix_res_ = vec2{1280.9, -3.7};
    std::int32_t w = 0, h = 0;
    p.get_pixel_resolution(w, h);
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, -3);
    p.pix_res_ = vec2{1e300, std::nan("")};
    p.get_pixel_resolution(w, h);
    EXPECT_EQ(w, 2147483647);
    EXPECT_EQ(h, 0);
}

TEST(primitive, set_model_name_and_label)
{
    test_kind p(0, {}, "a.obj");
    p.set_translation_abs(vec3{1.0, 0.0, 0.0}, false);
    // Neither mesh is in the library: the label the user may have set stays,
    // the result says the mesh is missing.
    p.label_ = "my screen";
    EXPECT_FALSE(p.set_model_name("b.obj", false));
    EXPECT_EQ(p.model_name_, "b.obj");
    EXPECT_EQ(p.label_, "my screen");
    EXPECT_EQ(p.translation_abs_, (vec3{1.0, 0.0, 0.0}));
    p.set_model_name("c.obj", true);
    EXPECT_EQ(p.translation_abs_, (vec3{0.0, 0.0, 0.0}));
}

TEST(primitive, copy_leaves_the_tree_behind)
{
    auto parent = std::make_shared<test_kind>();
    auto p = std::make_shared<test_kind>();
    parent->add_child(p);
    p->set_id(12);
    p->add_child(std::make_shared<test_kind>());
    p->set_translation_abs(vec3{1.0, 2.0, 3.0}, false);
    p->state_keys_.add_key("k");
    p->ps_items_.push_back({4, vec3{1.0, 1.0, 1.0}});
    p->set_opacity(0.5, false);

    test_kind copy(*p);
    EXPECT_EQ(copy.get_id(), -1);
    EXPECT_EQ(copy.get_parent(), nullptr);
    EXPECT_EQ(copy.child_count(), 0u);
    EXPECT_EQ(copy.translation_abs_, (vec3{1.0, 2.0, 3.0}));
    ASSERT_EQ(copy.state_keys_.size(), 2u);
    EXPECT_NE(copy.state_keys_.get_key(1), p->state_keys_.get_key(1)); // deep copy
    EXPECT_EQ(copy.state_keys_.get_key(1)->name_, "k");
    ASSERT_EQ(copy.ps_items_.size(), 1u);
    EXPECT_EQ(copy.ps_items_[0].id, 4);
    EXPECT_EQ(copy.get_opacity(), 0.5);
    parent->clear_children();
}

TEST(primitive, tracked_points_of_visible_descendants)
{
    auto a = std::make_shared<test_kind>();
    auto b = std::make_shared<test_kind>();
    auto c = std::make_shared<test_kind>();
    auto hidden = std::make_shared<test_kind>();
    a->add_child(b);
    b->add_child(c);
    a->add_child(hidden);
    a->ps_items_.push_back({1, vec3{}});
    c->ps_items_.push_back({3, vec3{1.0, 0.0, 0.0}});
    hidden->ps_items_.push_back({9, vec3{}});
    hidden->set_opacity(0.0, false);
    b->set_translation_abs(vec3{0.0, 5.0, 0.0}, false);

    auto ids = [](const std::vector<kesa::sg::ps_item>& items) {
        std::vector<int> out;
        for (const auto& i : items)
            out.push_back(i.id);
        return out;
    };
    EXPECT_EQ(ids(a->get_ps_items(true, false)), (std::vector<int>{1, 3}));
    EXPECT_EQ(ids(a->get_ps_items(true, true)), (std::vector<int>{3}));
    EXPECT_EQ(ids(a->get_ps_items(false, false)), (std::vector<int>{1}));
    const auto world = a->get_world_ps_items(true, true);
    ASSERT_EQ(world.size(), 1u);
    EXPECT_EQ(world[0].position, (vec3{1.0, 5.0, 0.0}));
    a->clear_children();
}

TEST(fade_value, progress_and_value)
{
    fade_value f(0.0);
    EXPECT_EQ(f.progress(123), 1.0); // no duration, no delay
    f.set(1.0, 2.0, 0.0, 1000);
    EXPECT_DOUBLE_EQ(f.value(2000), 0.5);
    EXPECT_EQ(f.value(3000), 1.0);
    // The same target again does not restart the fade.
    f.set(1.0, 4.0, 0.0, 2000);
    EXPECT_EQ(f.start_ms, 1000);
    EXPECT_DOUBLE_EQ(f.value(2000), 0.25);
    f.set(0.3, 0.0, 0.0, 5000);
    EXPECT_EQ(f.value(5000), 0.3);
    EXPECT_EQ(f.from, 0.3);
    // A delay without duration is a step at the end of the delay, never NaN.
    f.set(0.9, 0.0, 1.0, 10000);
    for (std::int64_t t : {9000, 10000, 10500, 10999}) {
        EXPECT_EQ(f.value(t), 0.3) << t;
        EXPECT_EQ(f.progress(t), 0.0) << t;
    }
    EXPECT_EQ(f.value(11000), 0.9);
    // A delayed fade starts from the value it had.
    f.set(0.1, 1.0, 0.5, 20000);
    EXPECT_EQ(f.value(20400), 0.9);
    EXPECT_DOUBLE_EQ(f.value(21000), 0.5);
}

TEST(primitive_state_keys, ids_copies_and_lookups)
{
    kesa::sg::primitive_state_keys set;
    EXPECT_EQ(set.add_key(""), 1);
    EXPECT_EQ(set.get_key(0)->name_, "Preset 1");
    set.get_key(0)->translate_ = vec3{1.0, 2.0, 3.0};
    set.add_key("");
    set.keys_[1]->id_ = 3;
    set.current_id_ = 3;
    EXPECT_EQ(set.add_key(""), 2); // ids {1, 3}: the first free is 2
    EXPECT_EQ(set.get_current_key()->name_, "Preset 2");
    EXPECT_EQ(set.get_current_key()->translate_, (vec3{1.0, 2.0, 3.0})); // a copy of key 3
    EXPECT_EQ(set.get_current_index(), 2);
    EXPECT_EQ(set.get_key(3), nullptr);
    EXPECT_EQ(set.get_key(-1), nullptr);
    set.keys_[0]->id_ = 2; // duplicate ids: the last match wins
    EXPECT_EQ(set.find_key(2), set.keys_[2].get());
    EXPECT_EQ(set.get_current_index(), 0); // the first match
    set.clear();
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(set.current_id_, 2);
}

} // namespace
