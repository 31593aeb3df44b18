#include <limits>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kesa/string_utils.h"
#include "kesa/xml_stream.h"
#include "kesa/xml_utils.h"
#include "tests/support/test_support.h"

using kesa::xml_stream;
using kesa::test::log_capture;

namespace {

std::string written_record()
{
    std::ostringstream os;
    kesa::xml_utils::xml_writer w(os);
    w.write("task", [](kesa::xml_utils::xml_writer t) {
        t.write("id", 12).write("name", "copy clips").write("gain", 0.5);
        t.write("files", [](kesa::xml_utils::xml_writer f) {
            f.write("file", "a.vci").write("file", "b.vci");
            f.write("empty", [](kesa::xml_utils::xml_writer) {});
        });
        t.write("done", false);
    });
    return os.str();
}

std::vector<std::string> values(const std::vector<xml_stream::ptr>& nodes)
{
    std::vector<std::string> out;
    for (const auto& n : nodes)
        out.push_back(n->value());
    return out;
}

} // namespace

TEST(xml_stream, writer_text_round_trips_line_for_line)
{
    const std::string text = written_record();
    for (const std::string& input : {text, kesa::string_utils::replace_all(text, "\n", "\r\n")}) {
        log_capture log;
        const auto root = xml_stream::parse_text(input);
        EXPECT_EQ(root->to_string(), text);
        EXPECT_TRUE(log.records().empty());
        EXPECT_EQ(root->tag(), "task");
        EXPECT_TRUE(root->is_root());
        ASSERT_EQ(root->children().size(), 5u);
        EXPECT_FALSE(root->children()[0]->is_root());
        EXPECT_EQ(root->find_child("name")->value(), "copy clips");
    }
}

