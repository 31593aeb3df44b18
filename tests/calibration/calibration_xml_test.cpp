#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kesa/calibration/multi_view_calibration_xml.h"
#include "kesa/xml_utils.h"

namespace kesa::calibration {
namespace {

std::string write_priors(const priors& p)
{
    std::ostringstream os;
    priors::write_xml(p, os);
    return os.str();
}

priors read_priors(const std::string& text, priors p = {})
{
    std::istringstream is(text);
    priors::read_xml(p, is);
    return p;
}

priors sample_priors()
{
    priors p;
    intrinsics_prior ip;
    ip.focal_length = scalar_prior(1.25, 0.01);
    ip.principal_point = vector2_prior(vec2{0.6, 0.4}, vec2{0.0, 0.0});
    ip.lens_type = 1;
    p.intrinsics[3] = ip;
    extrinsics_prior ep;
    ep.translation = translation_prior(vec3{1, 2, 3}, 0.5);
    mat3 r;
    r(0, 1) = 0.25;
    ep.rotation = rotation_prior(r, 0.0);
    p.extrinsics[0xFFFFFFFFFFFFFFFFull] = ep;
    p.pixels[3][7] = pixel_prior(vec2{0.1, 0.2}, 1e-6);
    p.pixels[3][8] = pixel_prior(vec2{0.3, 0.4});
    p.pixels[4][1] = pixel_prior(vec2{0.5, 0.6}, 2.0);
    p.reconstruction.positions[9] = point_prior(vec3{1, 2, 3}, vec3{0.1, 0.2, 0.0});
    p.reconstruction.distances[{1, 9}] = scalar_prior(2.5, 0.001);
    p.reconstruction.distances[{2, 0}] = scalar_prior(1.0);
    return p;
}

TEST(calibration_xml, default_priors_element)
{
    EXPECT_EQ(write_priors(priors{}),
              "<priors>\n<reconstruction>\n<reconstruction_prior>\n</reconstruction_prior>\n\n</reconstruction>\n"
              "</priors>\n");
}

TEST(calibration_xml, priors_defaults_and_absence)
{
    const intrinsics_prior ip;
    const mat3 k = ip.intrinsic_matrix();
    const double expect[9] = {1, 0, 0.5, 0, 1, 0.5, 0, 0, 1};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(k[i], expect[i]);
    EXPECT_EQ(scalar_prior::no_prior_variance(), std::ldexp(1.0, 1022));
    EXPECT_TRUE(rotation_prior(mat3{}).is_absent());
    EXPECT_TRUE(translation_prior(vec3{}).is_absent());
    for (double v : {0.0, -1.0, 1.0})
        EXPECT_FALSE(translation_prior(vec3{}, v).is_absent()) << v;
    EXPECT_TRUE(translation_prior(vec3{}, std::ldexp(1.0, 1022)).is_absent());
    // Distances iterate by the first id, then the second.
    const priors p = sample_priors();
    auto it = p.reconstruction.distances.begin();
    EXPECT_EQ(it->first, (std::pair<std::uint64_t, std::uint64_t>{1, 9}));
    EXPECT_EQ((++it)->first, (std::pair<std::uint64_t, std::uint64_t>{2, 0}));
}

void expect_same(const priors& a, const priors& b)
{
    ASSERT_EQ(a.intrinsics.size(), b.intrinsics.size());
    for (const auto& [id, ip] : a.intrinsics) {
        const intrinsics_prior& other = b.intrinsics.at(id);
        EXPECT_EQ(ip.focal_length.mean, other.focal_length.mean);
        EXPECT_EQ(ip.focal_length.variance, other.focal_length.variance);
        EXPECT_EQ(ip.principal_point.mean, other.principal_point.mean);
        EXPECT_EQ(ip.lens_type, other.lens_type);
    }
    ASSERT_EQ(a.extrinsics.size(), b.extrinsics.size());
    for (const auto& [id, ep] : a.extrinsics) {
        EXPECT_EQ(ep.rotation.mean, b.extrinsics.at(id).rotation.mean);
        EXPECT_EQ(ep.translation.mean, b.extrinsics.at(id).translation.mean);
        EXPECT_EQ(ep.translation.variance, b.extrinsics.at(id).translation.variance);
    }
    ASSERT_EQ(a.pixels.size(), b.pixels.size());
    for (const auto& [id, points] : a.pixels) {
        ASSERT_EQ(points.size(), b.pixels.at(id).size());
        for (const auto& [pid, obs] : points) {
            EXPECT_EQ(obs.mean, b.pixels.at(id).at(pid).mean);
            EXPECT_EQ(obs.variance > 1e300, b.pixels.at(id).at(pid).variance > 1e300);
        }
    }
    EXPECT_EQ(a.reconstruction.positions.at(9).variance, b.reconstruction.positions.at(9).variance);
    ASSERT_EQ(a.reconstruction.distances.size(), b.reconstruction.distances.size());
    EXPECT_EQ(a.reconstruction.distances.at({1, 9}).mean, b.reconstruction.distances.at({1, 9}).mean);
}

TEST(calibration_xml, priors_round_trip_and_no_prior_variance)
{
    const priors p = sample_priors();
    std::ostringstream os;
    os.precision(17);
    priors::write_xml(p, os);
    const priors exact = read_priors(os.str());
    expect_same(p, exact);
    EXPECT_TRUE(exact.pixels.at(3).at(8).is_absent());

    // With the default six digits the no-prior variance comes back smaller.
    const priors rough = read_priors(write_priors(p));
    expect_same(p, rough);
    const double back = rough.pixels.at(3).at(8).variance;
    EXPECT_EQ(back, 4.49423e+307);
    EXPECT_LT(back, scalar_prior::no_prior_variance());
    EXPECT_FALSE(rough.pixels.at(3).at(8).is_absent());
}

TEST(calibration_xml, reads_merge_and_replace)
{
    priors first;
    first.pixels[3][1] = pixel_prior(vec2{1, 1}, 1.0);
    first.pixels[5][1] = pixel_prior(vec2{5, 5}, 1.0);
    first.intrinsics[3].skew = scalar_prior(0.5, 1.0);
    first.intrinsics[4].skew = scalar_prior(0.7, 1.0);
    priors second;
    second.pixels[3][2] = pixel_prior(vec2{2, 2}, 1.0);
    second.intrinsics[3].skew = scalar_prior(-0.5, 1.0);
    const priors merged = read_priors(write_priors(second), read_priors(write_priors(first)));
    EXPECT_EQ(merged.intrinsics.at(3).skew.mean, -0.5);
    EXPECT_EQ(merged.intrinsics.at(4).skew.mean, 0.7);
    // A pixels element replaces the whole map of its model.
    EXPECT_EQ(merged.pixels.at(3).size(), 1u);
    EXPECT_EQ(merged.pixels.at(3).count(2), 1u);
    EXPECT_EQ(merged.pixels.at(5).size(), 1u);
}

TEST(calibration_xml, keyed_entries_and_odd_orders)
{
    struct row {
        const char* text;
        std::size_t intrinsics, distances;
        std::uint64_t distance_key1;
    };
    const row rows[] = {
        // id after the value: the entry is skipped
        {"<priors>\n<intrinsics>\n<parameters>\n<intrinsics_prior>\n</intrinsics_prior>\n</parameters>\n<id>\n4\n"
         "</id>\n</intrinsics>\n</priors>\n",
         0, 0, 0},
        // no id2: stored under 0
        {"<priors>\n<reconstruction>\n<reconstruction_prior>\n<distances>\n<id1>\n6\n</id1>\n<distance>\n"
         "<prior_distribution>\n<mean>\n2\n</mean>\n</prior_distribution>\n</distance>\n</distances>\n"
         "</reconstruction_prior>\n</reconstruction>\n</priors>\n",
         0, 1, 6},
        // unknown children are skipped whole
        {"<priors>\n<other>\n<intrinsics>\n</intrinsics>\n</other>\n<intrinsics>\n<id>\n2\n</id>\n<parameters>\n"
         "<intrinsics_prior>\n<lens_type>\nfish\n</lens_type>\n</intrinsics_prior>\n</parameters>\n</intrinsics>\n"
         "</priors>\n",
         1, 0, 0},
    };
    for (const row& r : rows) {
        const priors p = read_priors(r.text);
        EXPECT_EQ(p.intrinsics.size(), r.intrinsics) << r.text;
        ASSERT_EQ(p.reconstruction.distances.size(), r.distances) << r.text;
        if (r.distances) {
            const auto& [key, d] = *p.reconstruction.distances.begin();
            EXPECT_EQ(key.first, r.distance_key1);
            EXPECT_EQ(key.second, 0u);
            EXPECT_EQ(d.mean, 2.0);
            EXPECT_TRUE(d.is_absent());
        }
    }
    // A lens type that is not a number keeps the default.
    EXPECT_EQ(read_priors(rows[2].text).intrinsics.at(2).lens_type, 0);
}

TEST(calibration_xml, projection_model_element)
{
    mat3 r;
    r(0, 2) = NAN;
    projection_model m(NAN, 1.5, 0.1, vec2{0.01, -0.02}, vec2{0.1, 0.2}, r, vec3{1, NAN, INFINITY});
    m.set_lens_type(2);
    std::ostringstream os;
    projection_model::write_xml(m, os);
    EXPECT_EQ(os.str(), "<projection_model>\n<aspect_ratio>\nnan\n</aspect_ratio>\n<focal_length>\n1.5\n"
                        "</focal_length>\n<skew>\n0.1\n</skew>\n<center_offset>\n0.01 -0.02\n</center_offset>\n"
                        "<radial_distortion>\n0.1 0.2\n</radial_distortion>\n<lens_type>\n2\n</lens_type>\n"
                        "<rotation>\n1 0 0\n0 1 0\n0 0 1\n</rotation>\n<translation>\n1 0 0\n</translation>\n"
                        "</projection_model>\n");

    // Partial elements change only what they hold; another element is left alone.
    std::istringstream partial("<projection_model>\n<focal_length>\n2.5\n</focal_length>\n<lens_type>\nx\n"
                               "</lens_type>\n<translation>\n4 5 6\n</translation>\n</projection_model>\n<next>\n");
    projection_model read = m;
    projection_model::read_xml(read, partial);
    EXPECT_EQ(read.focal_length(), 2.5);
    EXPECT_EQ(read.lens_type(), 2);
    EXPECT_EQ(read.translation(), (vec3{4, 5, 6}));
    EXPECT_EQ(read.skew(), 0.1);
    std::string rest;
    partial >> rest;
    EXPECT_EQ(rest, "<next>");

    // A record built from parts has lens type 0; an element without
    // children is consumed up to its closing tag.
    projection_model from_parts(1.0, 2.0, 0.0, vec2{}, vec2{}, mat3{}, vec3{});
    EXPECT_EQ(from_parts.lens_type(), 0);
    std::istringstream empty("<projection_model>\n</projection_model>\n<after>\n");
    projection_model::read_xml(from_parts, empty);
    empty >> rest;
    EXPECT_EQ(rest, "<after>");
    EXPECT_EQ(from_parts.focal_length(), 2.0);

    std::istringstream other("<priors>\n</priors>\n");
    projection_model untouched;
    projection_model::read_xml(untouched, other);
    EXPECT_EQ(other.tellg(), 0);
    EXPECT_EQ(untouched.focal_length(), 1.0);
}

TEST(calibration_xml, multi_view_element)
{
    model_map models;
    models[3] = projection_model(1.1, 1.3, 0, vec2{0.1, 0.0}, vec2{}, mat3{}, vec3{0, 0, 2});
    models[3].set_lens_type(1);
    point_map points{{7, vec3{0.5, 1, 2}}, {8, vec3{1, NAN, -INFINITY}}};
    const priors p = sample_priors();
    std::ostringstream os;
    write_multi_view_calibration(os, p, models, points);
    const std::string text = os.str();
    EXPECT_NE(text.find("<reconstruction>\n<id>\n7\n</id>\n<point>\n0.5 1 2\n</point>\n</reconstruction>\n"),
              std::string::npos);
    EXPECT_NE(text.find("<point>\n1 0 0\n</point>"), std::string::npos);
    EXPECT_EQ(text.rfind("</models>\n<reconstruction>", text.find("<point>")) != std::string::npos, true);

    std::istringstream is(text);
    xml_utils::xml_reader reader(is);
    priors rp;
    model_map rm;
    point_map rpts;
    ASSERT_TRUE(read_multi_view_calibration(reader, rp, rm, rpts));
    expect_same(p, rp);
    ASSERT_EQ(rm.size(), 1u);
    EXPECT_EQ(rm.at(3).focal_length(), 1.3);
    EXPECT_EQ(rm.at(3).lens_type(), 1);
    EXPECT_EQ(rpts.at(7), (vec3{0.5, 1, 2}));
    EXPECT_EQ(rpts.at(8), (vec3{1, 0, 0}));

    // Entries without an id first are skipped; a repeated id replaces.
    std::istringstream odd("<multi_view_calibration>\n<reconstruction>\n<point>\n1 1 1\n</point>\n<id>\n1\n</id>\n"
                           "</reconstruction>\n<reconstruction>\n<id>\n2\n</id>\n<point>\n1 2 3\n</point>\n"
                           "</reconstruction>\n<reconstruction>\n<id>\n2\n</id>\n<point>\n4 5 6\n</point>\n"
                           "</reconstruction>\n<models>\n<model>\n</model>\n</models>\n</multi_view_calibration>\n");
    xml_utils::xml_reader odd_reader(odd);
    point_map odd_points;
    model_map odd_models;
    priors odd_priors;
    ASSERT_TRUE(read_multi_view_calibration(odd_reader, odd_priors, odd_models, odd_points));
    EXPECT_EQ(odd_points.size(), 1u);
    EXPECT_EQ(odd_points.at(2), (vec3{4, 5, 6}));
    EXPECT_TRUE(odd_models.empty());

    std::istringstream absent("<other>\n</other>\n");
    xml_utils::xml_reader absent_reader(absent);
    EXPECT_FALSE(read_multi_view_calibration(absent_reader, odd_priors, odd_models, odd_points));
    EXPECT_EQ(absent.tellg(), 0);
}

} // namespace
} // namespace kesa::calibration
