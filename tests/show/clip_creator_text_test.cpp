// The Clip Creator's request text: escaping, which rows are written, and the
// text read back through the executing side's handlers.
#include <gtest/gtest.h>

#include <sstream>

#include "kesa/show/clip_creator_text.h"

namespace kesa::show {
namespace {

clip_creator_row row(std::int32_t screen, const std::string& media, bool enabled = true)
{
    clip_creator_row r;
    r.s_id = screen;
    r.l_id = screen * 10;
    r.in.from_frame(screen);
    r.dur.from_frame(100);
    r.media = media;
    r.enabled = enabled;
    r.set_in = 3;
    r.set_dur = 2;
    r.set_layer = 1;
    return r;
}

std::string body(const clip_creator_settings& s)
{
    std::ostringstream os;
    os << "<create_clips_data>\n";
    write_create_clips_body(os, s, 4);
    os << "</create_clips_data>\n";
    return os.str();
}

TEST(clip_creator_text, escaping_and_rows)
{
    EXPECT_EQ(escape_clip_creator_text("a<b&c\nd"), "a&lt;b&amp;c&#xA;d");
    EXPECT_EQ(escape_clip_creator_text("x > \"y\""), "x > \"y\"");
    std::ostringstream one;
    write_row(one, row(2, "a<b&c\nd"));
    EXPECT_TRUE(one.str().starts_with("<s_id>\n2\n</s_id>\n<l_id>\n20\n</l_id>\n<in>\n<time>\n")) << one.str();
    EXPECT_NE(one.str().find("<media>\na&lt;b&amp;c&#xA;d\n</media>\n<set_in>\n3\n</set_in>\n"), std::string::npos);

    clip_creator_settings s;
    s.rows = {row(1, "one"), row(2, "two", false), row(3, "three")};
    s.common.metadata = "tag<1>";
    const auto clips = [](const std::string& text) {
        std::size_t n = 0;
        for (auto at = text.find("<clip>"); at != std::string::npos; at = text.find("<clip>", at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(clips(body(s)), 2u); // the disabled row is never written
    s.selected_screens_only = true;
    EXPECT_EQ(clips(body(s)), 0u);
    EXPECT_TRUE(body(s).starts_with("<create_clips_data>\n<seq>\n4\n</seq>\n<common>\n<type>\n1\n</type>\n"));
    s.selected_rows = {1, 2};
    EXPECT_EQ(clips(body(s)), 1u); // row 1 is selected but disabled

    // Read back: the rows in the panel's order with every field.
    s.selected_screens_only = false;
    s.rows[0].media = "a<b&c\nd";
    clip_creator_request back;
    std::istringstream is(body(s));
    ASSERT_TRUE(read_create_clips_data(is, back));
    EXPECT_EQ(back.seq, 4);
    EXPECT_EQ(back.common.metadata, "tag<1>");
    ASSERT_EQ(back.rows.size(), 2u);
    EXPECT_EQ(back.rows[0].media, "a<b&c\nd");
    EXPECT_EQ(back.rows[0].in.to_frame(), 1);
    EXPECT_EQ(back.rows[1].s_id, 3);
    EXPECT_EQ(back.rows[1].l_id, 30);
    EXPECT_EQ(back.rows[1].dur.to_frame(), 100);
    EXPECT_EQ(back.rows[1].set_in, 3);
    EXPECT_EQ(back.rows[1].set_dur, 2);
    EXPECT_EQ(back.rows[1].set_layer, 1);

    std::istringstream other("<something_else>\n</something_else>\n");
    EXPECT_FALSE(read_create_clips_data(other, back));
}

} // namespace
} // namespace kesa::show
