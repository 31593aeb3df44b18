// The primitive kinds: objects (texture through the hierarchy, shadow
// casting, copies of their caches), the small kinds, virtual cameras whose
// transform is their view, projectors seen through their state keys, and
// the factory that creates and clones every type id.
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <memory>

#include "kesa/calibration/priors.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/curve_primitive.h"
#include "kesa/sg/euler_angles.h"
#include "kesa/sg/measurement_primitive.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/scene_kinds.h"
#include "kesa/sg/volumetric_model.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::sg;

void expect_near(const affine3x4& a, const affine3x4& b, double tolerance)
{
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(a(r, c), b(r, c), tolerance) << r << "," << c;
}

TEST(object, texture_comes_from_the_first_ancestor_outside_hierarchy_mode_2)
{
    auto plain = std::make_shared<object>("a");
    auto middle = std::make_shared<object>("b");
    auto leaf = std::make_shared<object>("c");
    plain->add_child(middle);
    middle->add_child(leaf);
    middle->hierarchy_mode_ = 2;
    leaf->hierarchy_mode_ = 2;
    EXPECT_EQ(leaf->get_texture(), plain->get_texture());
    EXPECT_EQ(middle->get_texture(), plain->get_texture());
    EXPECT_NE(plain->get_texture(), nullptr);
    object orphan("d");
    orphan.hierarchy_mode_ = 2;
    EXPECT_EQ(orphan.get_texture(), &orphan.texture_);
    EXPECT_TRUE(plain->is_type_of(0));
    EXPECT_FALSE(plain->is_type_of(1));
}

TEST(object, casts_shadow_by_blend_display_and_hierarchy_mode)
{
    struct row {
        int blend_mode, display_mode, hierarchy_mode;
        bool flag, expected;
    };
    for (const row& r : {row{0, 0, 0, true, true}, row{1, 0, 0, true, true}, row{4, 0, 0, true, true},
                         row{2, 0, 0, true, false}, row{3, 0, 0, true, false}, row{0, 1, 0, true, false},
                         row{0, 0, 2, true, false}, row{0, 0, 0, false, false}}) {
        object o("m");
        o.blend_mode_ = r.blend_mode;
        o.display_mode_ = r.display_mode;
        o.hierarchy_mode_ = r.hierarchy_mode;
        o.casts_shadow_ = r.flag;
        EXPECT_EQ(o.casts_shadow(), r.expected) << r.blend_mode << " " << r.display_mode << " " << r.hierarchy_mode;
    }
    object blocker("m");
    blocker.blend_mode_ = 3;
    EXPECT_TRUE(blocker.is_blocker());
}

TEST(object, copy_clones_the_callable_and_leaves_the_owned_caches_empty)
{
    object o("m");
    int calls = 0;
    o.callback_ = [&calls] { ++calls; };
    o.render_caches_.first_buffer = std::make_unique<std::vector<std::uint8_t>>(64);
    o.render_caches_.second_buffer = std::make_unique<std::vector<std::uint8_t>>(8);
    o.render_caches_.records.resize(3);
    o.render_caches_.points = {vec3{1.0, 2.0, 3.0}};
    o.shader_program_.name = "shader";
    o.swap_zy_ = true;
    object copy(o);
    EXPECT_EQ(copy.render_caches_.first_buffer, nullptr);
    EXPECT_EQ(copy.render_caches_.second_buffer, nullptr);
    EXPECT_EQ(copy.render_caches_.records.size(), 3u);
    EXPECT_EQ(copy.render_caches_.points.size(), 1u);
    EXPECT_EQ(copy.shader_program_.name, "shader");
    EXPECT_EQ(copy.shader_program_.program, nullptr);
    EXPECT_TRUE(copy.swaps_zy());
    copy.callback_();
    EXPECT_EQ(calls, 1);
    static_assert(sizeof(object_render_caches::record) == 56);
}

