// Scene-renderer logic that needs no GL: which projectors keep a depth map,
// the curve's path frame by arc length, the half-edge triangle cursor and
// where a null's label goes.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

#include <cmath>
#include <memory>

#include "kesa/sg/curve_primitive.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/null_primitive.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/render/primitive_render.h"
#include "kesa/sg/render/projection_study.h"
#include "kesa/sg/render/soft_silhouette.h"
#include "kesa/sg/render/study_subpasses.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_renderer.h"

namespace sg = kesa::sg;
using sg::vec3;

namespace {

std::shared_ptr<sg::projector> make_projector(std::int32_t id, std::int32_t type, double opacity)
{
    auto p = std::make_shared<sg::projector>("Projector");
    p->set_projector_type(type);
    p->set_id(id);
    p->set_opacity(opacity, false);
    return p;
}

} // namespace

TEST(depth_maps, kept_only_for_visible_requested_projectors_and_shading_moving_lights)
{
    sg::sg_renderer r;
    auto shown = make_projector(1, sg::projector_type, 1.0);
    auto hidden = make_projector(2, sg::projector_type, 0.0);
    auto unrequested = make_projector(3, sg::projector_type, 1.0);
    auto light = make_projector(4, sg::moving_light_type, 1.0);
    auto camera = make_projector(5, sg::camera_type, 1.0);
    for (std::int32_t id : {1, 2, 3, 4, 5, 9})
        r.depth_maps_.emplace(id, sg::depth_map_record{});
    for (std::int32_t id : {1, 2, 4, 5})
        r.request_depth_map(id, true);
    std::vector<sg::primitive*> list{shown.get(), hidden.get(), unrequested.get(), light.get(), camera.get(), nullptr};

    r.check_active_depth_maps(list);
    EXPECT_EQ(r.active_depth_maps().size(), 1u);
    EXPECT_EQ(r.depth_maps_.size(), 1u);
    EXPECT_EQ(r.depth_maps_.count(1), 1u);

    light->enable_shading_ = true;
    r.depth_maps_.emplace(4, sg::depth_map_record{});
    r.check_active_depth_maps(list);
    EXPECT_EQ(r.depth_maps_.count(4), 1u);
    r.request_depth_map(4, false);
    r.check_active_depth_maps(list);
    EXPECT_EQ(r.depth_maps_.count(4), 0u);
}

TEST(projector_body, follows_the_view_pose_and_stands_on_its_side_in_portrait_mode)
{
    auto p = make_projector(1, sg::projector_type, 1.0);
    p->set_translation_abs(vec3{1, 2, 3}, false);
    p->set_rotation_abs(vec3{10, 30, 0}, false);
    const sg::affine3x4 world = p->get_world_matrix(true);
    sg::affine3x4 body = p->get_body_matrix();
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_DOUBLE_EQ(body(r, c), world(r, c)) << r << c;
    }
    p->get_current_view_control()->portrait_mode_ = true;
    body = p->get_body_matrix();
    for (std::size_t r = 0; r < 3; ++r) {
        // The body's x axis lies along the view's y, its y along -x.
        EXPECT_DOUBLE_EQ(body(r, 0), world(r, 1)) << r;
        EXPECT_DOUBLE_EQ(body(r, 1), -world(r, 0)) << r;
        EXPECT_DOUBLE_EQ(body(r, 2), world(r, 2)) << r;
        EXPECT_DOUBLE_EQ(body(r, 3), world(r, 3)) << r;
    }
}

namespace {

std::shared_ptr<sg::null_primitive> point_at(const vec3& p)
{
    auto n = std::make_shared<sg::null_primitive>("Null");
    n->set_translation_abs(p, false);
    return n;
}

void expect_vec(const vec3& a, const vec3& b, double tolerance = 1e-9)
{
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << i;
}

vec3 column(const sg::matrix3& m, std::size_t c) { return vec3{m(0, c), m(1, c), m(2, c)}; }

} // namespace

