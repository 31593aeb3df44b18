#include <gtest/gtest.h>

#include "kesa/math/vector_ops.h"

namespace {

using kesa::math::vector;

TEST(vector_ops, normalise_in_place_keeping_zero)
{
    vector<3, double> d{3, 0, 4};
    kesa::math::normalize(d);
    EXPECT_DOUBLE_EQ(d[0], 0.6);
    EXPECT_DOUBLE_EQ(d[1], 0);
    EXPECT_DOUBLE_EQ(d[2], 0.8);
    vector<3, double> zero{0, 0, 0};
    kesa::math::normalize(zero);
    EXPECT_EQ(zero, (vector<3, double>{0, 0, 0}));
    EXPECT_EQ(kesa::math::normalized({0, -2, 0}), (vector<3, double>{0, -1, 0}));

    vector<3, float> f{0, 0, -5};
    kesa::math::normalize(f);
    EXPECT_EQ(f, (vector<3, float>{0, 0, -1}));
    vector<3, float> fz{};
    kesa::math::normalize(fz);
    EXPECT_EQ(fz, (vector<3, float>{}));
}

} // namespace
