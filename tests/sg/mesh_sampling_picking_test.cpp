// Surface sampling and picking on small meshes with known answers: sample
// counts and weights, face draws in proportion to area, the vertex
// partition against a scan of all vertices, and ray hits against NumPy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include "kesa/sg/mesh_picking.h"
#include "kesa/sg/mesh_sampler.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/object.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::sg;

// Separate triangles (no shared vertices), one face each.
std::shared_ptr<model_3d> triangles_mesh(const std::vector<std::array<vec3, 3>>& tris, const std::string& name = "")
{
    auto m = std::make_shared<model_3d>();
    for (const auto& t : tris) {
        const std::int32_t a = m->add_vertex(t[0]);
        const std::int32_t b = m->add_vertex(t[1]);
        const std::int32_t c = m->add_vertex(t[2]);
        m->add_triangle(a, b, c);
    }
    m->name_ = m->display_name_ = name;
    m->update_bounds();
    return m;
}

double weight_sum(const mesh_sampler::sample_type& s)
{
    double sum = 0.0;
    for (const auto& e : s)
        sum += e.weight;
    return sum;
}

TEST(mesh_sampler, single_triangle_gives_vertices_edges_then_face_points_with_weights_summing_to_one)
{
    auto m = triangles_mesh({{vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{0, 1, 0}}});
    mesh_sampler s(m.get());
    s.sample_vertices_ = s.sample_edges_ = s.sample_faces_ = true;
    std::srand(7);
    s.sample(10);
    ASSERT_EQ(s.samples_.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        const auto& sample = s.samples_[i];
        const std::size_t expected_entries = i < 3 ? 1 : i < 6 ? 2 : 3;
        ASSERT_EQ(sample.size(), expected_entries) << i;
        for (const auto& e : sample) {
            EXPECT_GE(e.weight, 0.0);
            EXPECT_EQ(e.vertex, m->get_start_vertex(e.halfedge));
        }
        EXPECT_NEAR(weight_sum(sample), 1.0, 1e-12) << i;
    }
    std::vector<vec3> points;
    std::vector<vec3> normals;
    s.to_points(points, normals);
    ASSERT_EQ(points.size(), 10u);
    ASSERT_EQ(normals.size(), 10u);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_NEAR(points[i][2], 0.0, 1e-12);
        EXPECT_GE(points[i][0], -1e-12);
        EXPECT_GE(points[i][1], -1e-12);
        EXPECT_LE(points[i][0] + points[i][1], 1.0 + 1e-12);
        EXPECT_NEAR(std::abs(normals[i][2]), 1.0, 1e-12) << i;
    }
    // Vertex and edge samples are already 6: a count below that still makes
    // exactly one face draw.
    s.sample(0);
    EXPECT_EQ(s.samples_.size(), 7u);
    s.subsample(4);
    EXPECT_EQ(s.samples_.size(), 4u);
}

TEST(mesh_sampler, quad_fans_into_two_records_by_area_and_draws_follow_area)
{
    auto quad = std::make_shared<model_3d>();
    // Triangles (0,1,2) of area 1 and (0,2,3) of area 3.
    const std::int32_t v0 = quad->add_vertex(vec3{0, 0, 0});
    const std::int32_t v1 = quad->add_vertex(vec3{2, 0, 0});
    const std::int32_t v2 = quad->add_vertex(vec3{2, 1, 0});
    const std::int32_t v3 = quad->add_vertex(vec3{-4, 1, 0});
    ASSERT_GE(quad->add_face({v0, v1, v2, v3}), 0);
    mesh_sampler qs(quad.get());
    const auto table = qs.build_face_table();
    ASSERT_EQ(table.size(), 2u);
    EXPECT_NEAR(table[0].cumulative_area, 0.25, 1e-12);
    EXPECT_DOUBLE_EQ(table[1].cumulative_area, 1.0);

    // Four faces of areas 1, 2, 3 and 4: a chi-squared test of the draws
    // (3 degrees of freedom, 16.27 is the 0.1 % point), fixed seed.
    std::vector<std::array<vec3, 3>> tris;
    for (int k = 1; k <= 4; ++k)
        tris.push_back({vec3{0, 0, 10.0 * k}, vec3{2.0 * k, 0, 10.0 * k}, vec3{0, 1, 10.0 * k}});
    auto m = triangles_mesh(tris);
    mesh_sampler s(m.get());
    s.sample_faces_ = true;
    std::srand(12345);
    const int n = 20000;
    s.sample(n);
    ASSERT_EQ(s.samples_.size(), static_cast<std::size_t>(n));
    double counts[4] = {0, 0, 0, 0};
    for (const auto& sample : s.samples_) {
        ASSERT_EQ(sample.size(), 3u);
        for (const auto& e : sample)
            ASSERT_GE(e.weight, 0.0);
        ASSERT_NEAR(weight_sum(sample), 1.0, 1e-12);
        counts[m->face_of(sample[0].halfedge)] += 1.0;
    }
    double chi2 = 0.0;
    for (int k = 0; k < 4; ++k) {
        const double expected = n * (k + 1) / 10.0;
        chi2 += (counts[k] - expected) * (counts[k] - expected) / expected;
    }
    EXPECT_LT(chi2, 16.27);
}

