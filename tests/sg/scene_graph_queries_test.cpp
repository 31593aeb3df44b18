// The scene queries that reach into the kinds: object quads, splitting
// objects, the per-frame post update, a preset's projector view and the
// projectors and LED processors that target a primitive.
#include <gtest/gtest.h>

#include <memory>

#include "kesa/sg/animation_keys.h"
#include "kesa/sg/led_processor.h"
#include "kesa/sg/object.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"

namespace {

using namespace kesa::sg;

template <class Kind>
std::shared_ptr<Kind> add(scene_graph& sg, std::uint32_t type, const std::string& name = "m")
{
    auto p = std::dynamic_pointer_cast<Kind>(scene_graph::create_primitive(type, name));
    EXPECT_TRUE(p);
    EXPECT_TRUE(sg.assign_primitive_id(*p));
    sg.root().add_child(p);
    return p;
}

TEST(scene_graph_queries, object_quad_and_splitting_objects)
{
    scene_graph sg;
    auto a = add<object>(sg, 0, "a");
    auto b = add<object>(sg, 0, "b");
    auto cam = add<projector>(sg, 4);
    a->coverage_box_.vertices()[2] = kesa::quad2d::point{0.5, 0.75};
    a->coverage_box_.set_is_set(1);
    b->splitting_ = true;

    const kesa::quad2d quad = sg.get_object_quad(a->get_id());
    EXPECT_EQ(quad.vertices()[2], (kesa::quad2d::point{0.5, 0.75}));
    EXPECT_EQ(quad.is_set(), 1);
    for (std::int32_t id : {cam->get_id(), -1, 99}) {
        const kesa::quad2d fallback = sg.get_object_quad(id);
        EXPECT_EQ(fallback.vertices(), kesa::quad2d().vertices());
        EXPECT_EQ(fallback.is_set(), 0);
    }
    EXPECT_EQ(sg.get_splitting_object_ids(), std::vector<std::int32_t>{b->get_id()});
    EXPECT_EQ(sg.get_splitting_object_names(), std::vector<std::string>{"b"});
}

TEST(scene_graph_queries, post_update_drops_callables_and_marks_display_mode_4)
{
    scene_graph sg;
    auto a = add<object>(sg, 0);
    auto b = add<object>(sg, 0);
    auto mesher = add<object>(sg, 14);
    a->callback_ = [] {};
    b->callback_ = [] {};
    b->display_mode_ = 4;
    mesher->display_mode_ = 4;
    sg.post_update();
    EXPECT_FALSE(a->callback_);
    EXPECT_FALSE(b->callback_);
    EXPECT_EQ(sg.changed_objects.size(), 2u);
    EXPECT_TRUE(sg.changed_objects.at(b->get_id()));
    EXPECT_TRUE(sg.changed_objects.at(mesher->get_id()));
}

TEST(scene_graph_queries, preset_view_control)
{
    scene_graph sg;
    auto p = add<projector>(sg, 4);
    auto* key = get_current_projector_key(*p);
    ASSERT_NE(key, nullptr);
    key->add_view_control().view_fovy_ = 12.0;
    scene_state_key preset;
    preset.id = 0;
    preset.entries = {{p->get_id(), key->id_, -1}};
    sg.animation_keys().scene_presets_ = {preset};

    view_control* v = sg.get_preset_view_control(p->get_id(), 0);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->view_fovy_, 12.0);
    key->cur_vc_ = 2;
    EXPECT_EQ(sg.get_preset_view_control(p->get_id(), 0), nullptr);
    key->cur_vc_ = -1;
    EXPECT_EQ(sg.get_preset_view_control(p->get_id(), 0), nullptr);
    EXPECT_EQ(sg.get_preset_view_control(p->get_id(), 1), nullptr);
    EXPECT_EQ(sg.get_preset_view_control(-1, 0), nullptr);
}

TEST(scene_graph_queries, primitives_targeting)
{
    scene_graph sg;
    auto target = add<object>(sg, 0);
    auto other = add<object>(sg, 0);
    auto showing = add<projector>(sg, 4);
    auto blocked = add<projector>(sg, 4);
    auto blind = add<projector>(sg, 4);
    auto camera = add<projector>(sg, 5); // a camera does not answer as a projector
    auto leds = add<led_processor>(sg, 6);
    auto plain_camera = add<virtual_camera>(sg, 1);
    get_current_projector_key(*showing)->get_current_view_control()->add_visible_primitive(target->get_id());
    auto* blocker_view = get_current_projector_key(*blocked)->get_current_view_control();
    blocker_view->add_visible_primitive(target->get_id());
    blocker_view->fix_data_.vis[0].blocker = true;
    get_current_projector_key(*blind)->get_current_view_control()->add_visible_primitive(other->get_id());
    plain_camera->get_current_view_control()->add_visible_primitive(target->get_id());
    get_current_projector_key(*camera)->get_current_view_control()->add_visible_primitive(target->get_id());
    auto* led_key = dynamic_cast<led_processor_animation_key*>(leds->state_keys_.get_current_key());
    ASSERT_NE(led_key, nullptr);
    led_key->screens_ = {{target->get_id()}, {other->get_id()}, {target->get_id()}};

    const auto found = sg.get_primitives_targeting(target.get());
    EXPECT_EQ(found, (std::vector<primitive*>{showing.get(), blocked.get(), leds.get(), leds.get()}));
    EXPECT_TRUE(sg.get_primitives_targeting(nullptr).empty());
    EXPECT_EQ(sg.get_primitives_targeting(other.get()), (std::vector<primitive*>{blind.get(), leds.get()}));
}

} // namespace