TEST(curve_path, walks_by_arc_length_with_its_frame_and_axis_modes)
{
    sg::curve_primitive curve("Curve");
    vec3 p;
    sg::matrix3 f;
    std::int32_t segment = -1;
    curve.path_frame(0.5, p, f, segment);
    expect_vec(p, vec3{0, 0, 0});
    curve.add_child(point_at(vec3{2, 0, 0}));
    curve.path_frame(0.5, p, f, segment);
    expect_vec(p, vec3{2, 0, 0});

    // Two straight segments of lengths 1 and 3: a quarter of the path is the
    // middle point.
    curve.add_child(point_at(vec3{3, 0, 0}));
    curve.add_child(point_at(vec3{3, 3, 0}));
    curve.path_frame(0.0, p, f, segment);
    expect_vec(p, vec3{2, 0, 0});
    EXPECT_EQ(segment, 0);
    expect_vec(column(f, 0), vec3{1, 0, 0}, 1e-6);
    expect_vec(column(f, 1), vec3{0, 1, 0}, 1e-6);
    expect_vec(column(f, 2), vec3{0, 0, 1}, 1e-6);
    curve.path_frame(0.25, p, f, segment);
    expect_vec(p, vec3{3, 0, 0}, 1e-6);
    curve.path_frame(0.625, p, f, segment);
    EXPECT_EQ(segment, 1);
    expect_vec(p, vec3{3, 1.5, 0}, 1e-6);
    // The tangent runs along y: the side vector is z.
    expect_vec(column(f, 0), vec3{0, 1, 0}, 1e-6);
    expect_vec(column(f, 2), vec3{0, 0, 1}, 1e-6);

    curve.da_ = 3;
    sg::matrix3 turned;
    curve.path_frame(0.625, p, turned, segment);
    expect_vec(column(turned, 0), vec3{0, -1, 0}, 1e-6);
    expect_vec(column(turned, 1), vec3{-column(f, 1)[0], -column(f, 1)[1], -column(f, 1)[2]}, 1e-6);
    expect_vec(column(turned, 2), column(f, 2), 1e-6);
}

TEST(curve_path, handles_bend_the_segment)
{
    sg::curve_primitive curve("Curve");
    auto a = point_at(vec3{0, 0, 0});
    auto b = point_at(vec3{2, 0, 0});
    // Handles of a (in, out) and of b (in, out), relative to their point.
    a->add_child(point_at(vec3{0, 0, 0}));
    a->add_child(point_at(vec3{0, 1, 0}));
    b->add_child(point_at(vec3{0, 1, 0}));
    b->add_child(point_at(vec3{0, 0, 0}));
    curve.add_child(a);
    curve.add_child(b);
    vec3 p;
    sg::matrix3 f;
    std::int32_t segment = -1;
    // By symmetry the middle of the path is the Bézier's middle: 0.75 high.
    curve.path_frame(0.5, p, f, segment);
    expect_vec(p, vec3{1, 0.75, 0}, 1e-3);
    expect_vec(column(f, 0), vec3{1, 0, 0}, 2e-2);
}

TEST(halfedge_triangle_cursor, walks_a_triangle_and_reports_minus_one_outside)
{
    sg::model_3d mesh;
    for (const vec3& v : {vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{0, 1, 0}})
        mesh.add_vertex(v);
    ASSERT_EQ(mesh.add_triangle(0, 1, 2), 0);
    const std::int32_t h = mesh.face_halfedge(0);
    const sg::halfedge_triangle_cursor c(mesh, h);
    EXPECT_EQ(c.current(), h);
    EXPECT_EQ(c.start(), h);
    EXPECT_EQ(c.next(), mesh.next(h));
    EXPECT_EQ(c.next_next(), mesh.next(mesh.next(h)));
    for (std::int32_t bad : {-1, mesh.halfedge_count(), 1000}) {
        const sg::halfedge_triangle_cursor outside(mesh, bad);
        EXPECT_EQ(outside.current(), -1);
        EXPECT_EQ(outside.next(), -1);
        EXPECT_EQ(outside.next_next(), -1);
    }

    sg::soft_silhouette_data data;
    sg::build_soft_silhouette_buffers(mesh, data);
    EXPECT_EQ(data.vertices.size(), 18u);
    ASSERT_EQ(data.indices.size(), 6u);
    // Every edge is a boundary: each opposite vertex repeats its start.
    for (std::size_t i = 0; i < 6; i += 2)
        EXPECT_EQ(data.indices[i], data.indices[i + 1]);
}

