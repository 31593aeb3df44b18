// The UV test grids: cell colours by row pattern and column ramp, partial
// cells at the right and bottom edges, the black grid lines with and
// without quarter lines, and one texture per resolution.
#include <GL/glew.h>

#include <array>
#include <cstdint>

#include "kesa/sg/render/grid_texture_cache.h"
#include "tests/gl/gl_test_support.h"

using kesa::sg::render::grid_texture_cache;

namespace {

using grid_textures = kesa::test::texture_fixture;

/// The pixel at `x`, `y` counted from the top left.
std::array<int, 3> pixel(const std::vector<std::uint8_t>& rgba, int width, int height, int x, int y)
{
    const std::size_t i = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

std::array<int, 3> bytes(const std::array<double, 4>& c)
{
    return {static_cast<int>(c[0] * 255 + 0.5), static_cast<int>(c[1] * 255 + 0.5), static_cast<int>(c[2] * 255 + 0.5)};
}

} // namespace

TEST(grid_texture_cache_colours, rows_repeat_every_six_and_columns_ramp_to_the_middle)
{
    // Nine whole columns: column 0 palest, the middle strongest.
    EXPECT_EQ(grid_texture_cache::cell_colour(0, 9, 0), (std::array<double, 4>{0, 0, 1, 1}));
    EXPECT_EQ(grid_texture_cache::cell_colour(9, 9, 5), (std::array<double, 4>{0.5, 0, 1, 1}));
    EXPECT_EQ(grid_texture_cache::cell_colour(3, 9, 2), grid_texture_cache::cell_colour(3, 9, 8));
    const auto middle = grid_texture_cache::cell_colour(4, 8, 3);
    EXPECT_EQ(middle, (std::array<double, 4>{1, 1, 1, 1}));
    // Narrower than a cell: the middle colour, not a division by zero.
    EXPECT_EQ(grid_texture_cache::cell_colour(0, 0, 4), (std::array<double, 4>{1, 1, 1, 1}));
    EXPECT_EQ(grid_texture_cache::cell_label(0, 0), "1-1");
    EXPECT_EQ(grid_texture_cache::cell_label(9, 5), "10-6");
}

TEST_F(grid_textures, a_full_hd_grid_has_ten_by_six_cells_and_its_lines)
{
    const int w = 1920, h = 1080;
    for (bool subdivision : {false, true}) {
        SCOPED_TRACE(subdivision);
        grid_texture_cache cache;
        const auto& texture = cache.ensure_grid(1, {w, h}, subdivision);
        ASSERT_EQ(texture.get_width(), w);
        const auto rgba = kesa::test::texture_rgba(texture);
        struct probe {
            int x, y;
            std::array<int, 3> expected;
        };
        const probe probes[] = {
            // Cells, 40 pixels into each (clear of lines and labels).
            {40, 40, bytes(grid_texture_cache::cell_colour(0, 9, 0))},
            {1040, 240, bytes(grid_texture_cache::cell_colour(5, 9, 1))},
            {840, 640, bytes(grid_texture_cache::cell_colour(4, 9, 3))},
            // The partial last column (120 wide) and row (80 high).
            {1840, 1040, bytes(grid_texture_cache::cell_colour(9, 9, 5))},
            // Lines: at 0, every 200, and along the right and bottom edges.
            {5, 500, {0, 0, 0}},
            {409, 500, {0, 0, 0}},
            {1905, 500, {0, 0, 0}},
            {500, 1075, {0, 0, 0}},
            {500, 205, {0, 0, 0}},
        };
        for (const probe& p : probes) {
            SCOPED_TRACE(::testing::Message() << p.x << ", " << p.y);
            const auto got = pixel(rgba, w, h, p.x, p.y);
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(got[k], p.expected[k], 2);
        }
        // A quarter line 50 pixels into a cell only with subdivision.
        const auto quarter = pixel(rgba, w, h, 50, 40);
        EXPECT_EQ(quarter == (std::array<int, 3>{0, 0, 0}), subdivision);
    }
}

TEST_F(grid_textures, one_texture_per_resolution_until_cleared)
{
    grid_texture_cache cache;
    const auto& a = cache.ensure_grid(1, {400, 300}, false);
    const auto& b = cache.ensure_grid(2, {400, 300}, false);
    EXPECT_EQ(a.gl_id(), b.gl_id());
    cache.ensure_grid(3, {256, 256}, false);
    EXPECT_EQ(cache.grid_count(), 2u);
    EXPECT_EQ(cache.get_texture(3)->get_width(), 256);
    EXPECT_EQ(cache.get_texture(4), nullptr);
    // Another size moves the object to that grid.
    cache.ensure_grid(1, {256, 256}, false);
    EXPECT_EQ(cache.get_texture(1), cache.get_texture(3));
    // Quarter lines are drawn into new grids only: the old ones go.
    cache.ensure_grid(1, {256, 256}, true);
    EXPECT_EQ(cache.grid_count(), 1u);
    EXPECT_EQ(cache.get_texture(2), nullptr);
    cache.clear();
    EXPECT_EQ(cache.grid_count(), 0u);
    EXPECT_EQ(cache.get_texture(1), nullptr);
}