TEST(mesh_sampler, faces_without_area_end_the_draws_instead_of_looping)
{
    // Collinear corners: the table never reaches 1.
    auto m = triangles_mesh({{vec3{0, 0, 0}, vec3{1, 0, 0}, vec3{2, 0, 0}}, {vec3{0, 1, 0}, vec3{0, 2, 0}, vec3{0, 3, 0}}});
    mesh_sampler s(m.get());
    s.sample_faces_ = true;
    std::srand(1);
    s.sample(100000);
    EXPECT_LT(s.samples_.size(), 100000u);
    // Without faces: vertex and edge samples only, no normals.
    model_3d points;
    points.add_vertex(vec3{1, 2, 3});
    mesh_sampler p(&points);
    p.sample_vertices_ = p.sample_edges_ = p.sample_faces_ = true;
    p.sample(5);
    std::vector<vec3> pts;
    std::vector<vec3> normals;
    p.to_points(pts, normals);
    ASSERT_EQ(pts.size(), 1u);
    EXPECT_EQ(pts[0], (vec3{1, 2, 3}));
    EXPECT_TRUE(normals.empty());
}

// A library mesh for a primitive, removed again at the end of the test.
struct library_mesh {
    explicit library_mesh(std::shared_ptr<model_3d> m) : name(m->name_) { model_library::instance().add_model(m); }
    ~library_mesh() { model_library::instance().remove_model(name); }
    std::string name;
};

std::vector<vec3> sorted(std::vector<vec3> v)
{
    std::sort(v.begin(), v.end());
    return v;
}

TEST(vertex_partition, leaves_hold_every_vertex_and_rays_find_the_vertices_on_them)
{
    struct row {
        int vertices;
        bool coincident;
        std::size_t expected_leaves; ///< 0: more than one
    };
    for (const row& r : {row{499, false, 1}, row{500, false, 0}, row{3000, false, 0}, row{900, true, 2}}) {
        SCOPED_TRACE(r.vertices);
        std::mt19937 rng(static_cast<unsigned>(r.vertices));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        auto m = std::make_shared<model_3d>();
        m->name_ = m->display_name_ = "partition_" + std::to_string(r.vertices) + (r.coincident ? "c" : "");
        for (int i = 0; i < r.vertices; ++i)
            m->add_vertex(r.coincident ? vec3{0.25, 0.25, 0.25} : vec3{u(rng), u(rng), u(rng)});
        if (r.coincident)
            m->add_vertex(vec3{1, 1, 1});
        m->update_bounds();
        library_mesh held(m);
        object o(m->name_);
        const auto all = o.find_ray_vertices(vec3{0, 0, 5}, vec3{0, 0, -1});
        if (r.expected_leaves) {
            EXPECT_EQ(o.vertex_boxes_.size(), r.expected_leaves);
        } else {
            EXPECT_GT(o.vertex_boxes_.size(), 1u);
        }
        // The leaves partition the vertices; each point lies in its box.
        std::vector<vec3> gathered;
        for (const auto& box : o.vertex_boxes_) {
            if (!r.coincident) {
                EXPECT_LT(box.points.size(), 500u);
            }
            for (const vec3& p : box.points) {
                for (std::size_t k = 0; k < 3; ++k) {
                    EXPECT_GE(p[k], box.min[k]);
                    EXPECT_LE(p[k], box.max[k]);
                }
                gathered.push_back(p);
            }
        }
        EXPECT_EQ(sorted(gathered), sorted(m->positions()));
        // Against a scan of every vertex: a ray through a vertex finds it,
        // and every candidate lies in a box the ray really crosses.
        for (int q = 0; q < 20 && q < r.vertices; ++q) {
            const vec3 target = m->positions()[static_cast<std::size_t>(q * 7 % r.vertices)];
            const vec3 origin{u(rng) * 3, u(rng) * 3, 4.0};
            const vec3 dir{target[0] - origin[0], target[1] - origin[1], target[2] - origin[2]};
            const auto found = o.find_ray_vertices(origin, dir);
            EXPECT_NE(std::find(found.begin(), found.end(), target), found.end());
            for (const auto& box : o.vertex_boxes_) {
                // The box's clipped interval in double, written out here.
                double t0 = -1e300;
                double t1 = 1e300;
                for (std::size_t k = 0; k < 3; ++k) {
                    const double a = (box.min[k] - origin[k]) / dir[k];
                    const double b = (box.max[k] - origin[k]) / dir[k];
                    t0 = std::max(t0, std::min(a, b));
                    t1 = std::min(t1, std::max(a, b));
                }
                const bool crosses = t0 <= t1 && t1 >= 0.0;
                if (crosses)
                    continue;
                for (const vec3& p : box.points)
                    EXPECT_EQ(std::find(found.begin(), found.end(), p), found.end());
            }
        }
        EXPECT_TRUE(o.find_ray_vertices(vec3{0, 0, 0}, vec3{0, 0, 0}).empty());
    }
}

