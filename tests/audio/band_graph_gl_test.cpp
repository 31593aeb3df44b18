#include "kesa/audio/band_graph.h"

#include <cstdlib>

#include "tests/gl/draw_test_support.h"
#include "tests/support/test_support.h"

using kesa::audio::band_graph;
using kesa::test::blank;
using kesa::test::rgba;

namespace {

using band_graph_test = kesa::test::draw_fixture;

// Channels within 2 of the expected value (blending rounds), alpha ignored.
::testing::AssertionResult colour_near(const rgba& got, int r, int g, int b)
{
    if (std::abs(got[0] - r) <= 2 && std::abs(got[1] - g) <= 2 && std::abs(got[2] - b) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "got (" << int(got[0]) << ", " << int(got[1]) << ", " << int(got[2])
                                         << ") instead of (" << r << ", " << g << ", " << b << ")";
}

// Four bands in 64 x 64 pixels: slots of 16, bars standing on the bottom
// edge (row 0 here, the drawing being y-down), grid lines every 8 rows,
// labels too wide for the slots.
TEST_F(band_graph_test, draws_bars_held_levels_and_range_lines_and_leaves_the_state_as_found)
{
    band_graph graph;
    graph.bands = {{100, 140, 0.75, 0.0}, {200, 300, 0.75, 0.0}, {400, 600, 0.0, 0.3}, {800, 1200, 0.0, 0.0}};
    graph.full_scale = 2.0;
    graph.gain = 2.0;
    graph.highlighted_band = 1;
    graph.range_min = 0.1;
    graph.range_max = 0.9;

    glEnable(GL_DEPTH_TEST);
    glBlendFunc(GL_ONE, GL_ZERO);
    glTranslatef(5, 0, 0);
    std::array<double, 16> modelview{}, projection{};
    glGetDoublev(GL_MODELVIEW_MATRIX, modelview.data());
    glGetDoublev(GL_PROJECTION_MATRIX, projection.data());

    kesa::audio::draw_band_graph(graph, size, size);
    const auto image = pixels();

    // Band 0: red up to half its 48 rows, blended at 0.75 over black.
    EXPECT_TRUE(colour_near(at(image, 8, 12), 133, 14, 20));
    // Band 1, highlighted: grey 0.6 at 0.6 below, white at the top.
    EXPECT_TRUE(colour_near(at(image, 24, 12), 92, 92, 92));
    EXPECT_TRUE(colour_near(at(image, 24, 47), 250, 250, 250)) << "near the white top";
    EXPECT_EQ(at(image, 24, 50), blank); // above the bar
    EXPECT_EQ(at(image, 0, 12), blank);  // the gap between slots
    // Band 2: no bar, its held level 0.3 as a grey line at row 19.
    EXPECT_TRUE(colour_near(at(image, 40, 19), 92, 92, 92));
    EXPECT_EQ(at(image, 40, 21), blank);
    // Grid: the middle line at row 32, width 2.
    EXPECT_TRUE(colour_near(at(image, 56, 32), 41, 41, 41));
    // Range lines across the width: yellow at 0.1, orange at 0.9 of the height.
    EXPECT_TRUE(colour_near(at(image, 56, 6), 153, 153, 0));
    EXPECT_TRUE(colour_near(at(image, 56, 58), 153, 77, 0));

    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    GLint source = 0, destination = 0;
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(source, GL_ONE);
    EXPECT_EQ(destination, GL_ZERO);
    std::array<double, 16> after{};
    glGetDoublev(GL_MODELVIEW_MATRIX, after.data());
    EXPECT_EQ(after, modelview);
    glGetDoublev(GL_PROJECTION_MATRIX, after.data());
    EXPECT_EQ(after, projection);
    glDisable(GL_DEPTH_TEST);
}

} // namespace