TEST(xml_stream, line_layouts)
{
    // Tags and values sharing a line.
    auto a = xml_stream::parse_text("<a><b>1</b><c> 2 </c>tail</a>");
    ASSERT_EQ(a->children().size(), 2u);
    EXPECT_EQ(a->children()[0]->tag(), "b");
    EXPECT_EQ(a->children()[0]->value(), "1");
    EXPECT_EQ(a->children()[1]->value(), " 2 ");
    EXPECT_EQ(a->value(), "tail");

    // A value over three lines; text after children starts a new line.
    auto v = xml_stream::parse_text("<v>\none\ntwo\nthree\n<x>1</x>\nafter\n</v>\n");
    EXPECT_EQ(v->value(), "one\ntwo\nthree\nafter");

    // An empty element with attributes.
    auto light = xml_stream::parse_text("<light on=\"1\" id=\"3\"/>");
    EXPECT_EQ(light->tag(), "light");
    EXPECT_EQ(values(light->children()), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(light->children()[1]->tag(), "id");
    EXPECT_EQ(light->value(), "");

    // A header tag, then the root.
    auto doc = xml_stream::parse_text("<?xml version=\"1.0\"?>\n<root>\n<k>v</k>\n</root>\n");
    EXPECT_EQ(doc->tag(), "root");
    ASSERT_EQ(doc->children().size(), 2u);
    EXPECT_EQ(doc->children()[0]->tag(), "version");
    EXPECT_EQ(doc->children()[0]->value(), "1.0");
    EXPECT_EQ(doc->children()[1]->tag(), "k");

    // Marker lines around the root come back as header and footer.
    auto framed = xml_stream::parse_text("MARK\n<r>\n1\n</r>\nMARK\n");
    EXPECT_EQ(framed->header(), "MARK");
    EXPECT_EQ(framed->footer(), "MARK");
    EXPECT_EQ(framed->to_string(), "MARK\n<r>\n1\n</r>\nMARK\n");

    // No tag line at all.
    auto none = xml_stream::parse_text("just\ntext\n");
    EXPECT_EQ(none->tag(), "");
    EXPECT_EQ(none->header(), "justtext");

    // Entities stay raw; a stray end tag becomes value text.
    auto raw = xml_stream::parse_text("<t>\na&lt;b</x>\n</t>");
    EXPECT_EQ(raw->value(), "a&lt;b</x>");
    EXPECT_EQ(raw->to_string(), "<t>\na&lt;b</x>\n</t>\n");
}

TEST(xml_stream, no_footer_leaves_the_next_document)
{
    std::istringstream is("<a>\n1\n</a>\n<b>\n2\n</b>\n");
    auto first = xml_stream::make_shared(is, true);
    auto second = xml_stream::make_shared(is, true);
    EXPECT_EQ(first->value(), "1");
    EXPECT_EQ(second->tag(), "b");
    EXPECT_EQ(second->value(), "2");
}

TEST(xml_stream, search)
{
    auto root = xml_stream::parse_text("<r><n>1</n><g><n>2</n><h><n>3</n></h></g><n>4</n><m>x y</m></r>");
    EXPECT_EQ(values(root->find_all("n")), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_EQ(values(root->find_children("n")), (std::vector<std::string>{"1", "4"}));
    EXPECT_EQ(root->find_child("h"), nullptr);
    EXPECT_TRUE(root->find_all("r").empty());

    std::string s;
    EXPECT_TRUE(root->find_value("h", s));
    EXPECT_EQ(s, "");
    EXPECT_TRUE(root->find_value("n", s));
    EXPECT_EQ(s, "1");
    EXPECT_FALSE(root->find_value("zz", s));

    std::int32_t i = -1;
    double d = -1;
    EXPECT_TRUE(root->get_value("m", s));
    EXPECT_EQ(s, "x");
    EXPECT_TRUE(root->get_value("n", d));
    EXPECT_EQ(d, 1.0);
    EXPECT_TRUE(root->get_value("m", i)); // found, not a number: unchanged
    EXPECT_EQ(i, -1);
    EXPECT_FALSE(root->get_value("zz", i));
    EXPECT_FALSE(root->get(i)); // the root has no value
    EXPECT_TRUE(root->find_child("n")->get(i));
    EXPECT_EQ(i, 1);
}

TEST(xml_stream, built_by_code)
{
    log_capture log;
    auto root = xml_stream::make("cmd");
    root->add_child(xml_stream::make_value("count", std::int32_t{-3}));
    root->add_child(xml_stream::make_value("size", std::uint32_t{4000000000u}));
    root->add_child(xml_stream::make_value("on", true));
    root->add_child(xml_stream::make_shared("path", "/srv/a.vci"));
    root->add_child(nullptr);
    EXPECT_EQ(root->to_string(), "<cmd>\n<count>\n-3\n</count>\n<size>\n4000000000\n</size>\n"
                                 "<on>\n1\n</on>\n<path>\n/srv/a.vci\n</path>\n</cmd>\n");
    EXPECT_TRUE(log.records().empty());

    xml_stream unnamed("");
    EXPECT_EQ(log.containing("xml_stream::xml_stream : invalid tag").size(), 1u);

    // A parsed document with a header, hung under another node.
    auto framed = xml_stream::parse_text("MARK\n<r>\n</r>\n");
    root->add_child(framed);
    root->to_string();
    EXPECT_EQ(log.containing("header should not be present for sub stream").size(), 1u);
}

TEST(xml_stream, faulty_text_is_reported_and_kept)
{
    {
        log_capture log;
        auto node = xml_stream::parse_text("<a>\n<b>\n1\n</b>\n<c>\n2\n");
        EXPECT_EQ(log.containing("cannot find closing for tag <c>").size(), 1u);
        EXPECT_EQ(log.containing("cannot find closing for tag <a>").size(), 1u);
        ASSERT_EQ(node->children().size(), 2u);
        EXPECT_EQ(node->children()[1]->value(), "2");
    }
    {
        // Nested far beyond any reasonable record: stops with one error.
        log_capture log;
        std::string deep;
        for (int i = 0; i < 100000; ++i)
            deep += "<d>\n";
        auto node = xml_stream::parse_text(deep);
        EXPECT_EQ(log.containing("xml_stream : elements nested deeper than").size(), 1u);
        EXPECT_TRUE(log.containing("cannot find closing").empty());
        int levels = 1;
        for (auto n = node; !n->children().empty(); n = n->children()[0])
            ++levels;
        EXPECT_EQ(levels, kesa::xml_utils::max_depth);
    }
    {
        // Many elements on one long line.
        std::string line = "<r>";
        for (int i = 0; i < 50000; ++i)
            line += "<v>" + std::to_string(i) + "</v>";
        line += "</r>";
        auto node = xml_stream::parse_text(line);
        ASSERT_EQ(node->children().size(), 50000u);
        EXPECT_EQ(node->children().back()->value(), "49999");
    }
}

TEST(xml_stream, text_and_stream_parse_alike)
{
    const std::string cases[] = {
        written_record(),
        "MARK\n<r>\n1\n</r>\nMARK\n",
        "MARK\n<r>\n1\n</r>\n  END  tail",
        "<r>\n1\n</r>",
        "<r>\n1\n</r>\n\n\n",
        "<?xml version=\"1.0\"?>\r\n<root>\r\n<k a=\"1\">v</k>\r\n</root>\r\n",
        "<a>\n<b>\n1\n</b>\n<c>\n2",
        "<a>\n<b/>\n",
        "just\ntext",
        "",
        "<t>\nx<\n</y>\n</t>",
    };
    for (const std::string& text : cases) {
        log_capture log;
        const auto from_text = xml_stream::parse_text(text);
        std::istringstream is(text);
        const auto from_stream = xml_stream::make_shared(is, false);
        xml_stream constructed(*std::make_unique<std::istringstream>(text), false);
        for (const xml_stream* node : {from_stream.get(), &constructed}) {
            EXPECT_EQ(node->to_string(), from_text->to_string()) << text;
            EXPECT_EQ(node->header(), from_text->header()) << text;
            EXPECT_EQ(node->footer(), from_text->footer()) << text;
            EXPECT_EQ(node->tag(), from_text->tag()) << text;
        }
        // The three parses report the same problems, one after the other.
        const auto records = log.records();
        const std::size_t n = records.size() / 3;
        ASSERT_EQ(records.size(), 3 * n) << text;
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(records[i].message, records[n + i].message) << text;
            EXPECT_EQ(records[i].message, records[2 * n + i].message) << text;
        }
    }
}

TEST(xml_stream, nodes_outlive_the_pointers_they_came_from)
{
    // Children of a parsed document stay valid after its root is gone.
    auto root = xml_stream::parse_text(written_record());
    auto files = root->find_child("files");
    std::vector<xml_stream::ptr> found = root->find_all("file");
    root.reset();
    EXPECT_EQ(files->children().size(), 3u);
    EXPECT_EQ(found[1]->value(), "b.vci");

    // Nodes from other documents, and from a constructor, hung under a tree
    // live as long as the tree.
    auto cmd = xml_stream::make("cmd");
    cmd->add_child(files);
    cmd->add_child(std::make_shared<xml_stream>("own"));
    {
        xml_stream held("held");
        held.add_child(xml_stream::make_value("n", std::int32_t{7}));
        cmd->add_child(held.children()[0]);
    }
    files.reset();
    found.clear();
    EXPECT_EQ(cmd->to_string(), "<cmd>\n<files>\n<file>\na.vci\n</file>\n<file>\nb.vci\n</file>\n<empty>\n</empty>\n"
                                "</files>\n<own>\n</own>\n<n>\n7\n</n>\n</cmd>\n");
    EXPECT_EQ(cmd->children()[1]->tag(), "own");
    EXPECT_FALSE(cmd->children()[1]->is_root());

    // A child added to a node of its own document, and many added by code.
    auto doc = xml_stream::parse_text("<r><a>1</a></r>");
    doc->add_child(doc->find_child("a"));
    for (std::int32_t i = 0; i < 100; ++i)
        doc->add_child(xml_stream::make_value("i", i));
    ASSERT_EQ(doc->children().size(), 102u);
    EXPECT_EQ(doc->children()[1]->value(), "1");
    EXPECT_EQ(doc->children()[101]->value(), "99");
    std::string text;
    for (const auto& child : doc->find_children("i"))
        text = child->value();
    EXPECT_EQ(text, "99");
}
