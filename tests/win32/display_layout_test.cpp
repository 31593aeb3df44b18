// The display layout's split rules on described displays, frame offsets,
// the message pump on an empty queue and the error text's prefix.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "kesa/gl/gl_window.h"
#include "kesa/win32/display_layout.h"
#include "kesa/win32/error_text.h"

namespace {

using kesa::display_layout;
using kesa::display_mode;
using kesa::display_split;

struct described_displays {
    explicit described_displays(std::vector<display_mode> modes)
    {
        display_layout::set_display_source([modes] { return modes; });
    }
    ~described_displays() { display_layout::set_display_source(nullptr); }
};

TEST(display_layout, split_kinds_and_frames_follow_the_ratio_rules)
{
    struct row {
        int width, height, kind, frames, frame_width;
    };
    const row table[] = {
        {1920, 1080, 0, 1, 1920}, // 1.78, 16:9 bound included
        {1920, 1200, 0, 1, 1920}, // 1.6
        {1280, 1024, 0, 1, 1280}, // 1.25, 5:4 bound included
        {1024, 768, 0, 1, 1024},  // 4:3 bound included
        {3840, 1080, 1, 2, 1920}, // 3.56
        {5120, 1440, 1, 2, 2560},
        {5760, 1080, 2, 3, 1920}, // 5.33
        {7680, 1080, 4, 4, 1920}, // 7.11
        {2560, 1080, 0, 1, 2560}, // 2.37 matches no step
        {2048, 1080, 0, 1, 2048}, // 1.90 matches no step
        {1000, 1000, 0, 1, 1000}, // square
        {2560, 1024, 1, 2, 1280}, // 2.5 = 2 x 1.25
    };
    for (const row& r : table) {
        SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height));
        EXPECT_EQ(display_layout::split_kind_of(r.width, r.height), r.kind);
        described_displays d({{r.width, r.height, 100, 50, 0, 0, 0, 0}});
        std::vector<display_split> out{display_split{}, display_split{}}; // cleared first
        display_layout::instance().list_displays(out);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0].split_kind, r.kind);
        ASSERT_EQ(out[0].frames.size(), static_cast<std::size_t>(r.frames));
        for (const auto& f : out[0].frames) {
            EXPECT_EQ(f.width, r.frame_width);
            EXPECT_EQ(f.height, r.height);
            EXPECT_EQ(f.x, 100);
            EXPECT_EQ(f.y, 50);
            EXPECT_EQ(f.monitor_width, r.width);
            EXPECT_EQ(f.monitor_left, 100);
        }
    }
}

TEST(display_layout, frame_offsets_count_frames_display_after_display)
{
    described_displays d({{1920, 1080, 0, 0, 0, 0, 1920, 1080}, {5760, 1080, 1920, 0, 1920, 0, 5760, 1080}});
    std::vector<display_split> out;
    display_layout::instance().list_displays(out);
    ASSERT_EQ(out.size(), 2u);
    const int expected[] = {0, 0, 1920, 3840, 0, 0};
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(display_layout::frame_x_offset(out, n), expected[n]) << n;
    EXPECT_EQ(display_layout::frame_x_offset(out, -1), 0);

    display_mode mode;
    display_layout::instance().get_display_mode(mode, 2);
    EXPECT_EQ(mode.width, 5760);
    EXPECT_EQ(mode.x, 1920);
    display_layout::instance().get_display_mode(mode, 3); // beyond: no display
    EXPECT_EQ(mode.width, 0);
    EXPECT_EQ(mode.height, 0);
    display_layout::instance().get_display_mode(mode, 0);
    EXPECT_EQ(mode.width, 0);
}

TEST(display_layout, pump_on_an_empty_queue_returns_at_once_and_keeps_a_quit)
{
    EXPECT_EQ(kesa::win32::pump_messages(), 0);
    kesa::gl::post_quit_message(3);
    EXPECT_EQ(kesa::win32::pump_messages(), 0);
    kesa::gl::window_message m;
    ASSERT_TRUE(kesa::gl::peek_message(m));
    EXPECT_EQ(m.message, kesa::gl::wm_quit);
    EXPECT_EQ(m.wparam, 3u);
}

TEST(error_text, prefix_is_signed_decimal_and_upper_hex)
{
    EXPECT_EQ(kesa::win32::get_error_text(EACCES), std::string("err=13 (0xD) ") + std::strerror(EACCES));
    EXPECT_EQ(kesa::win32::get_error_text(0xFFFFFFFEu), "err=-2 (0xFFFFFFFE) ");
}

} // namespace
