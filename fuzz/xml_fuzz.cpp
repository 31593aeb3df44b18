// Fuzz target for the tag-per-line XML readers: every input goes through the
// pull reader (typed, nested, recursive and list handlers), the token
// readers, and the node tree (parse, print, parse the print again, search).
// A text value written by the writer must read back unchanged. The entry
// point has the common fuzzing signature: it builds with our own driver
// (fuzz_driver.cpp, run by ctest) or with libFuzzer (`make fuzz`).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "kesa/string_utils.h"
#include "kesa/xml_stream.h"
#include "kesa/xml_utils.h"

namespace {

using kesa::xml_utils::xml_reader;
namespace xu = kesa::xml_utils;

void pull_reader(const std::string& text)
{
    std::istringstream is(text);
    xml_reader reader(is);
    std::int32_t i = 0;
    double d = 0;
    bool b = false;
    std::string s;
    std::vector<std::int32_t> items;
    std::function<void()> node = [&] {
        reader.on("n", node);
        reader.on("i", i);
    };
    reader.on("r", [&] {
        reader.on("i", i).on("d", d).on("b", b).on("s", s).on("n", node);
        reader.on("l", [&] {
            reader.on("it", [&] {
                std::int32_t v = 0;
                if (xu::read_number(reader.stream(), v))
                    items.push_back(v);
            });
        });
        reader.on("e", [&] {
            enum class kind { a, b } k = kind::a;
            xu::read_enum(reader.stream(), k);
        });
    });
    reader.on("s", s).on("n", node);
    reader.parse();
    // What follows the first level, if anything.
    is.clear();
    reader.read_element("r", [&] { reader.on("d", d); });
    reader.skip_tag();
}

void token_readers(const std::string& text)
{
    std::istringstream is(text);
    std::string token;
    for (int n = 0; n < 10000 && is >> token; ++n) {
        std::int32_t i = 0;
        double d = 0;
        bool b = false;
        kesa::math::vector<3, double> v;
        if (token == "<i>")
            xu::read_value(is, "i", i);
        else if (token == "<d>")
            xu::read_value(is, "d", d);
        else if (token == "<b>")
            xu::read_value(is, "b", b);
        else if (token == "<v>")
            xu::read_value(is, "v", v);
        else if (token == "<t>")
            xu::read_text(is, token);
        else if (token == "<lines>")
            kesa::string_utils::read_until_close_tag(is, "</lines>");
        else
            continue;
        if (!is)
            is.clear();
    }
}

void node_tree(const std::string& text)
{
    const auto root = kesa::xml_stream::parse_text(text);
    const std::string printed = root->to_string();
    const auto again = kesa::xml_stream::parse_text(printed);
    again->to_string();
    std::string value;
    std::int32_t i = 0;
    double d = 0;
    root->find_value("a", value);
    root->get_value("i", i);
    root->get_value("d", d);
    root->get_value("s", value);
    for (const auto& n : root->find_all("n"))
        n->get(d);
    root->find_children("r");

    std::istringstream is(text);
    for (int n = 0; n < 4 && is.good(); ++n)
        kesa::xml_stream::make_shared(is, true);
}

void text_round_trip(const std::string& text)
{
    // A final CR would meet the line end the writer puts after the value
    // and be taken for part of a CR LF line end.
    if (!text.empty() && text.back() == '\r')
        return;
    std::ostringstream os;
    xu::xml_writer(os).write("t", text);
    std::istringstream is(os.str());
    std::string value = "x";
    xml_reader reader(is);
    reader.on("t", value);
    if (!reader.parse() || value != text)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    pull_reader(text);
    token_readers(text);
    node_tree(text);
    text_round_trip(text);
    return 0;
}