TEST(object, destruction_releases_the_display_list_its_mesh_holds_for_it)
{
    auto mesh = std::make_shared<model_3d>();
    mesh->name_ = mesh->display_name_ = "object_release_test_mesh";
    model_library::instance().add_model(mesh);
    {
        object o("object_release_test_mesh");
        o.set_id(5);
        // Lists compiled for this object and another one; no GL context on
        // this thread, so the release is queued for the next drawing.
        mesh->object_lists_ = {{5, 0}, {6, 0}};
    }
    EXPECT_EQ(mesh->object_lists_.count(5), 0u);
    EXPECT_EQ(mesh->object_lists_.count(6), 1u);
    model_library::instance().remove_model("object_release_test_mesh");
    object missing("no such mesh"); // a missing mesh only skips the clean-up
}

TEST(small_kinds, types_defaults_and_measurements)
{
    null_primitive n("n");
    curve_primitive c("c");
    volumetric_model v("v");
    measurement_primitive m("m");
    EXPECT_TRUE(n.is_type_of(7));
    EXPECT_FALSE(c.is_type_of(7));
    for (const primitive* p : std::initializer_list<const primitive*>{&n, &c, &v, &m}) {
        EXPECT_FALSE(p->is_type_of(1));
        EXPECT_FALSE(p->casts_shadow());
        EXPECT_TRUE(p->is_type_of(p->type()));
    }
    EXPECT_EQ(n.lt_id_, -1);
    for (const measure_point& p : m.positions_) {
        EXPECT_EQ(p.linked_id, -1);
        EXPECT_EQ(p.position, (vec3{0.0, 0.0, 0.0}));
    }

    m.positions_[0].position = vec3{1.0, 0.0, 0.0};
    m.positions_[1].position = vec3{0.0, 2.0, 0.0};
    m.positions_[2].position = vec3{0.0, 0.0, 3.0};
    EXPECT_EQ(m.get_frozen_vertices(false).size(), 2u);
    m.line_broken_ = true;
    const auto local = m.get_frozen_vertices(false);
    ASSERT_EQ(local.size(), 3u);
    EXPECT_EQ(local[2], (vec3{0.0, 0.0, 3.0}));
    m.set_translation_abs(vec3{10.0, 0.0, 0.0}, false);
    m.transformation_freeze_(1, 3) = 5.0;
    const auto world = m.get_world_vertices();
    const auto frozen = m.get_frozen_vertices(true);
    ASSERT_EQ(world.size(), 3u);
    EXPECT_EQ(world[1], (vec3{10.0, 7.0, 0.0}));
    EXPECT_EQ(frozen[1], (vec3{0.0, 7.0, 0.0}));
}

TEST(small_kinds, distance_text_follows_the_unit_system)
{
    const vec3 a{0.0, 0.0, 0.0}, b{1.0, 0.0, 0.0};
    set_unit_system(0);
    EXPECT_EQ(measurement_primitive::distance_text(a, b), "1 m");
    set_unit_system(1);
    EXPECT_EQ(measurement_primitive::distance_text(a, b), "3.2808 ft");
    set_unit_system(2);
    EXPECT_EQ(measurement_primitive::distance_text(a, vec3{1.0 / 3.0, 0.0, 0.0}), "0.333333");
    set_unit_system(0);
}