TEST(vertex_partition, slab_test_skips_axes_the_ray_runs_along)
{
    struct row {
        vec3 origin, direction, min, max;
        bool hit;
    };
    for (const row& r : {
             // Along x only x is tested: y and z ranges far away still hit.
             row{{0, 0, 0}, {1, 0, 0}, {2, 50, 50}, {3, 60, 60}, true},
             row{{0, 0, 0}, {1, 0, 0}, {-3, 50, 50}, {-2, 60, 60}, false},
             // Starting inside.
             row{{0.5, 0.5, 0.5}, {0, 1, 1}, {0, 0, 0}, {1, 1, 1}, true},
             // Behind the origin.
             row{{0, 0, 5}, {0, 0, 1}, {0, 0, 0}, {1, 1, 1}, false},
             row{{0.5, 0.5, 5}, {0, 0, -1}, {0, 0, 0}, {1, 1, 1}, true},
             row{{5, 5, 5}, {0, 0, -1}, {0, 0, 0}, {1, 1, 1}, true},
             row{{5, 5, 5}, {0.1, 0.0, -1}, {0, 0, 0}, {1, 1, 1}, false},
         }) {
        EXPECT_EQ(ray_hits_box(r.origin, r.direction, r.min, r.max), r.hit)
            << r.origin[0] << " " << r.direction[0] << " " << r.min[0];
    }
}

// Runs the NumPy oracle on the request text and returns its output lines.
std::vector<std::string> run_oracle(const std::string& requests)
{
    const std::string dir = kesa::test::make_temp_subdir("ray_oracle");
    {
        std::ofstream in(dir + "/in.txt");
        in.precision(17);
        in << requests;
    }
    // Debian's own interpreter, which has the packaged NumPy.
    const std::string cmd = "/usr/bin/python3 '" + std::string(KESA_SOURCE_DIR) + "/tests/sg/ray_oracle.py' < '" +
                            dir + "/in.txt' > '" + dir + "/out.txt'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::ifstream out(dir + "/out.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);)
        lines.push_back(line);
    return lines;
}

