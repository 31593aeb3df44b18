#include "kesa/show/element_reader.h"

#include <istream>

#include "kesa/gl/ui/kglui/xml_tokens.h"
#include "kesa/kesa_utils.h"

namespace kesa::show::xml {

void report(const char* source, const char* expression)
{
    report_assertion(false, expression, source, 0);
}

bool read_line(std::istream& is, std::string& line)
{
    if (!std::getline(is, line))
        return false;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
}

int element_reader::open(std::initializer_list<std::string_view> tags)
{
    if (!is_.good())
        return -1;
    const auto start = is_.tellg();
    std::string t;
    is_ >> t;
    int index = 0;
    for (std::string_view tag : tags) {
        if (t == tag) {
            token_ = std::move(t);
            return index;
        }
        ++index;
    }
    is_.clear();
    is_.seekg(start);
    return -1;
}

bool element_reader::next()
{
    token_.clear();
    is_ >> token_;
    return static_cast<bool>(is_);
}

bool element_reader::check(std::string_view close) const
{
    return kglui::xml::check_close(token_, close, source_);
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
    token_.clear();
    std::string line;
    while (read_line(is_, line))
        if (!line.empty())
            break;
    if (!is_) {
        check(close);
        return;
    }
    if (line == close) {
        target.clear();
        token_ = line;
        return;
    }
    target = line;
    expect(close);
}

void element_reader::multiline_text(std::string& target, std::string_view close)
{
    std::string line;
    read_line(is_, line); // the rest of the opening tag's line
    std::string text;
    bool first = true;
    while (read_line(is_, line)) {
        if (line == close) {
            token_ = line;
            target = std::move(text);
            return;
        }
        if (!first)
            text += '\n';
        text += line;
        first = false;
    }
    token_.clear();
    check(close);
}

void element_reader::token_text(std::string& target, std::string_view close)
{
    std::string text;
    while (next() && !is(close))
        text += token_ + ' ';
    target = std::move(text);
    check(close);
}

bool element_reader::extract(std::int32_t& v)
{
    return static_cast<bool>(is_ >> v);
}

bool element_reader::extract(std::int64_t& v)
{
    return static_cast<bool>(is_ >> v);
}

bool element_reader::extract(std::uint32_t& v)
{
    return static_cast<bool>(is_ >> v);
}

bool element_reader::extract(double& v)
{
    return kglui::xml::read_double(is_, v);
}

bool element_reader::extract(bool& v)
{
    return kglui::xml::read_bool(is_, v);
}

} // namespace kesa::show::xml
