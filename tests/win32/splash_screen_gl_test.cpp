// The splash screen: its composed picture with the start-up labels, the
// fades' timing and blocking, and the calls that must change nothing.
#include <gtest/gtest.h>

#include <chrono>

#include "kesa/win32/splash_screen.h"
#include "tests/support/test_support.h"

namespace {

using kesa::win32::splash_screen;

kesa::picture_rgba8 plain_picture(int w, int h, std::uint8_t alpha)
{
    kesa::picture_rgba8 p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.set_pixel(x, y, {200, 100, 50, alpha});
    return p;
}

void add_startup_labels(splash_screen& s)
{
    s.add_label("version_label", 1, 1, 1, "Arial", 21, 170, 358, 100, 21, 0, 2, false, 1 | 4);
    s.add_label("build_type", 1, 1, 1, "Arial", 20, 170, 384, 250, 20, 0, 2, false, 1);
    s.add_label("version", 1, 1, 1, "Arial", 20, 170, 404, 250, 40, 0, 2, true, 1);
    s.add_label("progress", 1, 1, 1, "Arial", 16, 170, 576, 250, 32, 0, 1, false, 1);
    s.set_label_text("version_label", "Version");
    s.set_label_text("build_type", "SHOW");
    s.set_label_text("version", "11.5\n13437");
    s.set_label_text("progress", "Initializing...");
}

struct rect {
    int left, top, right, bottom;
    bool contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
};

/// Rows of a label rectangle that hold text (a pixel brighter than the picture).
std::vector<int> text_rows(const kesa::picture_rgba8& p, const rect& r)
{
    std::vector<int> rows;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (p.get_pixel(x, y)[1] > 120) {
                rows.push_back(y);
                break;
            }
    return rows;
}

TEST(splash_screen, labels_are_composed_premultiplied_over_the_picture)
{
    splash_screen s;
    s.set_image(plain_picture(1015, 926, 128));
    add_startup_labels(s);
    ASSERT_TRUE(s.compose());
    const auto& c = s.composed();
    ASSERT_EQ(c.width(), 1015);
    ASSERT_EQ(c.height(), 926);
    const rect labels[] = {{170, 358, 270, 379}, {170, 384, 420, 404}, {170, 404, 420, 444}, {170, 576, 420, 608}};
    // Outside the labels: the picture over black (premultiplied).
    const std::array<std::uint8_t, 4> over_black{100, 50, 25, 128};
    for (int y = 0; y < 926; y += 7)
        for (int x = 0; x < 1015; x += 5) {
            bool inside = false;
            for (const rect& r : labels)
                inside = inside || r.contains(x, y);
            if (!inside) {
                ASSERT_EQ(c.get_pixel(x, y), over_black) << x << "," << y;
            }
        }
    // White text over it: src + dst * (1 - coverage), never darker than the
    // picture, reaching white where the glyphs cover fully.
    for (const rect& r : labels) {
        SCOPED_TRACE(r.top);
        const auto rows = text_rows(c, r);
        EXPECT_FALSE(rows.empty());
        int full = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const auto px = c.get_pixel(x, y);
                EXPECT_GE(px[0], 100);
                EXPECT_GE(px[3], 128);
                // Premultiplied: no channel above alpha.
                EXPECT_LE(px[1], px[3]);
                full = std::max<int>(full, px[1]);
            }
        EXPECT_GE(full, 240) << "the glyphs' cores are white";
    }
    // The version wraps onto two lines: text in its upper and lower half.
    const auto version_rows = text_rows(c, labels[2]);
    ASSERT_FALSE(version_rows.empty());
    EXPECT_LT(version_rows.front(), 404 + 20);
    EXPECT_GE(version_rows.back(), 404 + 20);
    // The progress label is centred vertically in its 32 rows.
    const auto progress_rows = text_rows(c, labels[3]);
    ASSERT_FALSE(progress_rows.empty());
    EXPECT_GT(progress_rows.front(), 576 + 2);
    EXPECT_LT(progress_rows.back(), 608 - 2);

    // An empty text draws nothing; the others still are.
    s.set_label_text("build_type", "");
    ASSERT_TRUE(s.compose());
    EXPECT_TRUE(text_rows(s.composed(), labels[1]).empty());
    EXPECT_FALSE(text_rows(s.composed(), labels[0]).empty());
}

TEST(splash_screen, single_line_text_ends_with_an_ellipsis_at_a_word)
{
    splash_screen s;
    s.set_image(plain_picture(300, 60, 255));
    s.add_label("long", 1, 1, 1, "Arial", 16, 0, 0, 120, 30, 0, 2, false, 0);
    s.set_label_text("long", "Loading a rather long project name here");
    s.add_label("short", 1, 1, 1, "Arial", 16, 0, 30, 300, 30, 0, 2, false, 0);
    s.set_label_text("short", "Loading...");
    ASSERT_TRUE(s.compose());
    // The cut text ends inside the label instead of running to its edge.
    auto rightmost = [&](int top) {
        int right = -1;
        for (int y = top; y < top + 30; ++y)
            for (int x = 0; x < 300; ++x)
                if (s.composed().get_pixel(x, y)[1] > 150)
                    right = std::max(right, x);
        return right;
    };
    EXPECT_LT(rightmost(0), 120);
    EXPECT_GT(rightmost(0), 40);
    // Unknown names change nothing.
    const auto before = s.composed();
    s.set_label_text("no such label", "x");
    ASSERT_TRUE(s.compose());
    EXPECT_EQ(s.composed().get_pixel(10, 10), before.get_pixel(10, 10));
}

TEST(splash_screen, second_instance_is_reported_and_close_without_show_returns)
{
    kesa::test::log_capture log;
    auto& first = splash_screen::instance();
    {
        splash_screen second;
        EXPECT_EQ(log.containing("Cannot have 2 instances of splash_screen.").size(), 1u);
    }
    const auto start = std::chrono::steady_clock::now();
    first.close();
    first.close();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_FALSE(first.has_window());
    splash_screen::destroy_instance();
}

TEST(splash_screen, fades_in_in_about_300_ms_and_out_from_where_it_stood)
{
    splash_screen s;
    s.set_image(plain_picture(1015, 926, 255));
    add_startup_labels(s);
    const auto start = std::chrono::steady_clock::now();
    s.show();
    const auto fade_in = std::chrono::steady_clock::now() - start;
    if (!s.has_window())
        GTEST_SKIP() << "no window system";
    EXPECT_EQ(s.get_opacity(), 255);
    EXPECT_GE(fade_in, std::chrono::milliseconds(290));
    EXPECT_LT(fade_in, std::chrono::milliseconds(10000));
    s.close();
    EXPECT_EQ(s.get_opacity(), 0);
    EXPECT_TRUE(s.is_faded_out());

    // A close during the fade-in continues from the opacity reached.
    s.start_fade_in();
    std::uint8_t reached = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (s.get_opacity() < 100 && std::chrono::steady_clock::now() < deadline) {
        s.fade_step();
        reached = s.get_opacity();
    }
    ASSERT_GE(reached, 100);
    ASSERT_LT(reached, 255);
    s.start_fade_out();
    s.fade_step();
    EXPECT_NEAR(s.get_opacity(), reached, 30);
    s.close();
    EXPECT_EQ(s.get_opacity(), 0);
}

} // namespace
