#include "kesa/xml_stream.h"

#include <istream>
#include <sstream>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/xml_utils.h"

namespace kesa {

namespace {

constexpr const char* source_name = "kesa/xml_stream";
constexpr std::string_view blanks = " \t";
constexpr auto npos = std::string_view::npos;

// Classifies a line by where its first "<" and first ">" stand; `skipped`
// are the characters that may come between "<" and the tag text.
int classify(std::string_view line, std::string_view skipped)
{
    if (line.size() <= 2)
        return -1;
    const std::size_t i = line.find('<');
    const std::size_t j = line.find('>');
    const std::size_t k = line.find_first_not_of(skipped);
    if (i == npos || i + 1 >= line.size() || j == npos || k == npos || !(i < k && k < j))
        return -1;
    if (line[i + 1] == '/')
        return 1;
    if (line[j - 1] == '/')
        return 2;
    if (line[i + 1] == '?')
        return 3;
    return 0;
}

} // namespace

// A line being consumed from the front. Consumed text is skipped by
// position, never erased, so a long line with many tags stays linear.
struct xml_stream::line_cursor {
    std::string text;
    std::size_t pos = 0;

    std::string_view rest() const { return std::string_view(text).substr(pos); }
    bool empty() const { return pos >= text.size(); }
    void consume(std::size_t n) { pos += n; }
    void clear()
    {
        text.clear();
        pos = 0;
    }
    // Reads the next line without its line end (LF or CR LF).
    bool read(std::istream& is)
    {
        clear();
        if (!std::getline(is, text))
            return false;
        if (!text.empty() && text.back() == '\r')
            text.pop_back();
        return true;
    }
};

struct xml_stream::parse_state {
    bool aborted = false;
};

int xml_stream::line_type(std::string_view line)
{
    return classify(line, " \t<");
}

const std::string& xml_stream::header() const
{
    static const std::string none;
    return outer_ ? outer_->header : none;
}

const std::string& xml_stream::footer() const
{
    static const std::string none;
    return outer_ ? outer_->footer : none;
}

xml_stream::outer_text& xml_stream::outer()
{
    if (!outer_)
        outer_ = std::make_unique<outer_text>();
    return *outer_;
}

xml_stream::xml_stream(const std::string& tag) : tag_(tag)
{
    report_assertion(!tag.empty(), "!tag.empty()", source_name, 250, "xml_stream::xml_stream : invalid tag");
}

xml_stream::xml_stream(std::istream& is, bool no_footer)
{
    parse_state state;
    line_cursor line;
    int type = -1;
    do {
        type = -1;
        while (line.read(is)) {
            if (line_type(line.rest()) == -1) {
                outer().header += line.text;
                continue;
            }
            type = extract_tag(line);
            if (type == 0)
                build(line, is, 1, state);
            break;
        }
    } while (is.good() && type == 3 && !state.aborted);
    if (!no_footer && !state.aborted) {
        std::string footer;
        is >> footer;
        if (!footer.empty())
            outer().footer = std::move(footer);
    }
}

xml_stream::ptr xml_stream::make(const std::string& tag)
{
    return std::make_shared<xml_stream>(tag);
}

xml_stream::ptr xml_stream::make_shared(const std::string& tag, const std::string& value)
{
    auto node = std::make_shared<xml_stream>(tag);
    node->value_ = value;
    return node;
}

xml_stream::ptr xml_stream::make_shared(std::istream& is, bool no_footer)
{
    return std::make_shared<xml_stream>(is, no_footer);
}

xml_stream::ptr xml_stream::parse_text(const std::string& text)
{
    std::istringstream is(text);
    return make_shared(is, false);
}

xml_stream::ptr xml_stream::make_value(const std::string& tag, std::int32_t value)
{
    return make_shared(tag, std::to_string(value));
}

xml_stream::ptr xml_stream::make_value(const std::string& tag, std::uint32_t value)
{
    return make_shared(tag, std::to_string(value));
}

xml_stream::ptr xml_stream::make_value(const std::string& tag, bool value)
{
    return make_shared(tag, value ? "1" : "0");
}

void xml_stream::add_child(const ptr& child)
{
    if (!child)
        return;
    child->is_root_ = false;
    children_.push_back(child);
}

xml_stream::ptr xml_stream::find_child(std::string_view tag) const
{
    for (const auto& child : children_)
        if (child->tag_ == tag)
            return child;
    return nullptr;
}

std::vector<xml_stream::ptr> xml_stream::find_children(std::string_view tag) const
{
    std::vector<ptr> out;
    for (const auto& child : children_)
        if (child->tag_ == tag)
            out.push_back(child);
    return out;
}

void xml_stream::collect(std::string_view tag, std::vector<ptr>& out) const
{
    for (const auto& child : children_) {
        if (child->tag_ == tag)
            out.push_back(child);
        child->collect(tag, out);
    }
}

std::vector<xml_stream::ptr> xml_stream::find_all(std::string_view tag) const
{
    std::vector<ptr> out;
    collect(tag, out);
    return out;
}

bool xml_stream::find_value(std::string_view tag, std::string& target) const
{
    if (tag_ == tag) {
        target = value_;
        return true;
    }
    for (const auto& child : children_)
        if (child->find_value(tag, target))
            return true;
    return false;
}

namespace {

template <class T>
void read_number_text(const std::string& text, T& target)
{
    std::istringstream is(text);
    xml_utils::read_number(is, target);
}

} // namespace

bool xml_stream::get_value(std::string_view tag, std::int32_t& target) const
{
    std::string text;
    if (!find_value(tag, text))
        return false;
    read_number_text(text, target);
    return true;
}

bool xml_stream::get_value(std::string_view tag, double& target) const
{
    std::string text;
    if (!find_value(tag, text))
        return false;
    read_number_text(text, target);
    return true;
}

bool xml_stream::get_value(std::string_view tag, std::string& target) const
{
    std::string text;
    if (!find_value(tag, text))
        return false;
    std::istringstream is(text);
    is >> target;
    return true;
}

bool xml_stream::get(std::int32_t& target) const
{
    if (value_.empty())
        return false;
    read_number_text(value_, target);
    return true;
}

bool xml_stream::get(double& target) const
{
    if (value_.empty())
        return false;
    read_number_text(value_, target);
    return true;
}

int xml_stream::extract_tag(line_cursor& line)
{
    const std::string_view rest = line.rest();
    const int type = classify(rest, " \t<>");
    if (type == -1)
        return -1;
    const std::size_t j = rest.find('>');
    std::size_t begin = rest.find_first_not_of(" \t<>");
    std::size_t end = type == 2 ? j - 1 : j;
    if (type == 3 && rest[begin] == '?')
        ++begin;
    const std::string_view text = end > begin ? rest.substr(begin, end - begin) : std::string_view();
    const std::size_t name_end = text.find_first_of(blanks);
    tag_ = std::string(text.substr(0, name_end));
    if (name_end != npos)
        extract_attributes(text.substr(name_end));
    line.consume(j + 1);
    return type;
}

void xml_stream::extract_attributes(std::string_view text)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        pos = text.find_first_not_of(" \t=\"/>", pos);
        if (pos == npos)
            return;
        const std::size_t eq = text.find("=\"", pos);
        if (eq == npos)
            return;
        const std::size_t value_begin = eq + 2;
        const std::size_t value_end = text.find('"', value_begin);
        if (value_end == npos)
            return;
        const std::string_view name = text.substr(pos, eq - pos);
        const std::string_view value = text.substr(value_begin, value_end - value_begin);
        if (!name.empty() && !value.empty())
            add_child(make_shared(std::string(name), std::string(value)));
        pos = value_end + 1;
    }
}

