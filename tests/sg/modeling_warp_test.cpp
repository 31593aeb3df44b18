// The modeling operations (Duplicate, Merge and Partition Mesh) on a real
// scene, the warp's matching passes and a whole warp run on spheres, and
// the editor's calibration display, state element and snapshot undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <sstream>

#include "kesa/gl/texture.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/modeling_panel.h"
#include "kesa/sg/nearest_geometry_warp.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/structured_light/auto_calibration.h"
#include "kesa/undo_manager.h"

namespace {

using namespace kesa::sg;

// A closed UV sphere appended to `m`: two poles and rings of `slices`.
void add_sphere(model_3d& m, const vec3& centre, double radius, int slices, int stacks)
{
    const auto at = [&](double theta, double phi) {
        return vec3{centre[0] + radius * std::sin(theta) * std::cos(phi), centre[1] + radius * std::cos(theta),
                    centre[2] + radius * std::sin(theta) * std::sin(phi)};
    };
    const std::int32_t top = m.add_vertex(at(0.0, 0.0));
    std::vector<std::int32_t> rings;
    for (int i = 1; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const std::int32_t v = m.add_vertex(at(std::numbers::pi * i / stacks, 2 * std::numbers::pi * j / slices));
            rings.push_back(v);
        }
    const std::int32_t bottom = m.add_vertex(at(std::numbers::pi, 0.0));
    const auto ring = [&](int i, int j) { return rings[static_cast<std::size_t>(i * slices + (j % slices))]; };
    for (int j = 0; j < slices; ++j)
        ASSERT_GE(m.add_triangle(top, ring(0, j + 1), ring(0, j)), 0);
    for (int i = 0; i + 1 < stacks - 1; ++i)
        for (int j = 0; j < slices; ++j) {
            ASSERT_GE(m.add_triangle(ring(i, j), ring(i, j + 1), ring(i + 1, j + 1)), 0);
            ASSERT_GE(m.add_triangle(ring(i, j), ring(i + 1, j + 1), ring(i + 1, j)), 0);
        }
    for (int j = 0; j < slices; ++j)
        ASSERT_GE(m.add_triangle(bottom, ring(stacks - 2, j), ring(stacks - 2, j + 1)), 0);
}

std::shared_ptr<model_3d> named_mesh(const std::string& name)
{
    auto m = std::make_shared<model_3d>();
    m->name_ = m->display_name_ = name;
    return m;
}

class modeling : public ::testing::Test {
protected:
    void SetUp() override
    {
        panel.event_sink_ = [this](int type, int id, const std::string& text) {
            events.push_back({type, id});
            texts.push_back(text);
        };
        token = panel.mesh_created_.connect([this](model_3d& m) {
            created.push_back(m.name_);
            created_positions.push_back(m.positions());
        });
    }
    void TearDown() override
    {
        for (const auto& name : library_names)
            model_library::instance().remove_model(name);
    }
    primitive* add_object(const std::shared_ptr<model_3d>& mesh, const std::string& label)
    {
        mesh->update_bounds();
        model_library::instance().add_model(mesh);
        library_names.push_back(mesh->name_);
        primitive* p = sg.add_primitive(mesh->name_, nullptr);
        p->set_label(label);
        return p;
    }
    void select_only(const std::vector<primitive*>& selection)
    {
        for (primitive* p : sg.root().get_descendants())
            p->set_selected(false);
        for (primitive* p : selection)
            p->set_selected(true);
    }