TEST(ray_picking, triangle_hits_and_mesh_intersection_agree_with_numpy)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> u(-2.0, 2.0);
    const auto rv = [&] { return vec3{u(rng), u(rng), u(rng)}; };
    std::vector<std::array<vec3, 3>> tris;
    for (int i = 0; i < 40; ++i)
        tris.push_back({rv(), rv(), rv()});
    struct ray {
        vec3 o, d;
    };
    std::vector<ray> rays;
    for (int i = 0; i < 200; ++i) {
        const auto& t = tris[static_cast<std::size_t>(i) % tris.size()];
        const vec3 o{u(rng) * 3, u(rng) * 3, u(rng) * 3};
        // Half aimed at a point inside a triangle, half at random.
        const vec3 aim = i % 2 ? vec3{(t[0][0] + t[1][0] + t[2][0]) / 3, (t[0][1] + t[1][1] + t[2][1]) / 3,
                                      (t[0][2] + t[1][2] + t[2][2]) / 3}
                               : rv();
        rays.push_back({o, vec3{aim[0] - o[0], aim[1] - o[1], aim[2] - o[2]}});
    }
    // The mesh sits translated in the world: the oracle gets world corners.
    const vec3 shift{0.5, -1.0, 2.0};
    auto m = triangles_mesh(tris, "numpy_triangles");
    library_mesh held(m);
    object o(m->name_);
    o.set_translation_abs(shift, false);
    const auto world = [&](const vec3& p) { return vec3{p[0] + shift[0], p[1] + shift[1], p[2] + shift[2]}; };

    std::ostringstream req;
    req.precision(17);
    const auto put = [&](const vec3& v) { req << " " << v[0] << " " << v[1] << " " << v[2]; };
    std::vector<float> ours;
    for (const ray& r : rays) {
        const auto& t = tris[ours.size() % tris.size()];
        req << "tri";
        put(r.o);
        put(r.d);
        put(t[0]);
        put(t[1]);
        put(t[2]);
        req << "\n";
        ours.push_back(ray_triangle_distance(r.o, r.d, t[0], t[1], t[2]));
    }
    const double min_distances[] = {-1.0, 0.0, 0.5, 2.0};
    struct mesh_answer {
        bool hit;
        vec3 p;
    };
    std::vector<mesh_answer> mesh_ours;
    for (const ray& r : rays)
        for (double md : min_distances) {
            req << "mesh " << tris.size() << " " << md;
            put(r.o);
            put(r.d);
            req << "\n";
            for (const auto& t : tris) {
                put(world(t[0]));
                put(world(t[1]));
                put(world(t[2]));
                req << "\n";
            }
            mesh_answer a{false, vec3{0, 0, 0}};
            a.hit = o.intersect_ray(r.o, r.d, a.p, md);
            mesh_ours.push_back(a);
        }
    const auto lines = run_oracle(req.str());
    ASSERT_EQ(lines.size(), ours.size() + mesh_ours.size());
    int hits = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const double t = std::stod(lines[i]);
        EXPECT_NEAR(ours[i], t, 1e-4 * std::max(1.0, std::abs(t))) << i;
        hits += t != 0.0;
    }
    EXPECT_GT(hits, 50);
    int mesh_hits = 0;
    int behind = 0;
    for (std::size_t i = 0; i < mesh_ours.size(); ++i) {
        std::istringstream is(lines[ours.size() + i]);
        int hit = 0;
        vec3 p;
        is >> hit >> p[0] >> p[1] >> p[2];
        ASSERT_EQ(mesh_ours[i].hit, hit == 1) << i;
        if (!hit)
            continue;
        ++mesh_hits;
        for (std::size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(mesh_ours[i].p[k], p[k], 1e-4) << i;
        const ray& r = rays[i / 4];
        const double along = (p[0] - r.o[0]) * r.d[0] + (p[1] - r.o[1]) * r.d[1] + (p[2] - r.o[2]) * r.d[2];
        behind += along < 0.0;
    }
    EXPECT_GT(mesh_hits, 100);
    // A negative min_distance also finds hits behind the origin.
    EXPECT_GT(behind, 0);
}

TEST(ray_picking, min_distance_skips_a_near_face_and_reports_the_next)
{
    auto m = triangles_mesh({{vec3{-1, -1, 0.05}, vec3{1, -1, 0.05}, vec3{0, 1, 0.05}},
                             {vec3{-1, -1, 1.0}, vec3{1, -1, 1.0}, vec3{0, 1, 1.0}},
                             {vec3{-1, -1, -0.5}, vec3{1, -1, -0.5}, vec3{0, 1, -0.5}}},
                            "two_planes");
    library_mesh held(m);
    object o(m->name_);
    struct row {
        double min_distance;
        double expected_z;
    };
    for (const row& r : {row{0.1, 1.0}, row{0.0, 0.05}, row{-1.0, 0.05}, row{2.0, 99.0}}) {
        vec3 hit{99, 99, 99};
        const bool found = o.intersect_ray(vec3{0, 0, 0}, vec3{0, 0, 1}, hit, r.min_distance);
        EXPECT_EQ(found, r.expected_z != 99.0) << r.min_distance;
        if (found) {
            EXPECT_NEAR(hit[2], r.expected_z, 1e-6) << r.min_distance;
        }
    }
    // Behind the origin counts only with a negative min_distance.
    vec3 hit;
    ASSERT_TRUE(o.intersect_ray(vec3{0, 0, -0.4}, vec3{0, 0, 1}, hit, -1.0));
    EXPECT_NEAR(hit[2], -0.5, 1e-6);
    object none("no such mesh");
    EXPECT_FALSE(none.intersect_ray(vec3{0, 0, 0}, vec3{0, 0, 1}, hit, 0.0));
    EXPECT_EQ(none.get_model_bbox_min(false), (vec3{0, 0, 0}));
    EXPECT_EQ(none.get_model_bbox_max(true), (vec3{1, 1, 1}));
    EXPECT_TRUE(none.find_ray_vertices(vec3{0, 0, 0}, vec3{0, 0, 1}).empty());
}

} // namespace
