#include "kesa/string_utils.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <istream>

#include "kesa/kesa_utils.h"

namespace kesa::string_utils {

namespace {

constexpr const char* source_name = "kesa/string_utils";

std::atomic<bool> g_natural_sort_order{true};

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

unsigned char lower(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

void append_number(std::string& out, double value)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::general, 6);
    out.append(buf, r.ptr);
}

template <std::size_t N>
std::string vector_text(const math::vector<N, float>& value)
{
    std::string out;
    for (std::size_t i = 0; i < N; ++i) {
        if (i)
            out += ' ';
        const double c = value[i];
        if (std::isfinite(c))
            append_number(out, c);
        else
            out += '0';
    }
    return out;
}

} // namespace

std::string format_string(const char* format, ...)
{
    char first[128] = {};
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    int req_size = std::vsnprintf(first, sizeof(first), format, args);
    va_end(args);
    if (req_size < 0)
        req_size = -1;
    if (req_size < static_cast<int>(sizeof(first))) {
        va_end(again);
        return std::string(first);
    }
    std::string second(static_cast<std::size_t>(req_size) + 1, '\0');
    const int req_size2 = std::vsnprintf(second.data(), second.size(), format, again);
    va_end(again);
    report_assertion(req_size2 <= req_size, "req_size2 <= req_size", source_name, 1167);
    second.resize(std::min<std::size_t>(second.find('\0'), second.size()));
    return second;
}

std::vector<std::string>& split_into(std::vector<std::string>& out, std::string_view text, char separator,
                                     bool keep_separator)
{
    for (std::string& piece : split(text, separator, keep_separator))
        out.push_back(std::move(piece));
    return out;
}

std::vector<std::string> split(std::string_view text, char separator, bool keep_separator)
{
    std::vector<std::string> pieces;
    std::string piece;
    for (const char c : text) {
        if (c != separator) {
            piece += c;
            continue;
        }
        if (keep_separator)
            piece += c;
        if (!piece.empty())
            pieces.push_back(std::move(piece));
        piece.clear();
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

std::string join(const std::vector<std::int32_t>& values, const std::string& separator)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += separator;
        out += std::to_string(values[i]);
    }
    return out;
}

std::string join(const std::vector<std::string>& values, char separator)
{
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i)
            out += separator;
        out += values[i];
    }
    return out;
}

std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    std::string out(text);
    if (pattern.empty())
        return out;
    std::size_t pos = 0;
    while ((pos = out.find(pattern, pos)) != std::string::npos) {
        out.replace(pos, pattern.size(), replacement);
        pos += replacement.size();
    }
    return out;
}

std::string extract(std::string& text, std::size_t start, std::size_t end)
{
    if (!report_assertion(start < end, "start < end", source_name, 409, "string_utils::extract : invalid positions"))
        return {};
    if (end < text.size()) {
        std::string part = text.substr(start, end - start);
        text.erase(start, end - start);
        return part;
    }
    if (!report_assertion(start < text.size(), "start < s.size()", source_name, 417,
                          "string_utils::extract : invalid start position"))
        return {};
    std::string part = text.substr(start);
    text.erase(start);
    return part;
}

std::string to_lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

int natural_compare(std::string_view a, std::string_view b)
{
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            // Compare the runs by value: fewer significant digits is smaller,
            // then digit by digit.
            std::size_t ai = i, bj = j;
            while (ai < a.size() && a[ai] == '0')
                ++ai;
            while (bj < b.size() && b[bj] == '0')
                ++bj;
            std::size_t a_end = ai, b_end = bj;
            while (a_end < a.size() && is_digit(a[a_end]))
                ++a_end;
            while (b_end < b.size() && is_digit(b[b_end]))
                ++b_end;
            if (a_end - ai != b_end - bj)
                return a_end - ai < b_end - bj ? -1 : 1;
            const int c = a.substr(ai, a_end - ai).compare(b.substr(bj, b_end - bj));
            if (c != 0)
                return c < 0 ? -1 : 1;
            i = a_end;
            j = b_end;
            continue;
        }
        const unsigned char ca = lower(a[i]);
        const unsigned char cb = lower(b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    const bool a_done = i == a.size();
    const bool b_done = j == b.size();
    if (a_done && b_done)
        return 0;
    return a_done ? -1 : 1;
}

bool natural_less(std::string_view a, std::string_view b)
{
    return natural_compare(a, b) < 0;
}

bool string_less(std::string_view a, std::string_view b)
{
    return g_natural_sort_order.load(std::memory_order_relaxed) ? natural_less(a, b) : a < b;
}

void set_natural_sort_order(bool natural)
{
    g_natural_sort_order.store(natural, std::memory_order_relaxed);
}

bool is_natural_sort_order()
{
    return g_natural_sort_order.load(std::memory_order_relaxed);
}

bool contains_all_words(std::string_view text, std::string_view filter, bool match_all, char separator)
{
    if (filter.empty())
        return true;
    const std::string haystack = to_lower(text);
    const std::vector<std::string> words = split(to_lower(filter), separator);
    if (words.empty())
        return true;
    for (const auto& word : words) {
        const bool found = haystack.find(word) != std::string::npos;
        if (match_all && !found)
            return false;
        if (!match_all && found)
            return true;
    }
    return match_all;
}

bool is_ip_address(std::string_view text)
{
    if (text.empty() || text == "0.0.0.0")
        return false;
    // Parts are taken between single dots: "1..2.3.4" has an empty part and
    // is refused, where dropping empty parts would let it through.
    int parts = 0;
    std::size_t begin = 0;
    while (true) {
        const std::size_t dot = text.find('.', begin);
        const std::string_view part = text.substr(begin, dot == std::string_view::npos ? text.npos : dot - begin);
        if (part.empty() || ++parts > 4)
            return false;
        unsigned value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9')
                return false;
            value = value * 10 + static_cast<unsigned>(c - '0');
            if (value > 255)
                return false;
        }
        if (dot == std::string_view::npos)
            break;
        begin = dot + 1;
    }
    return parts == 4;
}

std::string to_string(double value)
{
    std::string out;
    append_number(out, value);
    return out;
}

std::string to_string(std::uint16_t value)
{
    return std::to_string(value);
}

std::string to_string(const math::vector<2, float>& value)
{
    return vector_text(value);
}

std::string to_string(const math::vector<3, float>& value)
{
    return vector_text(value);
}

std::string read_until_close_tag(std::istream& is, const std::string& close_tag)
{
    auto read_line = [&is](std::string& line) {
        std::getline(is, line);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
    };
    if (is.peek() == '\r')
        is.get();
    if (is.peek() == '\n')
        is.get();
    std::string line;
    read_line(line);
    std::string result;
    if (line != close_tag)
        result = line;
    while (is.good() && line != close_tag) {
        read_line(line);
        if (is.fail())
            break;
        if (line != close_tag) {
            result += '\n';
            result += line;
        }
    }
    report_assertion(line == close_tag, "token == close_tag", source_name, 1721);
    return result;
}

} // namespace kesa::string_utils