TEST(null_label, placed_beside_the_projected_origin_and_left_out_without_a_position)
{
    const std::array<double, 16> identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const std::array<int, 4> viewport{0, 0, 200, 100};
    double x = 0, y = 0;
    ASSERT_TRUE(sg::render::label_position(identity, identity, viewport, x, y));
    EXPECT_DOUBLE_EQ(x, 105.0);
    EXPECT_DOUBLE_EQ(y, 100.0 - 50.0 + 20.0);

    // A perspective whose w is -z: the origin of an unmoved model-view lies
    // in the eye plane (w = 0) and has no window position.
    std::array<double, 16> perspective{};
    perspective[0] = perspective[5] = 1.0;
    perspective[10] = -1.0;
    perspective[11] = -1.0; // column-major: row 3, column 2
    perspective[14] = -0.2;
    EXPECT_FALSE(sg::render::label_position(identity, perspective, viewport, x, y));
    // Beyond the far plane: no label either.
    std::array<double, 16> far_away = identity;
    far_away[14] = 5.0;
    EXPECT_FALSE(sg::render::label_position(far_away, identity, viewport, x, y));
}

TEST(projection_study_rows, only_visible_projectors_and_moving_lights_and_at_most_500_of_them)
{
    auto projector = make_projector(1, sg::projector_type, 1.0);
    projector->blend_channel_ = 40; // past the 16 channels
    projector->projector_power_ = 30.0;
    auto light = make_projector(2, sg::moving_light_type, 0.5);
    auto hidden = make_projector(3, sg::projector_type, 0.0);
    auto camera = make_projector(4, sg::camera_type, 1.0);
    std::vector<sg::primitive*> list{projector.get(), hidden.get(), nullptr, camera.get(), light.get()};
    const std::map<std::int32_t, sg::depth_map_record> maps{{2, {0, 512}}, {9, {1, 512}}};

    auto rows = sg::render::build_study_rows(list, maps, 2, true);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].id, 1);
    EXPECT_EQ(rows[1].id, 2);
    EXPECT_EQ(rows[0].params[3], 0.0f) << "no depth map, no shadow";
    EXPECT_EQ(rows[0].params[4], 15.0f) << "blend channel clamped";
    EXPECT_EQ(rows[0].params[10], 30.0f);
    EXPECT_EQ(rows[0].params[11], 1.0f);
    EXPECT_EQ(rows[0].params[23], 0.0f);
    EXPECT_EQ(rows[1].params[3], 1.0f);
    EXPECT_EQ(rows[1].params[11], 0.5f);
    EXPECT_EQ(rows[1].params[23], 1.0f) << "moving light";
    // Slice 0 of 2 read by a study of 2 rows: (index + 0.5) / 2 = 0.25.
    EXPECT_FLOAT_EQ(rows[1].params[7], 0.0f);
    EXPECT_FLOAT_EQ(sg::render::slice_coordinate_index(1, 2, 3), 1.75f);
    EXPECT_FLOAT_EQ(sg::render::slice_coordinate_index(0, 0, 3), 0.0f);
    EXPECT_EQ(sg::render::build_study_rows(list, maps, 2, false)[1].params[3], 0.0f) << "shadows off";

    // The study program holds 500 lights: more are logged and left out.
    std::vector<std::shared_ptr<sg::projector>> many;
    std::vector<sg::primitive*> crowd;
    for (std::int32_t id = 0; id < 501; ++id) {
        many.push_back(make_projector(id, sg::projector_type, 1.0));
        crowd.push_back(many.back().get());
    }
    kesa::test::log_capture log;
    rows = sg::render::build_study_rows(crowd, {}, 0, true);
    EXPECT_EQ(rows.size(), 500u);
    EXPECT_EQ(rows.back().id, 499);
    EXPECT_EQ(log.containing("The projection study shows 500 of 501 projectors.").size(), 1u);
}

