#include "kesa/show/element_reader.h"

#include <istream>

#include "kesa/gl/ui/kglui/xml_tokens.h"
#include "kesa/kesa_utils.h"

namespace kesa::show::xml {

void report(const char* source, const char* expression)
{
    report_assertion(false, expression, source, 0);
}

bool element_reader::next()
{
    reader_.read_token();
    return static_cast<bool>(stream());
}

void element_reader::flag(bool& target, std::string_view close)
{
    bool v = false;
    if (extract(v))
        target = v;
    expect(close);
}

void element_reader::line_text(std::string& target, std::string_view close)
{
    std::string text;
    reader_.text(text, close, {}, 0);
    // The token reader ends a text that runs into the end of the stream
    // quietly; here that is a missing closing tag, and the target stays.
    // (A text read is never empty, so only that case leaves both empty.)
    if (text.empty() && token().empty()) {
        check(close);
        return;
    }
    target = std::move(text);
}

void element_reader::token_text(std::string& target, std::string_view close)
{
    std::string text;
    while (next() && !is(close))
        text += token() + ' ';
    target = std::move(text);
    check(close);
}

bool element_reader::extract(std::int32_t& v)
{
    return static_cast<bool>(stream() >> v);
}

bool element_reader::extract(std::int64_t& v)
{
    return static_cast<bool>(stream() >> v);
}

bool element_reader::extract(std::uint32_t& v)
{
    return static_cast<bool>(stream() >> v);
}

bool element_reader::extract(double& v)
{
    return kglui::xml::read_double(stream(), v);
}

bool element_reader::extract(bool& v)
{
    return kglui::xml::read_bool(stream(), v);
}

} // namespace kesa::show::xml