    scene_graph sg;
    modeling_panel panel{sg, 1000};
    std::vector<std::pair<int, int>> events;
    std::vector<std::string> texts;
    std::vector<std::string> created;
    std::vector<std::vector<vec3>> created_positions;
    std::vector<std::string> library_names;
    std::unique_ptr<kesa::signal<model_3d&>::token> token;
};

TEST_F(modeling, partition_splits_three_spheres_into_a_group_of_three_objects)
{
    auto mesh = named_mesh("three_spheres.obj");
    const vec3 centres[3] = {{-5, 0, 0}, {0, 0, 0}, {5, 0, 0}};
    for (const vec3& c : centres)
        add_sphere(*mesh, c, 1.0, 24, 16);
    primitive* s = add_object(mesh, "S");
    panel.uv_map_type_ = 3;
    for (const char* n : {"S_0.obj", "S_1.obj", "S_2.obj"})
        library_names.push_back(n);
    select_only({s});
    panel.handle_event(1000 + 2710, true, 0); // from the network: nothing
    EXPECT_TRUE(created.empty());
    panel.handle_event(1000 + 2710, false, 0);
    ASSERT_EQ(created, (std::vector<std::string>{"S_0.obj", "S_1.obj", "S_2.obj"}));
    primitive* group = sg.root().get_children().back();
    EXPECT_TRUE(group->is_type_of(7));
    EXPECT_EQ(group->get_label(), "S");
    const auto parts = group->get_children();
    ASSERT_EQ(parts.size(), 3u);
    const std::int32_t per_sphere_vertices = 2 + 15 * 24;
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(parts[k]->get_model_name(), "S_" + std::to_string(k) + ".obj");
        EXPECT_EQ(parts[k]->get_label(), parts[k]->get_model_name());
        const auto m = model_library::instance().find_model(parts[k]->get_model_name());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->vertex_count(), per_sphere_vertices);
        EXPECT_EQ(m->face_count(), mesh->face_count() / 3);
        ASSERT_EQ(m->normals_.size(), static_cast<std::size_t>(m->vertex_count()));
        for (std::int32_t v = 0; v < m->vertex_count(); ++v) {
            const vec3& p = m->positions()[static_cast<std::size_t>(v)];
            const vec3 d{p[0] - centres[k][0], p[1] - centres[k][1], p[2] - centres[k][2]};
            EXPECT_NEAR(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]), 1.0, 1e-9);
            // The estimated normal of a sphere point is radial (either sign).
            const vec3& n = m->normals_[static_cast<std::size_t>(v)];
            EXPECT_GT(std::abs(n[0] * d[0] + n[1] * d[1] + n[2] * d[2]), 0.8);
        }
        EXPECT_FALSE(m->tex_coords_.empty());
    }
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], (std::pair<int, int>{42, 1000 + 2389}));
    EXPECT_FALSE(texts[0].empty());
    EXPECT_EQ(s->get_model_name(), "three_spheres.obj");
}

TEST_F(modeling, merge_names_by_labels_and_moves_vertices_to_the_world)
{
    auto a_mesh = named_mesh("merge_a.obj");
    add_sphere(*a_mesh, vec3{0, 0, 0}, 1.0, 4, 3);
    auto b_mesh = named_mesh("merge_b.obj");
    add_sphere(*b_mesh, vec3{0, 0, 0}, 0.5, 4, 3);
    primitive* a = add_object(a_mesh, "A");
    primitive* b = add_object(b_mesh, "B");
    b->set_translation_abs(vec3{10, 0, 0}, false);
    primitive* camera = sg.add_primitive("Virtual Camera", nullptr);
    ASSERT_NE(camera, nullptr);
    struct row {
        std::vector<primitive*> selection;
        std::string name;
    };
    for (const row& r : {row{{a, b}, "A_B.obj"}, row{{a, b, camera}, "A_B_.obj"}, row{{camera}, ".obj"}}) {
        SCOPED_TRACE(r.name);
        created.clear();
        created_positions.clear();
        select_only(r.selection);
        panel.merge_mesh();
        ASSERT_EQ(created, std::vector<std::string>{r.name});
        primitive* merged = sg.root().get_children().back();
        EXPECT_EQ(merged->get_model_name(), r.name);
        EXPECT_EQ(merged->get_label(), r.name);
        if (r.name == ".obj") {
            EXPECT_TRUE(created_positions[0].empty());
            continue;
        }
        const auto& p = created_positions[0];
        ASSERT_EQ(p.size(), a_mesh->positions().size() + b_mesh->positions().size());
        EXPECT_EQ(p[0], a_mesh->positions()[0]);
        const vec3 b0 = b_mesh->positions()[0];
        EXPECT_NEAR(p[a_mesh->positions().size()][0], b0[0] + 10.0, 1e-12);
    }
}

TEST_F(modeling, duplicate_gives_the_clone_its_own_copy_of_the_mesh)
{
    auto mesh = named_mesh("dup_source.obj");
    add_sphere(*mesh, vec3{0, 0, 0}, 1.0, 5, 4);
    primitive* a = add_object(mesh, "A");
    select_only({a});
    panel.duplicate_mesh();
    ASSERT_EQ(created.size(), 1u);
    primitive* clone = nullptr;
    for (primitive* p : sg.root().get_children())
        if (p != a && p->is_type_of(0))
            clone = p;
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone->get_label(), "A");
    EXPECT_EQ(clone->get_model_name(), clone->get_label() + ".obj");
    EXPECT_EQ(created[0], clone->get_model_name());
    EXPECT_EQ(created_positions[0], mesh->positions());
    EXPECT_EQ(a->get_model_name(), "dup_source.obj");
    EXPECT_EQ(events.size(), 1u);
}

