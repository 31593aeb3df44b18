#include "kesa/xml_tokens.h"

#include <ostream>

#include "kesa/kesa_utils.h"

namespace kesa::xml_tokens {

bool check_token(const std::string& token, const std::string& expected, const char* file)
{
    if (token == expected)
        return true;
    const std::string text = "token == \"" + expected + "\"";
    report_assertion(false, text.c_str(), file, 0);
    return false;
}

bool check(std::istream& is, const std::string& expected, const char* file)
{
    std::string token;
    is >> token;
    return check_token(token, expected, file);
}

bool open_element(std::istream& is, const std::string& tag, const std::string& older_tag, std::string& found)
{
    const auto start = is.tellg();
    if (is >> found && (found == tag || (!older_tag.empty() && found == older_tag)))
        return true;
    put_back(is, start);
    return false;
}

void put_back(std::istream& is, std::istream::pos_type at)
{
    is.clear();
    if (at != std::istream::pos_type(-1))
        is.seekg(at);
}

std::string read_line_value(std::istream& is)
{
    std::string line;
    while (std::getline(is, line))
        if (!line.empty())
            return line;
    return std::string();
}

bool capture_element(std::istream& is, const std::string& name, std::string& text, const std::string& alt_close)
{
    const std::string open = "<" + name + ">";
    const std::string close = "</" + name + ">";
    text.clear();
    std::streambuf* in = is.rdbuf();
    if (!in || !is.good()) {
        is.setstate(std::ios::failbit);
        return false;
    }
    // Token scan over the raw characters, straight from the buffer (sections
    // reach hundreds of megabytes): a token is a maximal run of non-blank
    // characters, compared whole with the two tags.
    int depth = 1;
    std::string token;
    std::size_t token_start = 0;
    for (int c = in->sbumpc(); c != std::char_traits<char>::eof(); c = in->sbumpc()) {
        const char ch = static_cast<char>(c);
        const bool blank = ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r' || ch == '\f' || ch == '\v';
        if (!blank) {
            if (token.empty())
                token_start = text.size();
            token.push_back(ch);
            text.push_back(ch);
            continue;
        }
        if (token == open) {
            ++depth;
        } else if ((token == close || (depth == 1 && !alt_close.empty() && token == alt_close)) && --depth == 0) {
            text.resize(token_start);
            in->sungetc();
            return true;
        }
        token.clear();
        text.push_back(ch);
    }
    if ((token == close || (!alt_close.empty() && token == alt_close)) && depth == 1) {
        is.setstate(std::ios::eofbit);
        text.resize(token_start);
        return true;
    }
    is.setstate(std::ios::eofbit | std::ios::failbit);
    return false;
}

void write_captured(std::ostream& os, const std::string& name, const std::string& text)
{
    os << '<' << name << '>' << text << "</" << name << ">\n";
}

} // namespace kesa::xml_tokens
