#include "kesa/gl/ui/kglui/xml_tokens.h"

#include <algorithm>
#include <cmath>
#include <istream>

#include "kesa/kesa_utils.h"
#include "kesa/xml_utils.h"

namespace kesa::kglui::xml {

std::string next_token(std::istream& is)
{
    std::string token;
    is >> token;
    return token;
}

bool open_element(std::istream& is, std::string_view tag)
{
    if (!is.good())
        return false;
    const auto start = is.tellg();
    if (next_token(is) == tag)
        return true;
    is.clear();
    is.seekg(start);
    return false;
}

bool read_element(std::istream& is, std::string_view root, const std::function<void(std::string& token)>& on_tag,
                  const char* source)
{
    if (!open_element(is, root))
        return false;
    const std::string close = "</" + std::string(root.substr(1));
    std::string token(root);
    while (is.good() && token != close) {
        token = next_token(is);
        if (token != close)
            on_tag(token);
    }
    check_close(token, close, source);
    return true;
}

std::string peek_token(std::istream& is)
{
    if (!is.good())
        return {};
    const auto start = is.tellg();
    std::string token = next_token(is);
    is.clear();
    is.seekg(start);
    return token;
}

bool check_close(const std::string& token, std::string_view close, const char* source)
{
    if (token == close)
        return true;
    const std::string expression = "token == \"" + std::string(close) + "\"";
    report_assertion(false, expression.c_str(), source, 0);
    return false;
}

void expect_close(std::istream& is, std::string& token, std::string_view close, const char* source)
{
    token = next_token(is);
    check_close(token, close, source);
}

std::string escape_text(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '\n': out += "&#xA;"; break;
        case '\r': out += "&#xD;"; break;
        default: out += c;
        }
    }
    return out;
}

std::string escape_word(std::string_view text)
{
    std::string out;
    for (char c : escape_text(text)) {
        if (c == ' ')
            out += "&#x20;";
        else if (c == '\t')
            out += "&#x9;";
        else if (c == '\v' || c == '\f')
            out += c == '\v' ? "&#xB;" : "&#xC;";
        else
            out += c;
    }
    return out;
}

std::string unescape_text(std::string_view text)
{
    static constexpr std::pair<std::string_view, char> entities[] = {
        {"&amp;", '&'},  {"&lt;", '<'},  {"&#xA;", '\n'}, {"&#xD;", '\r'},
        {"&#x20;", ' '}, {"&#x9;", '\t'}, {"&#xB;", '\v'}, {"&#xC;", '\f'},
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        bool decoded = false;
        if (text[i] == '&') {
            for (const auto& [name, c] : entities) {
                if (text.substr(i, name.size()) == name) {
                    out += c;
                    i += name.size();
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded)
            out += text[i++];
    }
    return out;
}

void read_multiline(std::istream& is, std::string& token, std::string_view close, std::string& target)
{
    std::string raw;
    token.clear();
    while (is.good() && token != close) {
        std::getline(is, token);
        if (!token.empty() && token.back() == '\r')
            token.pop_back();
        if (!token.empty() && token != close) {
            raw += token;
            raw += '\n';
        } else {
            const auto cut = raw.rfind('\n');
            if (cut != std::string::npos)
                raw.erase(cut);
        }
    }
    target = unescape_text(raw);
}

std::string read_lines_until(std::istream& is, std::string_view close)
{
    std::string line;
    std::getline(is, line); // the rest of the tag's own line
    std::string raw;
    bool first = true;
    while (std::getline(is, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == close)
            break;
        if (!first)
            raw += '\n';
        raw += line;
        first = false;
    }
    return unescape_text(raw);
}

bool read_double(std::istream& is, double& out)
{
    return xml_utils::read_number(is, out);
}

bool read_int(std::istream& is, int& out)
{
    std::int32_t v = 0;
    if (!xml_utils::read_number(is, v))
        return false;
    out = v;
    return true;
}

bool read_pair(std::istream& is, int& x, int& y, int lo, int hi)
{
    double a = 0;
    double b = 0;
    if (!read_double(is, a) || !read_double(is, b))
        return false;
    x = saturate_int(a, lo, hi, x);
    y = saturate_int(b, lo, hi, y);
    return true;
}

bool read_bool(std::istream& is, bool& out)
{
    bool v = false;
    if (!(is >> v))
        return false;
    out = v;
    return true;
}

double saturate(double v, double lo, double hi, double fallback)
{
    if (std::isnan(v))
        return fallback;
    return std::clamp(v, lo, hi);
}

int saturate_int(double v, int lo, int hi, int fallback)
{
    return static_cast<int>(saturate(v, lo, hi, fallback));
}

} // namespace kesa::kglui::xml
