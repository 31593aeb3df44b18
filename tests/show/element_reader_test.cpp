// The show's element reader over the shared token reader: the text forms
// and optional elements, including the ends where the stream runs out.
#include <cstdint>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kesa/show/element_reader.h"
#include "tests/support/test_support.h"

namespace {

using kesa::show::xml::element_reader;

struct text_case {
    const char* name;
    const char* input;
    bool multiline;
    const char* text;  // the target afterwards ("keep" when unchanged)
    const char* token; // the current token afterwards
    bool reported;     // a missing closing tag was reported
};

TEST(element_reader, texts_take_their_lines_and_report_a_missing_end)
{
    const text_case cases[] = {
        {"one line", "\n  a label \n</n>\n", false, "  a label ", "</n>", false},
        {"CR LF", "\r\n\r\nx y\r\n</n>\r\n", false, "x y", "</n>", false},
        {"empty text", "\n</n>\n", false, "", "</n>", false},
        {"wrong end", "\nx\n</m>\n", false, "x", "</m>", true},
        {"end of stream", "\n\n", false, "keep", "", true},
        {"lines", " rest\nfirst\n\nthird\n</n>\nafter", true, "first\n\nthird", "</n>", false},
        {"lines CR LF", "\r\na\r\nb\r\n</n>\r\n", true, "a\nb", "</n>", false},
        {"lines without end", "\na\nb\n", true, "keep", "", true},
    };
    for (const text_case& c : cases) {
        SCOPED_TRACE(c.name);
        kesa::test::log_capture log;
        std::istringstream is(c.input);
        element_reader r(is, "element_reader_test");
        std::string target = "keep";
        if (c.multiline)
            r.multiline_text(target, "</n>");
        else
            r.line_text(target, "</n>");
        EXPECT_EQ(target, c.text);
        EXPECT_EQ(r.token(), c.token);
        EXPECT_EQ(!log.containing("token == \"</n>\"").empty(), c.reported);
    }
}

TEST(element_reader, optional_elements_put_the_stream_back)
{
    std::istringstream is("<b> 7 </b> <c> 1 </c>");
    element_reader r(is, "element_reader_test");
    EXPECT_EQ(r.open({"<x>", "<y>"}), -1);
    EXPECT_FALSE(r.open("<c>"));
    EXPECT_EQ(r.open({"<a>", "<b>"}), 1);
    std::int32_t v = 0;
    r.value(v, "</b>");
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(r.open("<c>"));
    bool f = false;
    r.flag(f, "</c>");
    EXPECT_TRUE(f);
    EXPECT_FALSE(r.next());
    EXPECT_EQ(r.open({"<c>"}), -1);
}

} // namespace