TEST(virtual_camera, its_transform_is_its_view)
{
    virtual_camera cam("Virtual Camera");
    EXPECT_EQ(cam.get_translation_abs(), (vec3{0.0, 0.0, 2.0}));
    EXPECT_DOUBLE_EQ(cam.get_silhouette_opacity(), 0.1);
    EXPECT_FALSE(cam.casts_shadow());

    cam.set_rotation_abs(vec3{30.0, -20.0, 370.0}, false);
    cam.set_translation_abs(vec3{1.0, 2.0, 3.0}, false);
    affine3x4 expected;
    const matrix3 r = euler_xyz_rotation(vec3{30.0, -20.0, 10.0});
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j)
            expected(i, j) = r(i, j);
        expected(i, 3) = static_cast<double>(i + 1);
    }
    expect_near(cam.get_local_matrix(false), expected, 1e-12);
    EXPECT_EQ(cam.get_current_view_control()->get_eye(), (vec3{1.0, 2.0, 3.0}));

    // A full local matrix comes back through the view; pan and tilt are
    // cleared first.
    cam.get_current_view_control()->pan_ = 0.5;
    cam.set_scale_abs(vec3{2.0, 2.0, 2.0}, false);
    const affine3x4 m = cam.get_local_matrix(false);
    cam.get_current_view_control()->tilt_ = 0.3;
    cam.set_local_matrix(m, false);
    EXPECT_EQ(cam.get_current_view_control()->tilt_, 0.0);
    affine3x4 translation_only;
    translation_only(0, 3) = 4.0;
    cam.get_current_view_control()->pan_ = 0.2;
    cam.set_local_matrix(translation_only, false);
    EXPECT_EQ(cam.get_current_view_control()->pan_, 0.0);
    EXPECT_EQ(cam.get_current_view_control()->tilt_, 0.0);
    expect_near(cam.get_local_matrix(false), translation_only, 1e-12);

    // The transform from the view's frame; the view is not changed.
    virtual_camera synced("Virtual Camera");
    synced.get_current_view_control()->set_rotation(vec3{0.0, 45.0, 0.0});
    synced.get_current_view_control()->frame_(0, 3) = -1.0;
    synced.sync_transform_from_view();
    EXPECT_NEAR(synced.get_rotation_abs()[1], 45.0, 1e-9);
    EXPECT_EQ(synced.get_translation_abs(), (vec3{-1.0, 0.0, 2.0}));

    synced.reset_transformation();
    EXPECT_EQ(synced.get_translation_abs(), (vec3{0.0, 0.0, 2.0}));
    EXPECT_EQ(synced.get_current_view_control()->frame_, view_control().frame_);
}

TEST(virtual_camera, extrinsics_priors_from_the_calibration_priors)
{
    virtual_camera cam("Virtual Camera");
    cam.set_translation_abs(vec3{1.0, 2.0, 3.0}, false);
    cam.set_rotation_abs(vec3{0.0, 90.0, 0.0}, false);
    auto& c = cam.get_current_view_control()->calib_interface_;
    c.priors_position_ = vec3{4.0, 4.0, 4.0};
    c.priors_position_deviation_ = 0.5;
    c.priors_orientation_deviation_ = 2.0;

    kesa::calibration::extrinsics_prior record;
    record.position.variance = 7.0;
    cam.get_extrinsics_priors(record); // not in use: the defaults
    EXPECT_TRUE(record.position.is_absent());

    c.priors_use_transformation_ = true;
    c.priors_transformation_selection_ = 1;
    cam.get_extrinsics_priors(record);
    EXPECT_EQ(record.position.mean, (kesa::math::vector<3, double>{3.0, 2.0, 1.0}));
    EXPECT_DOUBLE_EQ(record.position.variance, 0.25);
    EXPECT_TRUE(record.rotation.is_absent());

    c.priors_transformation_selection_ = 3;
    cam.get_extrinsics_priors(record);
    // R = P · W^-1 with P the identity rotation: W's rotation transposed.
    const affine3x4 w = cam.get_world_matrix(true);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j)
            EXPECT_NEAR(record.rotation.mean(i, j), w(j, i), 1e-12);
    EXPECT_DOUBLE_EQ(record.rotation.variance, 4.0);
    EXPECT_TRUE(record.translation.is_absent());
}

TEST(projector, view_and_visibility_come_from_the_current_key)
{
    projector p("Projector");
    EXPECT_TRUE(p.is_type_of(4));
    EXPECT_TRUE(p.is_type_of(1));
    EXPECT_FALSE(p.is_type_of(5));
    projector_animation_key* key = get_current_projector_key(p);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(p.get_current_view_control(), key->get_current_view_control());
    p.set_translation_abs(vec3{0.0, 1.0, 5.0}, false);
    EXPECT_EQ(key->get_current_view_control()->get_eye(), (vec3{0.0, 1.0, 5.0}));

    object target("m");
    target.set_id(12);
    EXPECT_FALSE(p.shows_primitive(&target, true));
    key->get_current_view_control()->add_visible_primitive(12);
    EXPECT_TRUE(p.shows_primitive(&target, true));
    EXPECT_FALSE(p.shows_primitive(nullptr, true));
    key->get_current_view_control()->fix_data_.vis[0].blocker = true;
    EXPECT_FALSE(p.shows_primitive(&target, false));
    EXPECT_TRUE(p.shows_primitive(&target, true));
    // A fixture preset, when current, holds the list.
    key->fix_data_list_.emplace_back();
    key->cur_fd_ = 0;
    EXPECT_FALSE(p.shows_primitive(&target, true));

    // A plain virtual camera has no projector key: it shows nothing.
    virtual_camera cam("Virtual Camera");
    cam.get_current_view_control()->add_visible_primitive(12);
    EXPECT_FALSE(cam.shows_primitive(&target, true));

    kesa::test::log_capture log;
    p.set_projector_type(7);
    EXPECT_EQ(p.type(), 4);
    EXPECT_EQ(log.containing("t == projector_type").size(), 1u);
}