void xml_stream::build(line_cursor& line, std::istream& is, int depth, parse_state& state)
{
    // "</tag>", compared in place.
    const auto end_tag_at = [this](std::string_view text) {
        return text.size() >= tag_.size() + 3 && text.substr(0, 2) == "</" &&
               text.substr(2, tag_.size()) == tag_ && text[2 + tag_.size()] == '>';
    };
    bool done = false;
    for (bool first_round = true;; first_round = false) {
        const std::string_view rest = line.rest();
        // The same classification decides the end tag and the kind of line.
        const int type = line_type(rest);
        if (rest.size() >= 4 && type != -1) {
            const std::size_t p = rest.find_first_not_of(blanks);
            if (end_tag_at(rest.substr(p))) {
                line.consume(p + tag_.size() + 3);
                done = true;
                break;
            }
        }
        if (line.empty() && (is.fail() || is.eof()))
            break;
        if (line.empty()) {
            if (line.read(is) && !first_round && line_type(line.rest()) == -1)
                value_ += '\n';
            continue;
        }
        if (type == 0 || type == 2 || type == 3) {
            if (depth >= xml_utils::max_depth) {
                state.aborted = true;
                log_error("xml") << "xml_stream : elements nested deeper than " << xml_utils::max_depth
                                 << " levels inside <" << tag_ << ">, the rest of the text is not read";
                return;
            }
            ptr child(new xml_stream());
            if (child->extract_tag(line) == 0)
                child->build(line, is, depth + 1, state);
            add_child(child);
            if (state.aborted)
                return;
            continue;
        }
        if (!extract_value(line)) {
            const std::string message = "xml_stream::build : an error occured during building process, cannot "
                                        "extract value for tag <" +
                                        tag_ + "> at line : " + std::string(rest) + ".";
            report_assertion(false, "false", source_name, 322, message.c_str());
            line.clear();
        }
    }
    if (!done) {
        const std::string message =
            "xml_stream::build : an error occured during building process, cannot find closing for tag <" + tag_ + ">.";
        report_assertion(false, "building_done", source_name, 351, message.c_str());
    }
}

bool xml_stream::extract_value(line_cursor& line)
{
    if (!report_assertion(!line.empty(), "!line.empty()", source_name, 471,
                          "xml_stream::extract_value : invalid value extracted"))
        return false;
    const std::string_view rest = line.rest();
    if (rest.front() == '<') {
        value_ += '<';
        line.consume(1);
        return true;
    }
    const std::size_t lt = rest.find('<');
    const std::string_view part = rest.substr(0, lt);
    value_ += part;
    line.consume(part.size());
    return true;
}

void xml_stream::print(std::string& out) const
{
    if (!header().empty()) {
        report_assertion(is_root_, "is_root_", source_name, 892,
                         "xml_stream::to_string : header should not be present for sub stream");
        out += header();
        out += '\n';
    }
    out += '<';
    out += tag_;
    out += ">\n";
    if (!value_.empty()) {
        out += value_;
        out += '\n';
    }
    for (const auto& child : children_)
        child->print(out);
    out += "</";
    out += tag_;
    out += ">\n";
    if (!footer().empty()) {
        report_assertion(is_root_, "is_root_", source_name, 922,
                         "xml_stream::to_string : footer should not be present for sub stream");
        out += footer();
        out += '\n';
    }
}

std::string xml_stream::to_string() const
{
    std::string out;
    print(out);
    return out;
}

} // namespace kesa
