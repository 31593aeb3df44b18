// The fields of an edit decision list's event lines: transition and track
// kinds, time codes, and the whitespace the reader splits on.
#include <string>

#include "kesa/show/edit_list.h"

namespace kesa::show {

std::int32_t edit_list::transition_code(const std::string& text)
{
    if (text == "C")
        return 0;
    if (text == "D")
        return 1;
    if (!text.empty() && text[0] == 'W')
        return 2;
    if (text == "KB")
        return 3;
    if (text == "K")
        return 4;
    return 5;
}

std::int32_t edl_track_type(const std::string& text)
{
    static const char* const kinds[] = {"A", "B", "V", "A2", "A2/V", "AA"};
    for (std::int32_t i = 0; i < 6; ++i)
        if (text == kinds[i])
            return i;
    return 6;
}

namespace {
std::int32_t field_value(const std::string& field)
{
    if (field.empty() || field.size() > 9 || field.find_first_not_of("0123456789") != std::string::npos)
        return 0;
    return std::stoi(field);
}
} // namespace

edl_time_fields edl_timecode(const std::string& text)
{
    // The drop-frame form writes ";" before the frames (01:00:00;05): it
    // separates a field like ":" does.
    std::int32_t values[4] = {0, 0, 0, 0};
    std::size_t field = 0;
    std::string current;
    for (char c : text) {
        if (c == ':' || c == ';') {
            if (field < 4)
                values[field] = field_value(current);
            ++field;
            current.clear();
        } else {
            current += c;
        }
    }
    if (field < 4)
        values[field] = field_value(current);
    return {values[0], values[1], values[2], values[3]};
}

std::string collapse_whitespace(const std::string& text, char c)
{
    std::string out;
    bool in_run = false;
    for (char ch : text) {
        const bool space = ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
        if (space) {
            if (!in_run)
                out += c;
        } else {
            out += ch;
        }
        in_run = space;
    }
    return out;
}

} // namespace kesa::show