TEST(study_shading, scene_lights_are_the_labels_with_light_but_not_moving_lights_at_most_100)
{
    struct row {
        const char* label;
        bool counted;
    };
    const row rows[] = {{"Light 1", true}, {"Moving Light 2", false}, {"Spotlight", false}, {"Stage Light", true}};
    std::vector<std::unique_ptr<sg::null_primitive>> owned;
    std::vector<sg::primitive*> list{nullptr};
    for (const row& r : rows) {
        owned.push_back(std::make_unique<sg::null_primitive>("n"));
        owned.back()->set_label(r.label);
        list.push_back(owned.back().get());
    }
    owned[0]->set_translation_abs(sg::vec3{1, 2, 3}, false);
    owned[0]->set_opacity(0.0, false); // an invisible light still counts, at intensity 0
    owned[3]->ambiant_c_ = sg::vec3{0.25, 0.5, 1.0};
    const sg::render::scene_lights lights = sg::render::collect_scene_lights(list);
    ASSERT_EQ(lights.count, 2);
    EXPECT_EQ(lights.positions, (std::vector<float>{1, 2, 3, 0, 0, 0, 0, 1}));
    EXPECT_EQ(std::vector<float>(lights.colours.begin() + 3, lights.colours.end()),
              (std::vector<float>{0.25f, 0.5f, 1.0f}));

    // The shading program holds 100 lights; the rest are left out.
    std::vector<sg::primitive*> many(101, owned[0].get());
    EXPECT_EQ(sg::render::collect_scene_lights(many).count, sg::render::max_scene_lights);
}

TEST(study_beams, reach_the_500_lux_distance_and_only_for_perspective_views_that_hold)
{
    sg::projector light("Projector");
    light.projection_color_ = {1.0, 0.5, 0.25, 1.0};
    light.projector_power_ = 20.0;
    sg::view_control& view = *light.get_current_view_control();
    std::vector<float> v;
    ASSERT_TRUE(sg::render::beam_vertices(light, v));
    ASSERT_EQ(v.size(), 120u);
    const double aspect = view.view_aspect_ratio_ > 0.0 ? view.view_aspect_ratio_ : 1.0;
    const double reach = 0.5 * std::sqrt(20000.0 / (aspect * 500.0)) / std::tan(view.view_fovy_ * M_PI / 360.0);
    const sg::vec3 eye = kesa::math::transform_point(light.get_world_matrix(true), sg::vec3{0, 0, 0});
    for (int t = 0; t < 4; ++t) {
        const float* apex = &v[static_cast<std::size_t>(t * 30)];
        // Colour, then the normal along the axis, then the position.
        EXPECT_EQ(std::vector<float>(apex, apex + 4), (std::vector<float>{1.0f, 0.5f, 0.25f, 1.0f}));
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(apex[7 + k], eye[static_cast<std::size_t>(k)], 1e-5);
        for (int corner = 1; corner <= 2; ++corner) {
            const float* c = apex + corner * 10;
            double along = 0.0;
            for (int k = 0; k < 3; ++k)
                along += (c[7 + k] - apex[7 + k]) * c[4 + k];
            EXPECT_NEAR(along, reach, 1e-4) << "triangle " << t << " corner " << corner;
        }
    }

    struct row {
        const char* what;
        int projection_mode;
        double fovy;
    };
    const row none[] = {{"orthographic", 1, 53.0}, {"no angle", 0, 0.0}, {"half a turn", 0, 180.0}};
    for (const row& r : none) {
        sg::projector other("Projector");
        other.get_current_view_control()->projection_mode_ = r.projection_mode;
        other.get_current_view_control()->view_fovy_ = r.fovy;
        EXPECT_FALSE(sg::render::beam_vertices(other, v)) << r.what;
        EXPECT_TRUE(v.empty()) << r.what;
    }
    // Active calibration points without a calibration that holds: no beam
    // for a projector; a moving light keeps its beam, its alpha within its
    // opacity.
    std::vector<sg::vec3> points(4, sg::vec3{0, 0, 0});
    const auto unsettle = [&](sg::view_control& of) {
        of.calib_interface_.set_points(points, std::vector<sg::vec2>(4, sg::vec2{0, 0}), std::vector<bool>(4, true),
                                       false, false);
    };
    unsettle(view);
    EXPECT_FALSE(sg::render::beam_vertices(light, v));
    auto moving = sg::scene_graph::create_primitive(sg::moving_light_type, "Moving Light");
    ASSERT_TRUE(moving);
    auto& moving_light = dynamic_cast<sg::virtual_camera&>(*moving);
    unsettle(*moving_light.get_current_view_control());
    moving->set_opacity(0.5, false);
    ASSERT_TRUE(sg::render::beam_vertices(moving_light, v));
    ASSERT_EQ(v.size(), 120u);
    EXPECT_GE(v[3], 0.0f);
    EXPECT_LE(v[3], 0.5f);
}
