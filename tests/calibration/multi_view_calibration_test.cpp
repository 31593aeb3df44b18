// The multi-view calibration driver: full runs on a seeded projector-camera
// rig, its stages on their own, cancels, copies and the report.
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/calibration/calibration_report.h"
#include "kesa/calibration/multi_view_calibration.h"
#include "kesa/xml_utils.h"
#include "multi_view_rig.h"

namespace kesa::calibration {
namespace {

using test::rig;

// Observation maps compared by their means and variances.
bool same_pixels(const observation_maps& a, const observation_maps& b)
{
    auto flat = [](const observation_maps& m) {
        std::map<std::pair<std::uint64_t, std::uint64_t>, std::pair<vec2, double>> out;
        for (const auto& [view, seen] : m)
            for (const auto& [id, p] : seen)
                out[{view, id}] = {p.mean, p.variance};
        return out;
    };
    return flat(a) == flat(b) && a.size() == b.size();
}

double distance(const vec3& a, const vec3& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

// Mean reprojection error over the observations that were not made wrong.
double clean_error(const multi_view_calibration& d, const rig& r)
{
    double sum = 0.0;
    int n = 0;
    for (const auto& [view, seen] : d.get_priors().pixels) {
        if (!d.models().count(view))
            continue;
        for (const auto& [id, p] : seen) {
            if (!d.reconstruction().count(id) || (r.wrong.count(view) && r.wrong.at(view).count(id)))
                continue;
            const vec2 uv = d.models().at(view).project(d.reconstruction().at(id));
            sum += std::hypot(uv[0] - p.mean[0], uv[1] - p.mean[1]);
            ++n;
        }
    }
    return n ? sum / n : 1e300;
}

multi_view_calibration::options robust_options()
{
    multi_view_calibration::options o;
    o.robust = true;
    o.refine = true;
    o.inlier_threshold = 0.05;
    o.colocated_views = {{1, 4}};
    return o;
}

// Records each status change and its progress fractions through the
// driver's own callable, as the engine's callable sees them.
struct recorder {
    multi_view_calibration* driver = nullptr;
    std::vector<std::string> statuses;
    std::map<std::string, std::vector<double>> fractions;
    std::function<bool(const multi_view_calibration&)> cancel_when;
    bool cancel = false;

    void attach(multi_view_calibration::options& o)
    {
        o.progress = [this](double f) {
            if (statuses.empty() || statuses.back() != driver->status())
                statuses.push_back(driver->status());
            fractions[driver->status()].push_back(f);
            if (cancel_when && cancel_when(*driver))
                cancel = true;
        };
        o.cancelled = [this] { return cancel; };
    }
};

TEST(multi_view_calibration, defaults_and_status)
{
    const multi_view_calibration::options o;
    EXPECT_FALSE(o.robust);
    EXPECT_FALSE(o.refine);
    EXPECT_TRUE(o.align);
    EXPECT_EQ(o.inlier_threshold, 0.001);
    EXPECT_TRUE(o.colocated_views.empty());
    EXPECT_EQ(o.adjuster, 0);
    EXPECT_EQ(o.min_points, 8u);
    EXPECT_EQ(o.min_inliers, 9u);
    EXPECT_EQ(o.max_iterations, 100u);
    EXPECT_FALSE(o.progress);
    EXPECT_FALSE(o.cancelled);
    multi_view_calibration d(o);
    d.set_status("x");
    EXPECT_EQ(d.status(), "x");
    EXPECT_FALSE(d.adjusting());
}

TEST(multi_view_calibration, full_runs_on_a_projector_camera_rig)
{
    struct row {
        const char* name;
        bool robust;
        std::int32_t adjuster;
        double wrong_share;
        int points;
    };
    const row rows[] = {
        {"L-BFGS, robust, 5 % wrong", true, 0, 0.05, 500},
        {"Ceres, robust, 5 % wrong", true, 1, 0.05, 500},
        {"L-BFGS, not robust", false, 0, 0.0, 250},
        {"Ceres, not robust", false, 1, 0.0, 250},
    };
    const double noise = 5e-4;
    for (const row& row : rows) {
        const rig r = test::make_rig(row.points, noise, row.wrong_share, 11);
        multi_view_calibration::options o = row.robust ? robust_options() : multi_view_calibration::options{};
        o.refine = true;
        o.adjuster = row.adjuster;
        o.adjustment.max_iterations = 300;
        if (!row.robust)
            o.inlier_threshold = 0.002;
        recorder rec;
        rec.attach(o);
        multi_view_calibration d(o);
        rec.driver = &d;
        d.run(r.input, {});
        SCOPED_TRACE(row.name);

        EXPECT_EQ(rec.statuses,
                  (std::vector<std::string>{"Initializing (1/3)", "Initializing (2/3)", "Initializing (3/3)",
                                            "Calibrating (1/4)", "Calibrating (2/4)", "Calibrating (3/4)",
                                            "Calibrating (4/4)", "Completed"}));
        EXPECT_EQ(d.status(), "Completed");
        EXPECT_FALSE(d.adjusting());
        // Stage 1 reports each of the ten pairs once, up to 1.
        const auto& first = rec.fractions.at("Initializing (1/3)");
        ASSERT_EQ(first.size(), 11u);
        for (int j = 0; j <= 10; ++j)
            EXPECT_DOUBLE_EQ(first[j], j / 10.0);

        ASSERT_EQ(d.models().size(), 5u);
        for (std::uint64_t id : {1000, 1001, 1002})
            EXPECT_LT(distance(d.reconstruction().at(id), r.points.at(id)), 0.01) << id;
        EXPECT_LT(clean_error(d, r), 2.5 * noise);
        for (const auto& [view, m] : d.models())
            EXPECT_LT(distance(m.position(), r.truth.at(view).position()), 0.1) << view;

        std::size_t wrong = 0, kept_wrong = 0;
        for (const auto& [view, ids] : r.wrong)
            for (std::uint64_t id : ids) {
                ++wrong;
                kept_wrong += d.get_priors().pixels.at(view).count(id);
            }
        if (row.robust) {
            EXPECT_GT(wrong, 50u);
            EXPECT_LE(kept_wrong, wrong / 50) << kept_wrong << " of " << wrong << " wrong ones kept";
        }
        std::printf("%s: clean reprojection error %.3g (noise %.3g), wrong kept %zu of %zu\n", row.name,
                    clean_error(d, r), noise, kept_wrong, wrong);
        // The back end not chosen never ran.
        if (row.adjuster == 0)
            EXPECT_TRUE(d.ceres_adjuster().models().empty());
        else
            EXPECT_TRUE(d.lbfgs_adjuster().models().empty());
    }
}

TEST(multi_view_calibration, given_models_skip_the_pairwise_stage)
{
    const rig r = test::make_rig(60, 0.0, 0.0, 12);
    model_map given = r.truth;
    given.erase(5);
    multi_view_calibration::options o;
    o.align = false;
    recorder rec;
    rec.attach(o);
    multi_view_calibration d(o);
    rec.driver = &d;
    d.run(r.input, given);
    EXPECT_EQ(rec.statuses, (std::vector<std::string>{"Initializing (1/3)", "Initializing (2/3)",
                                                      "Initializing (3/3)", "Completed"}));
    // Triangulation over the six pairs of four models, not ten view pairs.
    const auto& first = rec.fractions.at("Initializing (1/3)");
    EXPECT_DOUBLE_EQ(first[1], 0.5 / 6);
    for (const auto& [view, m] : given)
        EXPECT_EQ(d.models().at(view).projection_matrix(), m.projection_matrix());
    ASSERT_TRUE(d.models().count(5));
    EXPECT_LT(distance(d.models().at(5).position(), r.truth.at(5).position()), 0.01);
    EXPECT_EQ(d.reconstruction().size(), 60u);
    // Observed reference points sit exactly on their known positions.
    for (std::uint64_t id : {1000, 1001, 1002})
        EXPECT_EQ(d.reconstruction().at(id), r.input.reconstruction.positions.at(id).mean);
    EXPECT_TRUE(same_pixels(d.get_priors().pixels, r.input.pixels)); // nothing pruned or undistorted
}

TEST(multi_view_calibration, cancel_in_each_phase)
{
    const rig r = test::make_rig(120, 5e-4, 0.0, 13);
    struct row {
        std::string stage;
        bool models_expected;
    };
    const row rows[] = {{"Initializing (1/3)", false},
                        {"Initializing (2/3)", true},
                        {"Initializing (3/3)", true},
                        {"Calibrating (2/4)", true}};
    for (const row& row : rows) {
        multi_view_calibration::options o;
        o.refine = true;
        o.inlier_threshold = 0.002;
        o.adjustment.max_iterations = 100;
        recorder rec;
        rec.attach(o);
        const std::string stage = row.stage;
        rec.cancel_when = [stage](const multi_view_calibration& d) { return d.status() == stage; };
        multi_view_calibration d(o);
        rec.driver = &d;
        d.run(r.input, {});
        SCOPED_TRACE(row.stage);
        EXPECT_EQ(d.status(), row.stage);
        EXPECT_EQ(rec.statuses.back(), row.stage);
        EXPECT_FALSE(d.adjusting());
        EXPECT_EQ(!d.models().empty(), row.models_expected);
        if (row.stage == "Initializing (1/3)") {
            // Stopped before any pair was estimated: undistorted, no models.
            EXPECT_TRUE(d.reconstruction().empty());
            EXPECT_NE(d.get_priors().pixels.at(4).at(1010).mean, r.input.pixels.at(4).at(1010).mean);
            EXPECT_EQ(rec.fractions.at(row.stage), std::vector<double>{0.0});
        }
        if (row.stage == "Initializing (2/3)") {
            EXPECT_NE(d.get_priors().pixels.at(4).at(1010).mean, r.input.pixels.at(4).at(1010).mean);
        }
        if (row.stage == "Calibrating (2/4)") {
            // Pass 2 stopped after its first iteration; pass 3 never started.
            EXPECT_FALSE(d.lbfgs_adjuster().models().empty());
        }
    }
}

TEST(multi_view_calibration, copies_taken_inside_progress_stay_independent)
{
    const rig r = test::make_rig(120, 5e-4, 0.0, 14);
    multi_view_calibration::options o;
    o.refine = true;
    o.inlier_threshold = 0.002;
    o.adjustment.max_iterations = 100;
    std::vector<multi_view_calibration> snapshots;
    multi_view_calibration* self = nullptr;
    o.progress = [&](double) {
        // One copy per stage, as the engine publishes them.
        if (snapshots.empty() || snapshots.back().status() != self->status())
            snapshots.push_back(*self);
    };
    multi_view_calibration d(o);
    self = &d;
    d.run(r.input, {});
    ASSERT_GE(snapshots.size(), 8u);
    for (auto& s : snapshots) {
        if (s.status() != "Calibrating (3/4)")
            continue;
        EXPECT_TRUE(s.adjusting());
        const model_map before = s.models();
        EXPECT_NE(before.at(2).projection_matrix(), d.models().at(2).projection_matrix());
        // A refresh takes over what the snapshot's adjuster held, then aligns.
        s.refresh();
        const calibration_report report(r.input, s, {{1, "P1"}});
        EXPECT_FALSE(report.reprojection_errors().empty());
    }
}

// A driver whose state is set up directly, for the stages on their own.
multi_view_calibration with_state(const multi_view_calibration::options& o, const priors& p, const model_map& m,
                                  const point_map& x)
{
    multi_view_calibration d(o);
    d.get_priors() = p;
    d.models() = m;
    d.reconstruction() = x;
    return d;
}

TEST(multi_view_calibration, pruning_edge_cases)
{
    const rig r = test::make_rig(20, 0.0, 0.0, 15);
    auto observations = [&](std::uint64_t view, std::vector<std::uint64_t> ids) {
        std::map<std::uint64_t, pixel_prior> out;
        for (std::uint64_t id : ids)
            out[id] = r.input.pixels.at(view).at(id);
        return out;
    };
    {
        // One observation: threshold = its own error; it stays, but its
        // point is seen by one view only and goes, and so does the view.
        priors p;
        p.pixels[1] = observations(1, {1005});
        p.pixels[1][1005].mean[0] += 0.1;
        auto d = with_state({}, p, {{1, r.truth.at(1)}}, {{1005, r.points.at(1005)}});
        d.prune_outliers();
        EXPECT_TRUE(d.reconstruction().empty());
        EXPECT_TRUE(d.models().empty());
        EXPECT_TRUE(d.get_priors().pixels.empty());
    }
    {
        // Equal errors: nothing goes in the error step.
        priors p;
        for (std::uint64_t v : {1, 2})
            p.pixels[v] = observations(v, {1005, 1006, 1007});
        for (auto& [v, seen] : p.pixels)
            for (auto& [id, o] : seen)
                o.mean[0] += 0.01;
        point_map x{{1005, r.points.at(1005)}, {1006, r.points.at(1006)}, {1007, r.points.at(1007)}};
        auto d = with_state({}, p, {{1, r.truth.at(1)}, {2, r.truth.at(2)}}, x);
        d.prune_outliers();
        EXPECT_TRUE(same_pixels(d.get_priors().pixels, p.pixels));
        EXPECT_EQ(d.reconstruction().size(), 3u);
    }
    {
        // A reference point far off keeps its observations and survives
        // with one observing view; an ordinary outlier goes; a point only
        // the colocated pair 1 and 4 sees goes with all its observations.
        priors p;
        std::vector<std::uint64_t> ids;
        for (std::uint64_t id = 1003; id < 1020; ++id)
            ids.push_back(id);
        for (std::uint64_t v : {1, 2, 4})
            p.pixels[v] = observations(v, ids);
        p.pixels[2].erase(1019);
        p.pixels[1][1000] = pixel_prior(vec2{0.9, 0.9});
        p.reconstruction.positions[1000] = point_prior(r.points.at(1000));
        p.pixels[1][1010].mean[1] += 1.0;
        point_map x = r.points;
        multi_view_calibration::options o;
        o.colocated_views = {{1, 4}};
        auto d = with_state(o, p, {{1, r.truth.at(1)}, {2, r.truth.at(2)}, {4, r.truth.at(4)}}, x);
        d.prune_outliers();
        const auto& left = d.get_priors().pixels;
        EXPECT_TRUE(left.at(1).count(1000));
        EXPECT_TRUE(d.reconstruction().count(1000));
        EXPECT_FALSE(left.at(1).count(1010));
        EXPECT_TRUE(left.at(2).count(1010));
        EXPECT_TRUE(left.at(4).count(1010));
        EXPECT_FALSE(left.at(1).count(1019));
        EXPECT_FALSE(left.at(4).count(1019));
        EXPECT_FALSE(d.reconstruction().count(1019));
        // Points nobody observes are gone from the reconstruction.
        EXPECT_FALSE(d.reconstruction().count(1001));
    }
}

TEST(multi_view_calibration, alignment_and_normalisation)
{
    struct row {
        const char* name;
        point_map points;
        vec3 centre;
        double h;
    };
    const row rows[] = {
        {"box", {{1, vec3{0, 0, 0}}, {2, vec3{2, 4, 6}}}, vec3{1, 2, 3}, std::sqrt(14.0) / 10},
        {"one point", {{1, vec3{3, -1, 2}}}, vec3{3, -1, 2}, 1.0},
    };
    for (const row& r : rows) {
        const mat4 t = multi_view_calibration::normalization_transform(r.points);
        for (int k = 0; k < 3; ++k) {
            EXPECT_DOUBLE_EQ(t(k, k), r.h) << r.name;
            EXPECT_DOUBLE_EQ(t(k, 3), r.centre[k]) << r.name;
        }
        auto d = with_state({}, {}, {}, r.points);
        d.align();
        if (r.points.size() == 1) {
            EXPECT_EQ(d.reconstruction().at(1), vec3{});
        } else {
            EXPECT_NEAR(distance(d.reconstruction().at(1), vec3{}), 10.0, 1e-12);
            EXPECT_NEAR(distance(d.reconstruction().at(2), vec3{}), 10.0, 1e-12);
        }
    }

    const rig r = test::make_rig(30, 0.0, 0.0, 16);
    {
        // Three reference points in a moved frame: the reconstruction lands
        // on them and the models move along, so image errors stay.
        point_map moved;
        for (const auto& [id, x] : r.points)
            moved[id] = vec3{2 * x[1] + 1, -2 * x[0], 2 * x[2] - 3};
        model_map models;
        for (const auto& [v, m] : r.truth) {
            projection_model copy = m;
            mat4 back = mat4{};
            back(0, 0) = back(0, 1) = back(1, 1) = back(2, 2) = 0.0;
            back(0, 1) = -0.5, back(1, 0) = 0.5, back(2, 2) = 0.5;
            back(0, 3) = 0.0, back(1, 3) = -0.5, back(2, 3) = 1.5;
            // world = back * moved: P_moved = P_world * back.
            copy.set_projection_matrix(math::multiply(m.projection_matrix(), back));
            models[v] = copy;
        }
        auto d = with_state({}, r.input, models, moved);
        const double before = test::mean_error(d.models(), d.reconstruction(), r.input);
        d.align();
        for (std::uint64_t id : {1000, 1001, 1002, 1020})
            EXPECT_LT(distance(d.reconstruction().at(id), r.points.at(id)), 1e-9) << id;
        EXPECT_NEAR(test::mean_error(d.models(), d.reconstruction(), r.input), before, 1e-9);
    }
    {
        // Reference points reconstructed at one place give a similarity of
        // scale 0: nothing moves.
        point_map collapsed = r.points;
        for (std::uint64_t id : {1000, 1001, 1002})
            collapsed[id] = vec3{1, 1, 1};
        auto d = with_state({}, r.input, r.truth, collapsed);
        d.align();
        EXPECT_EQ(d.reconstruction(), collapsed);
        EXPECT_EQ(d.models().at(3).projection_matrix(), r.truth.at(3).projection_matrix());
        // An empty reconstruction and no other source: models stay.
        auto e = with_state({}, {}, r.truth, {});
        e.align();
        EXPECT_EQ(e.models().at(3).projection_matrix(), r.truth.at(3).projection_matrix());
        // Align off: nothing at all.
        multi_view_calibration::options off;
        off.align = false;
        auto f = with_state(off, {}, {}, {{1, vec3{5, 5, 5}}});
        f.align();
        EXPECT_EQ(f.reconstruction().at(1), (vec3{5, 5, 5}));
    }
}

TEST(multi_view_calibration, resection_and_two_view_edge_cases)
{
    const rig r = test::make_rig(20, 0.0, 0.0, 17);
    for (std::size_t known : {5u, 6u}) {
        point_map x;
        for (std::uint64_t id = 1005; id < 1005 + known; ++id)
            x[id] = r.points.at(id);
        model_map given = r.truth;
        given.erase(5);
        priors p = r.input;
        auto d = with_state({}, p, given, x);
        d.resect_views();
        EXPECT_EQ(d.models().count(5), known == 6 ? 1u : 0u) << known;
        if (known == 6) {
            EXPECT_LT(distance(d.models().at(5).position(), r.truth.at(5).position()), 0.1);
        }
    }

    multi_view_calibration::options o;
    o.two_view.refine = true;
    o.inlier_threshold = 1.0;
    auto d = with_state(o, r.input, {}, {});
    for (std::size_t count : {9u, 10u}) {
        std::vector<std::uint64_t> ids;
        for (std::uint64_t id = 1000; id < 1000 + count; ++id)
            ids.push_back(id);
        fundamental_matrix f;
        double score = 0.0;
        EXPECT_TRUE(d.fit_two_view({1, 2}, ids, f, score));
        EXPECT_EQ(f.options().refine, count == 10) << count;
    }
    // Robust with exactly 8 common points: every sample holds them all,
    // but 9 inliers are needed.
    priors eight;
    for (std::uint64_t v : {1, 2})
        for (std::uint64_t id = 1000; id < 1008; ++id)
            eight.pixels[v][id] = r.input.pixels.at(v).at(id);
    o.robust = true;
    auto e = with_state(o, eight, {}, {});
    fundamental_matrix f;
    std::vector<std::uint64_t> inliers;
    EXPECT_FALSE(e.estimate_two_view({1, 2}, f, inliers));
    o.robust = false;
    auto g = with_state(o, eight, {}, {});
    EXPECT_TRUE(g.estimate_two_view({1, 2}, f, inliers));
    EXPECT_EQ(inliers.size(), 8u);
}

TEST(multi_view_calibration, report_agrees_with_the_result)
{
    rig r = test::make_rig(150, 5e-4, 0.05, 18);
    // A view that sees too few points, and a reference nobody observes.
    for (std::uint64_t id = 1003; id < 1007; ++id)
        r.input.pixels[6][id] = r.input.pixels.at(1).at(id);
    r.input.reconstruction.positions[5000] = point_prior(vec3{0, 0, 0});
    multi_view_calibration::options o = robust_options();
    o.adjustment.max_iterations = 200;
    multi_view_calibration d(o);
    d.run(r.input, {});
    ASSERT_EQ(d.models().size(), 5u);
    multi_view_calibration copy = d;
    copy.refresh();
    const calibration_report report(r.input, copy, {{1, "Projector 1"}});
    EXPECT_EQ(report.view_names().at(1), "Projector 1");
    EXPECT_EQ(report.uncalibrated_views(), (std::set<std::uint64_t>{6}));
    EXPECT_EQ(report.missing_references(), (std::set<std::uint64_t>{5000}));
    EXPECT_EQ(report.reference_errors().size(), 3u);
    for (const auto& [id, e] : report.reference_errors())
        EXPECT_LT(e, 0.01);
    // Every wrong correspondence that was pruned is listed as rejected.
    for (const auto& [view, ids] : r.wrong)
        for (std::uint64_t id : ids)
            if (!d.get_priors().pixels.at(view).count(id)) {
                EXPECT_TRUE(report.rejected_points().at(view).count(id)) << view << " " << id;
            }
    const auto stats = report.view_statistics();
    ASSERT_EQ(stats.size(), 5u);
    for (const auto& [view, s] : stats) {
        const auto& errors = report.reprojection_errors().at(view);
        EXPECT_EQ(s.count, static_cast<std::int32_t>(errors.size()));
        EXPECT_EQ(s.samples, static_cast<double>(s.count));
        double sum = 0.0, lo = 1e300, hi = 0.0;
        for (const auto& [id, e] : errors) {
            sum += e;
            lo = std::min(lo, e);
            hi = std::max(hi, e);
        }
        EXPECT_NEAR(s.mean, sum / s.count, 1e-12);
        EXPECT_EQ(s.min, lo);
        EXPECT_EQ(s.max, hi);
        EXPECT_LT(s.mean, 2.5 * 5e-4);
    }
    // A point all five views kept has five ray distances, each small.
    const auto& rays = report.ray_distances().at(1000);
    EXPECT_EQ(rays.size(), 5u);
    for (const auto& [view, e] : rays)
        EXPECT_LT(e, 0.01);

    // A calibrated view with no observation map is skipped, not thrown on.
    multi_view_calibration::options plain;
    plain.align = false;
    model_map given = r.truth;
    given[7] = r.truth.at(1);
    multi_view_calibration e(plain);
    e.run(r.input, given);
    const calibration_report lenient(r.input, e, {});
    EXPECT_FALSE(lenient.reprojection_errors().count(7));
    EXPECT_FALSE(lenient.rejected_points().count(7));
}

TEST(multi_view_calibration, xml_section_round_trip)
{
    const rig r = test::make_rig(10, 0.0, 0.0, 19);
    auto d = with_state({}, r.input, r.truth, r.points);
    std::stringstream ss;
    d.write_xml(ss);
    multi_view_calibration back;
    {
        xml_utils::xml_reader reader(ss);
        EXPECT_TRUE(back.read_xml(reader));
    }
    EXPECT_EQ(back.models().size(), 5u);
    EXPECT_EQ(back.reconstruction().size(), 10u);
    EXPECT_EQ(back.get_priors().pixels.size(), 5u);
    EXPECT_NEAR(back.reconstruction().at(1004)[1], r.points.at(1004)[1], 1e-5);
}

} // namespace
} // namespace kesa::calibration
