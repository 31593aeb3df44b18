#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/vision/similarity.h"

namespace kesa::vision {
namespace {

using v3 = math::vector<3, double>;
using m3 = math::matrix<3, 3, double>;

v3 apply(const m3& r, double s, const v3& p, const v3& t)
{
    v3 out;
    for (int i = 0; i < 3; ++i)
        out[i] = s * (r(i, 0) * p[0] + r(i, 1) * p[1] + r(i, 2) * p[2]) + t[i];
    return out;
}

TEST(similarity, recovers_scale_rotation_and_translation)
{
    const std::vector<v3> p{{0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {1, 1, 1}};
    m3 rot;
    const double c = std::cos(0.7), s = std::sin(0.7);
    rot(0, 0) = c, rot(0, 1) = -s, rot(1, 0) = s, rot(1, 1) = c;
    struct row {
        double scale;
        m3 r;
        v3 t;
    };
    for (const row& r : {row{1.0, rot, v3{1, -2, 3}}, row{2.0, m3{}, v3{}}, row{0.5, rot, v3{0, 0, 5}}}) {
        std::vector<v3> q;
        for (const v3& x : p)
            q.push_back(apply(r.r, r.scale, x, r.t));
        double scale = 0;
        m3 rr;
        v3 t;
        ASSERT_TRUE(estimate_similarity(p, q, scale, rr, t));
        EXPECT_NEAR(scale, r.scale, 1e-12);
        for (int i = 0; i < 9; ++i)
            EXPECT_NEAR(rr[i], r.r[i], 1e-12);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(t[i], r.t[i], 1e-12);
    }
}

TEST(similarity, degenerate_inputs)
{
    double s = -1;
    m3 r;
    v3 t{9, 9, 9};
    EXPECT_FALSE(estimate_similarity({}, {}, s, r, t));
    EXPECT_FALSE(estimate_similarity({v3{}}, {v3{}, v3{}}, s, r, t));
    EXPECT_EQ(s, -1);
    EXPECT_EQ(t, (v3{9, 9, 9}));
    // One pair: scale 1 and R p + t lands on q.
    const v3 p{1, 2, 3}, q{-4, 5, 0.5};
    ASSERT_TRUE(estimate_similarity({p}, {q}, s, r, t));
    EXPECT_EQ(s, 1.0);
    const v3 moved = apply(r, 1.0, p, t);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(moved[i], q[i], 1e-12);
}

} // namespace
} // namespace kesa::vision
