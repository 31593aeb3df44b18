#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/string_utils.h"
#include "kesa/timing/date_time.h"
#include "kesa/xml_utils.h"
#include "tests/support/test_support.h"

using kesa::math::vector;
using kesa::test::log_capture;
using kesa::xml_utils::xml_reader;
using kesa::xml_utils::xml_writer;
namespace xu = kesa::xml_utils;

namespace {

template <class T>
std::string element(const char* name, const T& value)
{
    std::ostringstream os;
    xml_writer(os).write(name, value);
    return os.str();
}

std::string middle(const char* name, const std::string& value)
{
    return std::string("<") + name + ">\n" + value + "\n</" + name + ">\n";
}

// A record of every value kind the writer knows, with a nested list.
struct record {
    std::int32_t port = 0;
    double gain = 0.0;
    bool enabled = false;
    std::string label;
    std::vector<std::int32_t> ids;
    double after = 0.0;

    void write(xml_writer w) const
    {
        w.write("rec", [this](xml_writer r) {
            r.write("udp_port", port).write("gain", gain).write("enabled", enabled).write("label", label);
            r.write("ids", [this](xml_writer l) {
                for (auto id : ids)
                    l.write("id", id);
            });
            r.write("after", after);
        });
    }

    // Returns what parse() answered.
    bool read(std::istream& is)
    {
        xml_reader reader(is);
        reader.on("rec", [&reader, this] {
            reader.on("udp_port", port).on("gain", gain).on("enabled", enabled).on("label", label);
            reader.on("ids", [&reader, this] {
                reader.on("id", [&reader, this] {
                    std::int32_t id = 0;
                    xu::read_number(reader.stream(), id);
                    ids.push_back(id);
                });
            });
            reader.on("after", after);
        });
        return reader.parse();
    }
};

std::string crlf(std::string text)
{
    return kesa::string_utils::replace_all(text, "\n", "\r\n");
}

} // namespace

TEST(xml_writer, value_texts)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(element("udp_port", 9000), "<udp_port>\n9000\n</udp_port>\n");
    EXPECT_EQ(element("v", std::int32_t{-12}), middle("v", "-12"));
    EXPECT_EQ(element("v", std::uint32_t{4000000000u}), middle("v", "4000000000"));
    EXPECT_EQ(element("v", std::numeric_limits<std::int64_t>::min()), middle("v", "-9223372036854775808"));
    EXPECT_EQ(element("v", std::numeric_limits<std::uint64_t>::max()), middle("v", "18446744073709551615"));
    EXPECT_EQ(element("v", std::uint16_t{65535}), middle("v", "65535"));
    EXPECT_EQ(element("v", std::uint8_t{7}), middle("v", "7"));
    EXPECT_EQ(element("v", true), middle("v", "1"));
    EXPECT_EQ(element("v", false), middle("v", "0"));
    const std::pair<double, const char*> doubles[] = {
        {0.5, "0.5"},       {1.0, "1"},         {0.333333333, "0.333333"}, {1234567.0, "1.23457e+06"},
        {0.00001, "1e-05"}, {1e-7, "1e-07"},    {100000.0, "100000"},      {1000000.0, "1e+06"},
        {nan, "nan"},       {-inf, "-inf"},     {-0.0, "-0"},
    };
    for (const auto& [value, text] : doubles)
        EXPECT_EQ(element("v", value), middle("v", text)) << text;
    EXPECT_EQ(element("v", 0.1f), middle("v", "0.1"));
    EXPECT_EQ(element("v", vector<2, float>{static_cast<float>(nan), 2.5f}), middle("v", "0 2.5"));
    EXPECT_EQ(element("v", vector<3, double>{1.0, inf, -0.25}), middle("v", "1 0 -0.25"));
    EXPECT_EQ(element("v", vector<2, int>{1920, 1080}), middle("v", "1920 1080"));
    EXPECT_EQ(element("v", kesa::timing::date_time(2025, 7, 10)),
              middle("v", [] {
                  std::ostringstream os;
                  os << kesa::timing::date_time(2025, 7, 10);
                  return os.str();
              }()));
}