class factory : public ::testing::Test {
protected:
    kesa::test::log_capture log;
};

TEST_F(factory, creates_every_type_id)
{
    struct row {
        std::uint32_t type;
        std::int32_t expected_type;
        std::vector<int> also;
    };
    for (const row& r : {row{0, 0, {}}, row{1, 1, {}}, row{2, 2, {}}, row{3, 3, {}}, row{4, 4, {1}}, row{5, 5, {1}},
                         row{6, 6, {}}, row{7, 7, {}}, row{9, 9, {}}, row{10, 10, {1}}, row{11, 11, {}},
                         row{12, 12, {}}, row{13, 13, {4, 1}}, row{14, 14, {0}}, row{15, 1, {}}}) {
        auto p = scene_graph::create_primitive(r.type, "model");
        ASSERT_NE(p, nullptr) << r.type;
        EXPECT_EQ(p->type(), r.expected_type) << r.type;
        EXPECT_EQ(p->get_id(), -1);
        EXPECT_EQ(p->get_parent(), nullptr);
        for (int t : r.also)
            EXPECT_TRUE(p->is_type_of(t)) << r.type << " as " << t;
    }
    EXPECT_TRUE(log.records().empty());
    for (std::uint32_t rejected : {8u, 16u, 0xffffffffu}) {
        log.clear();
        EXPECT_EQ(scene_graph::create_primitive(rejected, "model"), nullptr);
        const auto records = log.containing("scene_graph::create_primitive : could not create primitive");
        ASSERT_EQ(records.size(), 1u) << rejected;
        EXPECT_EQ(records[0].level, kesa::log_level_error);
        EXPECT_EQ(records[0].module, "global.scene_graph");
    }
}

TEST_F(factory, cameras_moving_lights_and_sensors_get_their_settings)
{
    auto camera = std::dynamic_pointer_cast<projector>(scene_graph::create_primitive(5, "whatever"));
    ASSERT_TRUE(camera);
    EXPECT_EQ(camera->model_name_, "Camera");
    EXPECT_EQ(camera->label_, "Camera");
    EXPECT_FALSE(camera->is_type_of(4));
    EXPECT_DOUBLE_EQ(camera->get_current_view_control()->view_fovy_, 46.0);
    EXPECT_EQ(camera->projector_resolution_, (std::array<std::int32_t, 2>{1280, 1024}));
    EXPECT_DOUBLE_EQ(camera->get_current_view_control()->view_aspect_ratio_, 1.25);
    EXPECT_EQ(camera->projection_color_, (std::array<double, 4>{0.2, 0.2, 1.0, 1.0}));
    EXPECT_EQ(camera->texture_projection_mix_, 0.0);
    EXPECT_DOUBLE_EQ(camera->get_silhouette_opacity(), 0.3);
    EXPECT_EQ(camera->device_model_.model_file_name, "projector.obj");

    // The catalogue's "Empty" entry of the type, when it has one.
    set_device_model_finder([](std::int32_t type, const std::string& name) -> std::optional<device_model> {
        if (type == 10 && name == "Empty")
            return device_model{10, "Empty", "empty_light.obj"};
        return std::nullopt;
    });
    auto light = std::dynamic_pointer_cast<projector>(scene_graph::create_primitive(10, "x"));
    set_device_model_finder(nullptr);
    ASSERT_TRUE(light);
    EXPECT_EQ(light->model_name_, "Moving Light");
    EXPECT_EQ(light->device_model_.model_file_name, "empty_light.obj");
    EXPECT_DOUBLE_EQ(light->get_current_view_control()->view_fovy_, 5.0);
    EXPECT_EQ(light->texture_projection_mix_, 0.8);

    auto sensor = std::dynamic_pointer_cast<depth_sensor_primitive>(scene_graph::create_primitive(13, "s"));
    ASSERT_TRUE(sensor);
    EXPECT_EQ(sensor->tmi_, 100);
    EXPECT_EQ(sensor->projection_color_, (std::array<double, 4>{0.0, 1.0, 1.0, 1.0}));
    auto vp = std::dynamic_pointer_cast<virtual_camera>(scene_graph::create_primitive(15, "v"));
    EXPECT_EQ(vp->projection_color_, (std::array<double, 4>{1.0, 1.0, 0.2, 1.0}));
}