std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs(const std::vector<std::uint64_t>& a,
                                                            const std::vector<std::uint64_t>& b)
{
    std::vector<std::pair<std::uint64_t, std::uint64_t>> out;
    for (std::size_t i = 0; i < a.size(); ++i)
        out.emplace_back(a[i], b[i]);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(nearest_geometry_warp, matching_is_the_same_on_one_thread_in_parallel_and_by_scanning)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    nearest_geometry_warp_settings settings;
    settings.inlier_distance = 0.08;
    nearest_geometry_warp warp(settings);
    for (int i = 0; i < 3000; ++i)
        warp.source_points_.push_back(vec3{u(rng), u(rng), u(rng)});
    for (int i = 0; i < 2500; ++i)
        warp.target_points_.push_back(vec3{u(rng), u(rng), u(rng)});
    warp.build_target_tree();
    warp.build_source_tree();
    warp.thread_count_ = 1;
    warp.match_source_to_target();
    warp.match_target_to_source();
    const auto forward_one = pairs(warp.forward_source_indices_, warp.forward_target_indices_);
    const auto backward_one = pairs(warp.backward_target_indices_, warp.backward_source_indices_);
    warp.thread_count_ = 4;
    warp.match_source_to_target();
    warp.match_target_to_source();
    EXPECT_EQ(pairs(warp.forward_source_indices_, warp.forward_target_indices_), forward_one);
    EXPECT_EQ(pairs(warp.backward_target_indices_, warp.backward_source_indices_), backward_one);
    // A scan of every target for every sample.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> scanned;
    for (std::size_t i = 0; i < warp.source_points_.size(); ++i) {
        double best = 0.08 * 0.08;
        std::uint64_t found = ~0ull;
        for (std::size_t j = 0; j < warp.target_points_.size(); ++j) {
            double d2 = 0.0;
            for (std::size_t k = 0; k < 3; ++k)
                d2 += std::pow(warp.source_points_[i][k] - warp.target_points_[j][k], 2);
            if (d2 < best) {
                best = d2;
                found = j;
            }
        }
        if (found != ~0ull)
            scanned.emplace_back(i, found);
    }
    EXPECT_EQ(forward_one, scanned);
    EXPECT_GT(scanned.size(), 100u);
    EXPECT_LT(scanned.size(), 3000u);
}

TEST(nearest_geometry_warp, inlier_bound_is_strict_and_empty_targets_pair_nothing)
{
    nearest_geometry_warp_settings settings;
    settings.inlier_distance = 0.5;
    nearest_geometry_warp warp(settings);
    warp.source_points_ = {vec3{0, 0, 0}, vec3{10, 0, 0}};
    warp.target_points_ = {vec3{0.5, 0, 0}, vec3{10.25, 0, 0}};
    warp.build_target_tree();
    warp.build_source_tree();
    warp.match_source_to_target();
    EXPECT_EQ(warp.forward_source_indices_, std::vector<std::uint64_t>{1});
    EXPECT_EQ(warp.forward_target_indices_, std::vector<std::uint64_t>{1});
    warp.inlier_distance_ = 0.0; // no limit
    warp.match_source_to_target();
    EXPECT_EQ(warp.forward_source_indices_.size(), 2u);
    warp.target_points_.clear();
    warp.build_target_tree();
    warp.match_source_to_target();
    warp.match_target_to_source();
    EXPECT_TRUE(warp.forward_source_indices_.empty());
    EXPECT_TRUE(warp.backward_source_indices_.empty());
    model_3d two;
    two.add_vertex(vec3{0, 0, 0});
    two.add_vertex(vec3{0, 0, 0});
    nearest_geometry_warp::apply_parameters({1, 2, 3, 4, 5, 6}, two);
    EXPECT_EQ(two.positions()[0], (vec3{1, 2, 3}));
    EXPECT_EQ(two.positions()[1], (vec3{4, 5, 6}));
}