TEST(xml_writer, text_escapes_and_nesting)
{
    EXPECT_EQ(element("t", std::string("a<b&c\nd")), middle("t", "a&lt;b&amp;c&#xA;d"));
    EXPECT_EQ(element("t", "&lt; > \" ' \r"), middle("t", "&amp;lt; > \" ' \r"));
    EXPECT_EQ(element("t", ""), "<t>\n\n</t>\n");
    EXPECT_EQ(element("t", std::string("a\0b", 3)), middle("t", std::string("a\0b", 3)));

    std::ostringstream os;
    xml_writer w(os);
    w.write("outer", [](xml_writer) {});
    w.write("list", [](xml_writer l) {
        l.write("it", [](xml_writer i) { i.write("x", 1); });
        l.write("it", [](xml_writer i) { i.write("x", 2); });
    });
    xu::write_escaped(w, "1<2\n");
    EXPECT_EQ(os.str(), "<outer>\n</outer>\n"
                        "<list>\n<it>\n<x>\n1\n</x>\n</it>\n<it>\n<x>\n2\n</x>\n</it>\n</list>\n"
                        "1&lt;2&#xA;");

    // The writer keeps the stream's own number formatting.
    std::ostringstream precise;
    precise.precision(12);
    xml_writer(precise).write("usec", 1234567.891);
    EXPECT_EQ(precise.str(), middle("usec", "1234567.891"));
    std::ostringstream formatted;
    formatted << std::fixed;
    xml_writer(formatted).write("f", 1.5).write("v", vector<2, double>{0.25, 1.0});
    formatted << std::hex;
    xml_writer(formatted).write("h", 255);
    EXPECT_EQ(formatted.str(), middle("f", "1.500000") + middle("v", "0.250000 1.000000") + middle("h", "ff"));

    // A failed stream takes nothing.
    std::ostringstream failed;
    failed.setstate(std::ios_base::badbit);
    xml_writer(failed).write("t", "x").write("n", 1).write("d", 0.5);
    EXPECT_EQ(failed.str(), "");
}

TEST(xml_writer, element_text_is_not_escaped)
{
    EXPECT_EQ(xu::element_text("q", "x<y"), middle("q", "x<y"));
    EXPECT_EQ(xu::element_text("q", std::uint32_t{7}), middle("q", "7"));
    EXPECT_EQ(xu::element_text("q", std::int32_t{-7}), middle("q", "-7"));
    EXPECT_EQ(xu::element_text("q", std::uint64_t{1} << 40), middle("q", "1099511627776"));
    EXPECT_EQ(xu::element_text("q", true), middle("q", "1"));
    EXPECT_EQ(xu::element_text("q", vector<2, float>{0.5f, 1.f}), middle("q", "0.5 1"));
    EXPECT_EQ(xu::get_open_tag("ck2"), "<ck2>");
    EXPECT_EQ(xu::get_close_tag("ck2"), "</ck2>");
}

TEST(xml_reader, round_trip_with_lf_and_crlf_line_ends)
{
    record out;
    out.port = -9000;
    out.gain = 0.125;
    out.enabled = true;
    out.label = "  a<b&c\nd & e &lt; \"q\" ";
    out.ids = {3, 1, 2};
    out.after = 1e-7;
    std::ostringstream os;
    out.write(xml_writer(os));

    for (const std::string& text : {os.str(), crlf(os.str())}) {
        std::istringstream is(text);
        record in;
        EXPECT_TRUE(in.read(is));
        EXPECT_EQ(in.port, out.port);
        EXPECT_EQ(in.gain, out.gain);
        EXPECT_EQ(in.enabled, out.enabled);
        EXPECT_EQ(in.label, out.label);
        EXPECT_EQ(in.ids, out.ids);
        EXPECT_EQ(in.after, out.after);
    }
}

TEST(xml_reader, layout_order_and_unknown_elements)
{
    // One-line elements, another order, unknown elements with children
    // (and unknown elements named like known ones inside them).
    std::istringstream is("<rec> <after> 2.5 </after>\n"
                          "<unknown><gain>7</gain><deeper><x>1</x></deeper>text</unknown>\n"
                          "<udp_port> 9000 </udp_port><label> two words </label>"
                          "<ids></ids><gain>\n0.5\n</gain></rec>\n");
    record in;
    in.gain = -1.0;
    EXPECT_TRUE(in.read(is));
    EXPECT_EQ(in.port, 9000);
    EXPECT_EQ(in.after, 2.5);
    EXPECT_EQ(in.gain, 0.5);
    EXPECT_EQ(in.label, " two words ");
    EXPECT_TRUE(in.ids.empty());
    EXPECT_FALSE(in.enabled); // missing: the default stays
}

