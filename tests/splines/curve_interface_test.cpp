#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "kesa/gl/splines/curve_interface.h"
#include "tests/support/test_support.h"

namespace {

using kesa::gl::splines::control_point;
using kesa::gl::splines::curve_interface;
using kesa::gl::splines::make_smooth_curve;
using kesa::gl::splines::vec2;

constexpr double nan_v = std::numeric_limits<double>::quiet_NaN();

control_point pt(vec2 p, vec2 in, vec2 out, int id = -1)
{
    control_point c = control_point::blank(p);
    c.ease_in = in;
    c.ease_out = out;
    c.id = id;
    return c;
}

curve_interface make_curve(std::vector<control_point> points)
{
    curve_interface c;
    c.control_points_ = std::move(points);
    return c;
}

// The reference: the cubic in double precision, its x inverted by bisection
// on a monotone segment.
double cubic(double p0, double p1, double p2, double p3, double t)
{
    const double u = 1 - t;
    return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

vec2 reference_at(const curve_interface& c, double x)
{
    const auto& p = c.control_points_;
    for (std::size_t i = 0; i + 1 < p.size(); ++i) {
        if (!(p[i].position[0] <= x && x < p[i + 1].position[0]))
            continue;
        const auto bx = [&](double t) {
            return cubic(p[i].position[0], p[i].ease_out[0], p[i + 1].ease_in[0], p[i + 1].position[0], t);
        };
        double lo = 0, hi = 1;
        for (int k = 0; k < 200; ++k) {
            const double mid = (lo + hi) / 2;
            (bx(mid) < x ? lo : hi) = mid;
        }
        const double t = (lo + hi) / 2;
        return {bx(t), cubic(p[i].position[1], p[i].ease_out[1], p[i + 1].ease_in[1], p[i + 1].position[1], t)};
    }
    return {-1, -1};
}

TEST(curve_interface, evaluation_follows_the_inverted_cubic)
{
    const curve_interface diagonal = make_curve({pt({0, 0}, {0, 0}, {0.333333, 0.333333}),
                                                 pt({1, 1}, {0.666666, 0.666666}, {1, 1})});
    const curve_interface s_curve = make_curve({pt({0, 0}, {0, 0}, {0.4, 0}), pt({0.5, 0.5}, {0.3, 0.5}, {0.7, 0.5}),
                                                pt({1, 1}, {0.6, 1}, {1, 1})});
    const curve_interface steep = make_curve({pt({0.2, 0.9}, {0, 0}, {0.21, -3}), pt({0.8, 0.1}, {0.79, 4}, {1, 1})});
    struct row {
        const curve_interface* curve;
        double x;
    };
    const row rows[] = {{&diagonal, 0.0},  {&diagonal, 0.25},  {&diagonal, 0.999}, {&s_curve, 0.1},
                        {&s_curve, 0.5},   {&s_curve, 0.77},   {&steep, 0.2},      {&steep, 0.5},
                        {&steep, 0.7999}};
    for (const row& r : rows) {
        const vec2 got = r.curve->evaluate_at(r.x);
        SCOPED_TRACE(r.x);
        EXPECT_LT(std::abs(got[0] - r.x), 0.001);
        // The result lies on the curve: the reference inverted at its x gives its y.
        const vec2 want = reference_at(*r.curve, got[0]);
        EXPECT_NEAR(got[1], want[1], 1e-9);
    }
    // The first point's x gives the point itself; the last point's x and
    // anything outside give (-1, -1).
    EXPECT_EQ(s_curve.evaluate_at(0.0), (vec2{0, 0}));
    for (double x : {1.0, -0.1, 1.5, nan_v})
        EXPECT_EQ(s_curve.evaluate_at(x), (vec2{-1, -1})) << x;
    EXPECT_EQ(curve_interface{}.evaluate_at(0.5), (vec2{-1, -1}));
}

TEST(curve_interface, the_parameter_search_ends_on_every_curve)
{
    // Handles that send the segment's x back and forth, a NaN abscissa and a
    // tolerance no halving reaches: each search ends, with -1 or a parameter
    // whose x lies within the tolerance.
    const curve_interface wild = make_curve({pt({0, 0}, {0, 0}, {5, 0}), pt({1, 1}, {-4, 1}, {1, 1})});
    for (double x : {0.1, 0.5, 0.9}) {
        const double t = wild.find_parameter(0, 0, 1, x, 0.001);
        if (t >= 0) {
            EXPECT_LT(std::abs(wild.bezier(0, t)[0] - x), 0.001);
        }
        const vec2 v = wild.evaluate_at(x);
        EXPECT_TRUE(v == (vec2{-1, -1}) || std::abs(v[0] - x) < 0.001);
    }
    EXPECT_EQ(wild.find_parameter(0, 0, 1, nan_v, 0.001), -1);
    const curve_interface line = make_curve({pt({0, 0}, {0, 0}, {1.0 / 3, 0}), pt({1, 1}, {2.0 / 3, 1}, {1, 1})});
    EXPECT_EQ(line.find_parameter(0, 0, 1, 0.3, 0.0), -1);
    EXPECT_EQ(line.find_parameter(0, 0, 1, 1.2, 0.001), -1);
    EXPECT_EQ(line.find_parameter(5, 0, 1, 0.5, 0.001), -1);
}

TEST(curve_interface, next_point_id_takes_the_first_free_index)
{
    const std::vector<std::pair<std::vector<int>, int>> rows = {
        {{0, 1, 2}, 3}, {{1, 2}, 0}, {{0, 0, 1}, 1}, {{0, 1, 3}, 2}, {{}, 0}, {{-1, -1}, 0}, {{2, 0, 1}, 3}};
    for (const auto& [ids, want] : rows) {
        curve_interface c;
        for (int id : ids)
            c.control_points_.push_back(pt({0, 0}, {0, 0}, {0, 0}, id));
        EXPECT_EQ(c.next_point_id(), want);
    }
    curve_interface c;
    c.add_point({0.5, 0.25});
    control_point p = control_point::blank({1, 1});
    c.push_point(p);
    ASSERT_EQ(c.control_points_.size(), 2u);
    EXPECT_EQ(c.control_points_[0].id, 0);
    EXPECT_EQ(c.control_points_[0].ease_in, (vec2{0.05, -0.05}));
    EXPECT_EQ(c.control_points_[0].draw_ease_out, (vec2{-0.05, 0.05}));
    EXPECT_EQ(c.control_points_[1].id, 1);
    EXPECT_EQ(p.id, 1);
    EXPECT_EQ(c.current_point_, 1);
}

TEST(curve_interface, smooth_curves_follow_the_neighbours_slopes)
{
    // Two points: handles (0.33333, 0.33333) off the ends whatever the points.
    const auto two = make_smooth_curve({{0, 1}, {10, -4}});
    EXPECT_NEAR(two[0].ease_out[0], 0.33333, 1e-12);
    EXPECT_NEAR(two[0].ease_out[1], 1.33333, 1e-12);
    EXPECT_NEAR(two[1].ease_in[0], 10 - 0.33333, 1e-12);
    EXPECT_NEAR(two[1].ease_in[1], -4 - 0.33333, 1e-12);
    EXPECT_EQ(two[0].ease_in, (vec2{0, 1}));

    const auto three = make_smooth_curve({{0, 0}, {1, 1}, {3, 1}});
    // Inner: a = 1, b = 2, s = 0 * 1/3 + 1 * 2/3.
    const double s = 2.0 / 3;
    EXPECT_NEAR(three[1].ease_in[0], 1 - 0.33333, 1e-12);
    EXPECT_NEAR(three[1].ease_in[1], 1 - 0.33333 * s, 1e-12);
    EXPECT_NEAR(three[1].ease_out[0], 1 + 0.33333 * 2, 1e-12);
    EXPECT_NEAR(three[1].ease_out[1], 1 + 0.33333 * 2 * s, 1e-12);
    const double g0 = three[1].ease_in[0];
    EXPECT_NEAR(three[0].ease_out[0], 0.33333 * g0, 1e-12);
    EXPECT_NEAR(three[0].ease_out[1], 0.33333 * three[1].ease_in[1], 1e-12);
    const double g1 = 3 - three[1].ease_out[0];
    EXPECT_NEAR(three[2].ease_in[0], 3 - 0.33333 * g1, 1e-12);
    EXPECT_NEAR(three[2].ease_in[1], 1 - 0.33333 * (1 - three[1].ease_out[1]), 1e-12);
    for (const auto& p : three) {
        EXPECT_EQ(p.id, -1);
        EXPECT_EQ(p.interpolation_type, 0);
    }
    EXPECT_TRUE(make_smooth_curve({}).empty());
    EXPECT_EQ(make_smooth_curve({{2, 3}})[0].ease_out, (vec2{2, 3}));

    // Neighbours at the same x: level, finite handles instead of a division by zero.
    for (const auto& q : std::vector<std::vector<vec2>>{{{0, 0}, {0, 1}, {1, 2}},
                                                        {{0, 0}, {1, 1}, {1, 2}},
                                                        {{0, 0}, {1, 1}, {0, 2}},
                                                        {{0.5, 0}, {0.5, 1}, {0.5, 2}}}) {
        const auto out = make_smooth_curve(q);
        for (const auto& p : out)
            for (const vec2* v : {&p.ease_in, &p.ease_out})
                EXPECT_TRUE(std::isfinite((*v)[0]) && std::isfinite((*v)[1]));
        EXPECT_EQ(out[1].ease_in[1], q[1][1]);
        EXPECT_EQ(out[1].ease_out[1], q[1][1]);
    }
}

TEST(curve_interface, nearest_part_picks_within_a_hundredth)
{
    const curve_interface c = make_curve({pt({0, 0}, {0, 0}, {0.3, 0.1}), pt({1, 1}, {0.7, 0.9}, {1, 1})});
    struct row {
        vec2 at;
        int index;
        int part;
    };
    // Ties keep the earlier candidate: the first point's in-handle is its position.
    for (const row& r : {row{{0, 0}, 0, 0}, row{{0.305, 0.1}, 0, 2}, row{{0.7, 0.895}, 1, 1}, row{{1, 1}, 1, 0}}) {
        int index = 7, part = 7;
        c.nearest_part(r.at, index, part);
        EXPECT_EQ(index, r.index);
        EXPECT_EQ(part, r.part);
    }
    int index = 7, part = 7;
    c.nearest_part({0.5, 0.5}, index, part);
    EXPECT_EQ(index, -1);
    curve_interface{}.nearest_part({0, 0}, index, part);
    EXPECT_EQ(index, -1);
}

TEST(curve_interface, drawn_segments_take_bounded_samples)
{
    curve_interface c = make_curve({pt({0, 0}, {0, 0}, {0, 0}), pt({0.1, 0}, {0, 0}, {0, 0}),
                                    pt({100.1, 0}, {0, 0}, {0, 0}), pt({1e300, 0}, {0, 0}, {0, 0}),
                                    pt({nan_v, 0}, {0, 0}, {0, 0})});
    EXPECT_EQ(c.segment_samples(0, 1), 4);
    EXPECT_EQ(c.segment_samples(1, 1), 100);
    EXPECT_EQ(c.segment_samples(1, 3.5), 350);
    EXPECT_EQ(c.segment_samples(2, 1), curve_interface::max_segment_samples);
    EXPECT_EQ(c.segment_samples(3, 1), 4);

    // Strips join: each begins with the last vertex of the one before; the
    // last ends on the last point; a step segment keeps its start's y.
    curve_interface s = make_curve({pt({0, 0}, {0, 0}, {0.3, 0.3}), pt({1, 1}, {0.7, 0.7}, {1.3, 1}),
                                    pt({2, 0}, {1.7, 0}, {2, 0})});
    s.control_points_[1].interpolation_type = 2;
    const auto strips = s.line_strips(1);
    ASSERT_EQ(strips.size(), 2u);
    EXPECT_EQ(strips[0].size(), 4u);
    EXPECT_EQ(strips[1].size(), 1u + 4u + 1u);
    EXPECT_EQ(strips[1].front(), strips[0].back());
    EXPECT_EQ(strips[1].back(), (vec2{2, 0}));
    for (std::size_t j = 1; j + 1 < strips[1].size(); ++j)
        EXPECT_EQ(strips[1][j][1], 1);
    EXPECT_TRUE(make_curve({pt({0, 0}, {0, 0}, {0, 0})}).line_strips(1).empty());
}

TEST(curve_interface, points_compare_every_field_nan_as_different)
{
    const control_point a = pt({0.5, 0.5}, {0.4, 0.4}, {0.6, 0.6}, 3);
    EXPECT_FALSE(a != a);
    std::vector<control_point> changed(9, a);
    changed[0].position[0] = 0.51;
    changed[1].ease_angle = 1;
    changed[2].selected = true;
    changed[3].id = 4;
    changed[4].active = false;
    changed[5].ease_out_shown = false;
    changed[6].interpolation_type = 1;
    changed[7].draw_ease_in[1] = 2;
    changed[8].ease_angle = nan_v;
    for (const auto& c : changed)
        EXPECT_TRUE(a != c);
    EXPECT_TRUE(changed[8] != changed[8]);
}

std::string written(const curve_interface& c)
{
    std::ostringstream os;
    c.write_xml(os);
    return os.str();
}

TEST(curve_interface, xml_is_written_line_by_line_and_read_back_byte_for_byte)
{
    curve_interface c = make_curve({pt({0, 0.25}, {0, 0}, {0.5, 0.25}, 0)});
    c.control_points_[0].draw_ease_out = {250, std::numeric_limits<double>::infinity()};
    c.control_points_[0].selected = true;
    c.control_points_[0].interpolation_type = 2;
    const std::string want = "<curve_interface>\n"
                             "<control_points_size> 1</control_points_size>\n"
                             "<control_point_iter> <control_point>\n"
                             "<position>\n0 0.25\n</position>\n\n"
                             "<ease_in>\n0 0\n</ease_in>\n\n"
                             "<ease_out>\n0.5 0.25\n</ease_out>\n\n"
                             "<draw_ease_in>\n0 0\n</draw_ease_in>\n\n"
                             "<draw_ease_out>\n250 0\n</draw_ease_out>\n\n"
                             "<ease_angle>\n3.14159\n</ease_angle>\n\n"
                             "<selected>\n1\n</selected>\n\n"
                             "<interpolation_type>\n2\n</interpolation_type>\n\n"
                             "<id>\n0\n</id>\n\n"
                             "</control_point>\n"
                             " </control_point_iter>\n"
                             "</curve_interface>\n";
    EXPECT_EQ(written(c), want);

    curve_interface many = make_curve(make_smooth_curve({{0, 0}, {0.2, 0.7}, {0.6, 0.1}, {1, 1}}));
    for (std::size_t i = 0; i < many.control_points_.size(); ++i) {
        many.control_points_[i].id = static_cast<int>(i) * 2;
        many.control_points_[i].draw_ease_in = {10.5 * i, 20.25};
        many.control_points_[i].selected = i == 2;
        many.control_points_[i].ease_in_shown = false;
    }
    const std::string text = written(many);
    curve_interface back;
    std::istringstream is(text + "<next>");
    back.read_xml(is);
    EXPECT_EQ(written(back), text);
    ASSERT_EQ(back.control_points_.size(), 4u);
    // The display flags are not written: they stay as the new points had them.
    EXPECT_TRUE(back.control_points_[1].ease_in_shown);
    std::string rest;
    is >> rest;
    EXPECT_EQ(rest, "<next>");

    // Another element first: the stream is put back, the curve unchanged.
    std::istringstream other("<curve_other> 1");
    back.read_xml(other);
    EXPECT_EQ(written(back), text);
    other >> rest;
    EXPECT_EQ(rest, "<curve_other>");
}

TEST(curve_interface, xml_counts_resize_from_the_front_and_bad_values_are_refused)
{
    curve_interface c;
    for (int i = 0; i < 5; ++i)
        c.add_point({0.1 * i, 0});
    // Two points read into five: the first three go, the elements overwrite 0 and 1.
    curve_interface two = make_curve({pt({0.7, 0.7}, {0, 0}, {0, 0}, 0), pt({0.9, 0.9}, {0, 0}, {0, 0}, 1)});
    std::istringstream is(written(two));
    c.read_xml(is);
    ASSERT_EQ(c.control_points_.size(), 2u);
    EXPECT_EQ(c.control_points_[0].position, (vec2{0.7, 0.7}));
    EXPECT_EQ(c.control_points_[1].position, (vec2{0.9, 0.9}));

    struct row {
        const char* count;
        std::size_t size_after;
    };
    // Counts below zero or beyond the bound change nothing and are logged.
    for (const row& r : {row{"-3", 2}, row{"2000000000", 2}, row{"3", 3}}) {
        kesa::test::log_capture log;
        curve_interface d = c;
        std::istringstream text(std::string("<curve_interface> <control_points_size> ") + r.count +
                                "</control_points_size> </curve_interface>");
        d.read_xml(text);
        EXPECT_EQ(d.control_points_.size(), r.size_after) << r.count;
        EXPECT_EQ(log.containing("is refused").size(), r.size_after == 3 ? 0u : 1u);
        if (r.size_after == 3) {
            EXPECT_EQ(d.control_points_[2].id, 2);
            EXPECT_EQ(d.current_point_, 2);
        }
    }

    // A non-finite coordinate is refused; the field keeps its value.
    kesa::test::log_capture log;
    curve_interface d = c;
    std::istringstream text("<curve_interface> <control_point_iter> <control_point>\n<position>\nnan 1\n</position>\n"
                            "<ease_in>\n0.25 inf\n</ease_in>\n<id>\n9\n</id>\n</control_point>\n </control_point_iter>\n"
                            "<control_point_iter> <control_point> <id> 4 </id> </control_point> </control_point_iter>\n"
                            "<control_point_iter> <control_point> <id> 5 </id> </control_point> </control_point_iter>\n"
                            "</curve_interface>");
    d.read_xml(text);
    EXPECT_EQ(d.control_points_[0].position, (vec2{0.7, 0.7}));
    EXPECT_EQ(d.control_points_[0].id, 9);
    EXPECT_EQ(d.control_points_[1].id, 4);
    EXPECT_EQ(d.control_points_.size(), 2u);
    EXPECT_EQ(log.containing("non-finite").size(), 2u);

    // A wrong closing token is reported and reading goes on.
    log.clear();
    std::istringstream wrong("<curve_interface> <control_points_size> 1 </wrong> </curve_interface>");
    curve_interface e;
    e.read_xml(wrong);
    EXPECT_EQ(e.control_points_.size(), 1u);
    EXPECT_EQ(log.containing("token == \"</control_points_size>\"").size(), 1u);
}

} // namespace