TEST_F(factory, by_type_name)
{
    EXPECT_EQ(scene_graph::create_primitive_by_type_name("Projector")->model_name_, "Projector");
    auto lower = scene_graph::create_primitive_by_type_name("projector");
    EXPECT_EQ(lower->type(), 0);
    EXPECT_EQ(lower->model_name_, "projector");
    EXPECT_EQ(scene_graph::create_primitive_by_type_name("Automation")->type(), 9);
    EXPECT_EQ(scene_graph::create_primitive_by_type_name("Depth Sensor Mesher")->type(), 14);
    EXPECT_EQ(scene_graph::create_primitive_by_type_name("mesh.obj")->type(), 0);
}

TEST_F(factory, clones_without_children_or_id_and_refuses_automation_and_dravel)
{
    auto mesher = std::dynamic_pointer_cast<depth_sensor_mesher>(scene_graph::create_primitive(14, "m"));
    mesher->maxtl_ = 7.0;
    mesher->urm_ = false;
    mesher->umci_ = 6;
    mesher->mesh_->add_vertex(vec3{1.0, 1.0, 1.0});
    mesher->set_id(4);
    mesher->add_child(std::make_shared<null_primitive>("child"));
    auto copy = std::dynamic_pointer_cast<depth_sensor_mesher>(scene_graph::clone_primitive(mesher.get()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->maxtl_, 7.0);
    EXPECT_FALSE(copy->urm_);
    EXPECT_EQ(copy->umci_, 6);
    EXPECT_EQ(copy->mesh_->vertex_count(), 0);
    EXPECT_NE(copy->mesh_, mesher->mesh_);
    EXPECT_EQ(copy->get_id(), -1);
    EXPECT_EQ(copy->child_count(), 0u);

    for (std::uint32_t type : {0u, 1u, 2u, 4u, 5u, 6u, 7u, 10u, 11u, 12u, 13u, 15u}) {
        auto source = scene_graph::create_primitive(type, "m");
        auto clone = scene_graph::clone_primitive(source.get());
        ASSERT_TRUE(clone) << type;
        EXPECT_EQ(clone->type(), source->type());
        EXPECT_EQ(typeid(*clone), typeid(*source));
    }
    EXPECT_EQ(scene_graph::clone_primitive(nullptr), nullptr);
    EXPECT_TRUE(log.records().empty());

    auto automation = scene_graph::create_primitive(9, "Automation");
    EXPECT_EQ(scene_graph::clone_primitive(automation.get()), nullptr);
    auto refused = log.containing("You can only have one instance of an Automation object!");
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].level, kesa::log_level_warning);
    EXPECT_EQ(refused[0].module, "global"); // no channel of its own

    auto dravel = scene_graph::create_primitive(3, "d");
    EXPECT_EQ(scene_graph::clone_primitive(dravel.get()), nullptr);
    auto dravel_refused = log.containing("scene_graph::create_primitive : could not create primitive");
    ASSERT_EQ(dravel_refused.size(), 1u);
    EXPECT_EQ(dravel_refused[0].level, kesa::log_level_warning);
    EXPECT_EQ(dravel_refused[0].module, "global.scen_graph");
}

} // namespace
