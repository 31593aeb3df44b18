#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "kesa/gl/splines/curve_file.h"
#include "tests/support/test_support.h"

namespace {

using kesa::gl::splines::control_point;
using kesa::gl::splines::crv_content;
using kesa::gl::splines::read_crv;
using kesa::gl::splines::vec2;

bool read_text(const std::string& text, crv_content& out)
{
    std::istringstream is(text);
    return read_crv(is, out);
}

void expect_near(const vec2& got, const vec2& want)
{
    EXPECT_NEAR(got[0], want[0], 1e-9);
    EXPECT_NEAR(got[1], want[1], 1e-9);
}

TEST(curve_file, a_basic_file_is_normalised_with_handles_at_thirds)
{
    crv_content c;
    ASSERT_TRUE(read_text("<curve> <type> basic </type> 0 0 10 5 </curve>", c));
    EXPECT_EQ(c.min_x, 0);
    EXPECT_EQ(c.max_x, 10);
    EXPECT_EQ(c.min_y, 0);
    EXPECT_EQ(c.max_y, 5);
    ASSERT_EQ(c.points.size(), 2u);
    expect_near(c.points[0].position, {0, 0});
    expect_near(c.points[1].position, {1, 1});
    expect_near(c.points[0].ease_out, {1.0 / 3, 1.0 / 3});
    expect_near(c.points[1].ease_in, {2.0 / 3, 2.0 / 3});
    EXPECT_EQ(c.points[0].interpolation_type, 1);
    EXPECT_EQ(c.points[0].id, -1);
    EXPECT_FALSE(c.has_handles);

    // A flat curve: no extent in y, so y is left as it stands.
    ASSERT_TRUE(read_text("<curve> <type> basic </type> 2 0.5 4 0.5 3 0.5 </curve>", c));
    EXPECT_EQ(c.min_y, 0.5);
    EXPECT_EQ(c.max_y, 0.5);
    expect_near(c.points[1].position, {0.5, 0.5});
}

TEST(curve_file, point_files_are_sorted_and_their_handles_normalised_with_them)
{
    const std::string text = "<curve>\n<type> xml </type>\n"
                             "<point> <position> 10 4 </position> <ease_in> 8 4 </ease_in> "
                             "<ease_out> 10 4 </ease_out> </point>\n"
                             "<point> <position> 0 0 </position> <ease_in> 0 0 </ease_in> "
                             "<ease_out> 2 1 </ease_out> </point>\n</curve>\n";
    crv_content c;
    ASSERT_TRUE(read_text(text, c));
    ASSERT_EQ(c.points.size(), 2u);
    EXPECT_TRUE(c.has_handles);
    expect_near(c.points[0].position, {0, 0});
    expect_near(c.points[0].ease_out, {0.2, 0.25});
    expect_near(c.points[1].position, {1, 1});
    expect_near(c.points[1].ease_in, {0.8, 1});

    // Without the type line the first point is kept.
    ASSERT_TRUE(read_text("<curve> <point> <position> 0 0 </position> </point> "
                          "<point> <position> 1 2 </position> </point> </curve>",
                          c));
    EXPECT_EQ(c.points.size(), 2u);
}

TEST(curve_file, bad_files_end_the_reading_without_harm)
{
    struct row {
        const char* text;
        bool ok;
        std::size_t points;
        const char* logged;
    };
    const row rows[] = {
        {"", false, 0, "invalid curve file format"},
        {"<curvex> 0 0", false, 0, "invalid curve file format"},
        {"<curve> <type> basic </type> </curve>", false, 0, "empty curve file"},
        // A number that does not read ends the reading; the points before stay.
        {"<curve> <type> basic </type> 0 0 1 1 2 x 3 3 </curve>", true, 2, "token == \"</curve>\""},
        {"<curve> <type> xml </type> <point> <position> 0 0 </position> </point> <point> <position> 1 q "
         "</position> </point> </curve>",
         true, 1, "token == \"</curve>\""},
        // Non-finite pairs are refused; the others are read.
        {"<curve> <type> basic </type> 0 0 nan 1 1 inf 2 2 </curve>", true, 2, "non-finite"},
        {"<curve> <type> xml </type> <point> <position> 0 0 </position> <ease_in> inf 0 </ease_in> </point> "
         "<point> <position> 1 1 </position> </point> </curve>",
         true, 1, "non-finite"},
        // Wrong closing tags are reported and reading goes on.
        {"<curve> <type> basic <x> 0 0 1 1 </curve>", true, 2, "token == \"</type>\""},
        {"<curve> <type> xml </type> <point> <position> 0 0 </pos> </point> </curve>", true, 1,
         "token == \"</position>\""},
    };
    for (const row& r : rows) {
        kesa::test::log_capture log;
        crv_content c;
        EXPECT_EQ(read_text(r.text, c), r.ok) << r.text;
        EXPECT_EQ(c.points.size(), r.points) << r.text;
        EXPECT_FALSE(log.containing(r.logged).empty()) << r.text;
    }

    // Far more points than a curve may hold: the rest is not read.
    std::string many = "<curve> <type> basic </type>";
    for (int i = 0; i < kesa::gl::splines::curve_interface::max_points + 10; ++i)
        many += " " + std::to_string(i) + " 0";
    many += " </curve>";
    crv_content c;
    ASSERT_TRUE(read_text(many, c));
    EXPECT_EQ(c.points.size(), static_cast<std::size_t>(kesa::gl::splines::curve_interface::max_points));
}

TEST(curve_file, export_writes_the_point_layout_and_keeps_the_old_file_on_failure)
{
    const std::string dir = kesa::test::make_temp_subdir("crv_export");
    std::vector<control_point> points(2, control_point::blank());
    points[0].ease_out = {0.333333, 0.333333};
    points[1].position = {1, 1};
    points[1].ease_in = {0.666666, 0.666666};
    points[1].ease_out = {1, 1};
    EXPECT_EQ(kesa::gl::splines::crv_path("a"), "a.crv");
    EXPECT_EQ(kesa::gl::splines::crv_path("a.crv.txt"), "a.crv.txt");
    ASSERT_TRUE(kesa::gl::splines::export_crv(dir + "/diag", points));
    const std::string text = kesa::test::read_file(dir + "/diag.crv");
    EXPECT_EQ(text, "<curve>\n<type> xml </type>\n"
                    "\n<point>\n<position> 0 0 </position>\n<ease_in> 0 0 </ease_in>\n"
                    "<ease_out> 0.333333 0.333333 </ease_out>\n</point>\n"
                    "\n<point>\n<position> 1 1 </position>\n<ease_in> 0.666666 0.666666 </ease_in>\n"
                    "<ease_out> 1 1 </ease_out>\n</point>\n"
                    "\n</curve>\n");
    crv_content back;
    ASSERT_TRUE(read_text(text, back));
    ASSERT_EQ(back.points.size(), 2u);
    expect_near(back.points[1].ease_in, {0.666666, 0.666666});

    // The temporary file cannot be made (a folder has its name): the old file stays.
    std::filesystem::create_directory(dir + "/diag.crv.tmp" + std::to_string(::getpid()));
    testing::internal::CaptureStdout();
    EXPECT_FALSE(kesa::gl::splines::export_crv(dir + "/diag.crv", {}));
    EXPECT_NE(testing::internal::GetCapturedStdout().find("unable to open curve file : " + dir + "/diag.crv"),
              std::string::npos);
    EXPECT_EQ(kesa::test::read_file(dir + "/diag.crv"), text);
}

} // namespace