TEST(xml_reader, nested_parse_leaves_the_enclosing_end_tag)
{
    std::istringstream is("<a>\n1\n</a>\n<skip><b>2</b></skip>\n</outer>\n<next>");
    std::int32_t a = 0;
    {
        xml_reader reader(is);
        reader.on("a", a);
        EXPECT_TRUE(reader.parse());
    }
    EXPECT_EQ(a, 1);
    std::string token;
    is >> token;
    EXPECT_EQ(token, "</outer>");
    is >> token;
    EXPECT_EQ(token, "<next>");
}

TEST(xml_reader, text_entities)
{
    const std::pair<const char*, std::string> rows[] = {
        {"a&lt;b&amp;c&#xA;d", "a<b&c\nd"},
        {"x & y", "x & y"},
        {"&amp;lt;", "&lt;"},
        {"&l&am&#x&#xB;&gt;&", "&l&am&#x&#xB;&gt;&"},
        {"&am", "&am"},
        {"one\ntwo\r\nthree\rfour", "onetwothree\rfour"},
    };
    for (const auto& [raw, decoded] : rows) {
        std::istringstream is(std::string(raw) + "</t>");
        std::string text = "old";
        xu::read_text(is, text);
        EXPECT_EQ(text, decoded) << raw;
        EXPECT_EQ(is.peek(), '<') << raw;
    }
    std::istringstream at_end("&a");
    std::string text;
    xu::read_text(at_end, text);
    EXPECT_EQ(text, "&a");
}

TEST(xml_reader, booleans)
{
    struct row {
        const char* value;
        bool pull;
    };
    for (const row r : {row{"2", true}, row{"-1", false}, row{"1", true}, row{"0", false}}) {
        std::istringstream is(std::string("<b>") + r.value + "</b>");
        bool b = !r.pull;
        xml_reader(is).on("b", b).parse();
        EXPECT_EQ(b, r.pull) << r.value;
    }
    std::istringstream token_form("1 </b>\n2 </b>");
    bool b = false;
    xu::read_value(token_form, "b", b);
    EXPECT_TRUE(b);
    EXPECT_TRUE(token_form.good());
    log_capture log;
    xu::read_value(token_form, "b", b);
    EXPECT_TRUE(token_form.fail());
}

TEST(xml_reader, token_readers_check_end_tags)
{
    log_capture log;
    std::istringstream is("42 </count>\n 7 </cuont>\n 1.5 -2 3e2 </pos>\n 3 </mode>");
    std::int32_t count = 0;
    xu::read_value(is, "count", count);
    EXPECT_EQ(count, 42);
    EXPECT_TRUE(log.records().empty());

    xu::read_value(is, "count", count);
    EXPECT_EQ(count, 7); // kept despite the wrong end tag
    const auto reports = log.containing("get_close_tag( tag) == closing_tag");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find("kesa/xml_utils"), std::string::npos);

    vector<3, double> pos;
    xu::read_value(is, "pos", pos);
    EXPECT_EQ(pos, (vector<3, double>{1.5, -2.0, 300.0}));

    enum class mode { a, b, c, d } m = mode::a;
    xu::read_enum(is, m);
    EXPECT_EQ(m, mode::d);

    // A misspelt end tag goes unnoticed by the pull reader.
    std::istringstream pull("<count>5</cuont><after>1</after>");
    double after = 0;
    xml_reader(pull).on("count", count).on("after", after).parse();
    EXPECT_EQ(count, 5);
    EXPECT_EQ(after, 1.0);
}

TEST(xml_reader, bad_values_stop_reading_and_are_logged)
{
    const char* texts[] = {
        "<rec><udp_port>\n\n</udp_port><gain>1</gain></rec>",
        "<rec><udp_port>word</udp_port><gain>1</gain></rec>",
        "<rec><udp_port><x>1</x></udp_port><gain>1</gain></rec>",
        "<rec><udp_port>99999999999</udp_port><gain>1</gain></rec>",
        "<rec><gain>1e999</gain><udp_port>1</udp_port></rec>",
    };
    for (const char* text : texts) {
        log_capture log;
        std::istringstream is(text);
        record in;
        EXPECT_FALSE(in.read(is)) << text;
        EXPECT_TRUE(is.fail());
        EXPECT_EQ(in.port, 0) << text;
        EXPECT_EQ(in.gain, 0.0) << text;
        EXPECT_EQ(log.containing("xml_reader : cannot read the value of <").size(), 1u) << text;
    }
}

