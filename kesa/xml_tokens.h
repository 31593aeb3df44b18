// Token-level helpers of the project document's readers: closing-tag checks
// that report the way every section reports, line values, and raw element
// capture for sections carried through unread.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace kesa::xml_tokens {

/// Reads one token and reports `token == "<expected>"` (naming `file`) when
/// it differs. True when it matched.
bool check(std::istream& is, const std::string& expected, const char* file);
/// Reports `token == "<expected>"` for a token already read.
bool check_token(const std::string& token, const std::string& expected, const char* file);

/// Reads one token; when it is `tag` (or a non-empty `older_tag`) keeps it
/// in `found` and answers true, otherwise puts the stream back where it was.
bool open_element(std::istream& is, const std::string& tag, const std::string& older_tag, std::string& found);
/// Clears the stream's state and seeks to `at` (nothing for an invalid position).
void put_back(std::istream& is, std::istream::pos_type at);

/// The next non-empty line, whole; empty at the end of the stream.
std::string read_line_value(std::istream& is);

/// A value followed by its checked closing tag.
template <class T>
void read_scalar(std::istream& is, T& target, const std::string& close_tag, const char* file)
{
    T value{};
    if (is >> value)
        target = value;
    check(is, close_tag, file);
}

/// Right after the opening tag `<name>`: the raw text up to the matching
/// `</name>` (same-named elements inside are counted), line ends included,
/// so that "<name>" + text + "</name>" gives back the bytes read. The
/// closing tag is consumed. False, with the text read so far, when the
/// stream ends first.
/// `alt_close`, when given, also closes the element (an older name's pair).
bool capture_element(std::istream& is, const std::string& name, std::string& text,
                     const std::string& alt_close = std::string());

/// Writes "<name>" + text + "</name>\n".
void write_captured(std::ostream& os, const std::string& name, const std::string& text);

} // namespace kesa::xml_tokens
