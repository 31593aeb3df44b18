// Screenshot file names stay one file inside their folder, and off-screen
// sizes are refused when empty.
#include "kesa/gl/ui/kglui/offscreen.h"
#include "kglui_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

namespace {

TEST(screenshot_file_name, titles_become_one_safe_file_name)
{
    struct naming {
        std::string title;
        std::string file;
    };
    const naming cases[] = {
        {"Name", "screenshots/_Name.png"},
        {"Clip list / preview", "screenshots/_Clip_list___preview.png"},
        {"../../etc/passwd", "screenshots/__._.._etc_passwd.png"},
        {"..\\x", "screenshots/__._x.png"},
        {".hidden", "screenshots/__hidden.png"},
        {"a:b\tc\nd\x7f", "screenshots/_a_b_c_d_.png"},
        {"", "screenshots/_.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(kglui::screenshot_file_name("screenshots/", c.title), c.file) << c.title;
}

TEST(screenshot_file_name, long_titles_are_cut_on_a_character_boundary)
{
    std::string title(kglui::max_screenshot_title_bytes - 1, 'a');
    title += "\xc3\xa9\xc3\xa9"; // two two-byte characters across the limit
    const std::string name = kglui::screenshot_file_name("s/", title);
    EXPECT_EQ(name, "s/_" + std::string(kglui::max_screenshot_title_bytes - 1, 'a') + ".png");
}

TEST(offscreen_size, empty_sizes_are_refused_with_a_log_line)
{
    log_capture logged;
    for (kglui::point size : {kglui::point{0, 10}, kglui::point{10, -5}, kglui::point{-1, -1}})
        EXPECT_FALSE(kglui::clamp_offscreen_size(size, "screenshot"));
    EXPECT_EQ(logged.containing("screenshot : nothing to draw").size(), 3u);
    kglui::point fine{300, 200};
    EXPECT_TRUE(kglui::clamp_offscreen_size(fine, "screenshot"));
    EXPECT_EQ(fine, (kglui::point{300, 200}));
}

} // namespace

} // namespace kesa::test