TEST(xml_reader, non_finite_numbers_read_back)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::ostringstream os;
    xml_writer w(os);
    w.write("a", std::numeric_limits<double>::quiet_NaN()).write("b", -inf).write("c", inf);
    w.write("d", 1e-320).write("e", 3);
    std::istringstream is(os.str());
    double a = 0, b = 0, c = 0, d = 0, f = 1, g = 0;
    std::int32_t e = 0;
    {
        xml_reader reader(is);
        reader.on("a", a).on("b", b).on("c", c).on("d", d).on("e", e);
        EXPECT_TRUE(reader.parse());
    }
    EXPECT_TRUE(std::isnan(a));
    EXPECT_EQ(b, -inf);
    EXPECT_EQ(c, inf);
    EXPECT_EQ(d, 1e-320);
    EXPECT_EQ(e, 3);
    std::istringstream tokens("1e-400 </f>\n-nan </g>\n");
    xu::read_value(tokens, "f", f);
    xu::read_value(tokens, "g", g);
    EXPECT_EQ(f, 0.0);
    EXPECT_TRUE(std::isnan(g));
}

TEST(xml_reader, deep_and_truncated_input_fails_cleanly)
{
    // Unknown elements nested far deeper than any stack would take.
    {
        const int n = 200000;
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "<u>";
        for (int i = 0; i < n; ++i)
            text += "</u>";
        text += "<v>5</v>";
        std::istringstream is(text);
        std::int32_t v = 0;
        EXPECT_TRUE(xml_reader(is).on("v", v).parse());
        EXPECT_EQ(v, 5);
    }
    // A handler that registers itself for its children.
    {
        const int n = 20000;
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "<node>\n";
        log_capture log;
        std::istringstream is(text);
        xml_reader reader(is);
        int seen = 0;
        std::function<void()> node = [&] {
            ++seen;
            reader.on("node", node);
        };
        reader.on("node", node);
        EXPECT_FALSE(reader.parse());
        EXPECT_EQ(seen, xu::max_depth);
        EXPECT_TRUE(is.fail());
        EXPECT_EQ(log.containing("nested deeper than").size(), 1u);
    }
    // The text ends inside an element.
    const std::pair<const char*, std::int32_t> truncated[] = {
        {"<rec><udp_port>5</udp_port><gain>", 5},
        {"<rec><skip><x>1</x>", 0},
        {"<rec><udp_port>5</udp", 5},
        // A value that runs into the end of the text, at any depth.
        {"<rec><udp_port>\n5", 5},
        {"<rec><skip><x>1</x></skip><udp_port>\n7\n", 7},
    };
    for (const auto& [text, port] : truncated) {
        log_capture log;
        std::istringstream is(text);
        record in;
        EXPECT_FALSE(in.read(is)) << text;
        EXPECT_EQ(in.port, port) << text;
        EXPECT_EQ(log.containing("xml_reader : the text ends inside an element").size(), 1u) << text;
    }
}

TEST(xml_reader, read_element_and_tags)
{
    std::istringstream is("<ck2><a>1</a></ck2><other>");
    xml_reader reader(is);
    std::int32_t a = 0;
    EXPECT_FALSE(reader.read_element("container_keyframe", [] {}));
    EXPECT_TRUE(is.good());
    EXPECT_TRUE(reader.read_element("ck2", [&] { reader.on("a", a); }));
    EXPECT_EQ(a, 1);
    EXPECT_EQ(reader.read_tag(), "other");
    EXPECT_EQ(reader.read_tag(), "");
    EXPECT_TRUE(is.fail());

    // Handlers still registered are parsed when the reader goes.
    std::istringstream rest("<b>\n3\n</b>\n");
    std::int32_t b = 0;
    {
        xml_reader scoped(rest);
        scoped.on("b", b);
    }
    EXPECT_EQ(b, 3);
}