TEST(nearest_geometry_warp, bends_a_sphere_onto_a_slightly_larger_one)
{
    model_3d mesh;
    add_sphere(mesh, vec3{0, 0, 0}, 1.0, 24, 16);
    nearest_geometry_warp_settings settings;
    settings.sample_count = 3000;
    settings.cycles = 5;
    settings.minimizer_iterations = 40;
    nearest_geometry_warp warp(settings);
    // Fibonacci points on the target sphere of radius 1.05.
    const int n = 3000;
    for (int i = 0; i < n; ++i) {
        const double y = 1.0 - 2.0 * (i + 0.5) / n;
        const double r = std::sqrt(1.0 - y * y);
        const double phi = i * std::numbers::pi * (3.0 - std::sqrt(5.0));
        warp.target_points_.push_back(vec3{1.05 * r * std::cos(phi), 1.05 * y, 1.05 * r * std::sin(phi)});
    }
    std::srand(3);
    testing::internal::CaptureStdout();
    run_nearest_geometry_warp(warp, mesh, std::vector<double>(static_cast<std::size_t>(mesh.edge_count()), 1.0));
    // Progress printing is off: no "iteration energy gradient-norm" line
    // (the log may write its own lines there).
    std::istringstream printed(testing::internal::GetCapturedStdout());
    for (std::string line; std::getline(printed, line);) {
        std::istringstream fields(line);
        double a = 0, b = 0, c = 0;
        std::string rest;
        EXPECT_FALSE((fields >> a >> b >> c) && !(fields >> rest)) << line;
    }
    // Flat faces between the vertices keep some distance to the sphere:
    // the vertices settle a little outside it, the faces a little inside.
    double worst = 0.0;
    double mean = 0.0;
    for (const vec3& p : mesh.positions()) {
        const double e = std::abs(std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]) - 1.05);
        worst = std::max(worst, e);
        mean += e / static_cast<double>(mesh.positions().size());
    }
    EXPECT_LT(mean, 0.01);
    EXPECT_LT(worst, 0.02);
}

class undo_owner : public kesa::undoable_object {
public:
    std::string type_id() const override { return "sg_ui_test_owner"; }
    std::unique_ptr<kesa::undo_action> make_counter_action(const kesa::undo_action&) override { return nullptr; }
    void apply_action(const kesa::undo_action&) override {}
};

TEST(sg_ui, state_element_snapshot_undo_and_calibration_display)
{
    scene_graph sg;
    std::ostringstream os;
    write_sg_ui_data(os, sg.editor());
    const std::string text = os.str();
    EXPECT_EQ(text.rfind("<sg_ui_data>\n", 0), 0u);
    EXPECT_EQ(text.substr(text.size() - 14), "</sg_ui_data>\n");

    undo_owner owner;
    std::istringstream snapshot(text);
    auto action = make_sg_ui_undo_action(&owner, snapshot);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->action_type, "sg_ui_undo_action");
    EXPECT_EQ(action->action_description, "sg_ui_undo_action");
    EXPECT_EQ(action->undo_action_state, text);
    auto& undo = kesa::undo_manager::instance();
    undo.is_enable_ = false;
    std::istringstream again(text);
    EXPECT_EQ(make_sg_ui_undo_action(&owner, again), nullptr);
    undo.is_enable_ = true;

    EXPECT_FALSE(sg.editor().draw_calibration_output(nullptr, nullptr));
    auto& engine = kesa::structured_light_auto_calibration::instance();
    primitive* camera = sg.add_primitive("Camera", nullptr);
    primitive* projector = sg.add_primitive("Projector", nullptr);
    ASSERT_NE(camera, nullptr);
    ASSERT_NE(projector, nullptr);
    EXPECT_FALSE(sg.editor().draw_calibration_output(camera, nullptr));
    EXPECT_FALSE(sg.editor().draw_calibration_output(projector, nullptr));
    std::vector<std::int32_t> drawn;
    engine.set_task([&](kesa::gl::texture_rectangle*, std::int32_t id, std::int32_t w, std::int32_t) {
        drawn.push_back(id);
        drawn.push_back(w);
    });
    EXPECT_TRUE(sg.editor().draw_calibration_output(projector, nullptr));
    EXPECT_EQ(drawn, (std::vector<std::int32_t>{projector->get_id(), 1920}));
    // A task that ends while drawing: the scene is drawn after all.
    engine.set_task([&](kesa::gl::texture_rectangle*, std::int32_t, std::int32_t, std::int32_t) { engine.set_task(nullptr); });
    EXPECT_FALSE(sg.editor().draw_calibration_output(projector, nullptr));
    engine.show_focus_grid_ = true;
    EXPECT_TRUE(sg.editor().draw_calibration_output(projector, nullptr));
    engine.show_focus_grid_ = false;
    engine.show_map_debug_ = true;
    EXPECT_TRUE(sg.editor().draw_calibration_output(camera, nullptr));
    engine.show_map_debug_ = false;
}

} // namespace
