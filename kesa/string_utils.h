// Small text helpers on narrow strings: formatting, splitting, joining,
// replacing, word filters for search boxes, the dotted IPv4 test and the
// number texts shared with the tag-per-line XML.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "kesa/math/vector.h"

namespace kesa::string_utils {

/// printf-style formatting into a new string.
std::string format_string(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// The non-empty pieces of `text` between occurrences of `separator`. With
/// `keep_separator`, each separator is kept at the end of the piece it closes
/// (a lone separator becomes a piece of its own).
std::vector<std::string> split(std::string_view text, char separator, bool keep_separator = false);
/// Appends the pieces of `split` to `out` and returns it.
std::vector<std::string>& split_into(std::vector<std::string>& out, std::string_view text, char separator,
                                     bool keep_separator = false);

/// The numbers in decimal with `separator` between them.
std::string join(const std::vector<std::int32_t>& values, const std::string& separator);
/// The texts with `separator` between them.
std::string join(const std::vector<std::string>& values, char separator);

/// A copy of `text` with every occurrence of `pattern` replaced; the search
/// resumes after each inserted replacement. An empty pattern changes nothing.
std::string replace_all(std::string_view text, std::string_view pattern, std::string_view replacement);

/// Cuts the characters [start, end) out of `text` and returns them; an end
/// past the text cuts to its end. Bad positions are reported and give an
/// empty result with `text` unchanged.
std::string extract(std::string& text, std::size_t start, std::size_t end);

/// A copy with the letters A to Z turned into a to z (other bytes unchanged).
std::string to_lower(std::string_view text);

/// Natural order: runs of decimal digits compare by their numeric value,
/// other characters by their lower-case value, a digit against a non-digit by
/// character code, and a text that is the start of the other comes first.
/// Negative, 0 or positive.
int natural_compare(std::string_view a, std::string_view b);
/// natural_compare(a, b) < 0.
bool natural_less(std::string_view a, std::string_view b);
/// The program-wide text order that sorted lists and tables use: natural
/// while natural sort order is on (the default), plain byte order otherwise.
bool string_less(std::string_view a, std::string_view b);
/// Switches the program-wide text order; safe from any thread.
void set_natural_sort_order(bool natural);
bool is_natural_sort_order();

/// Search-box filter: the filter is split at `separator` into words that are
/// looked for, case-insensitively, as substrings of `text`; with `match_all`
/// every word must occur, otherwise one is enough. A filter without words
/// passes every text.
bool contains_all_words(std::string_view text, std::string_view filter, bool match_all, char separator);

/// Whether `text` is a dotted IPv4 address: four decimal parts of at most 255
/// separated by single dots; "0.0.0.0" is refused.
bool is_ip_address(std::string_view text);

/// Number texts as the tag-per-line XML writes them: general notation with 6
/// significant digits; vector components separated by one blank, a component
/// that is not finite written as "0".
std::string to_string(double value);
std::string to_string(std::uint16_t value);
std::string to_string(const math::vector<2, float>& value);
std::string to_string(const math::vector<3, float>& value);

/// Reads the lines up to the line equal to `close_tag` (which is consumed)
/// and returns them joined by line feeds. A line feed waiting at the start is
/// skipped; CR LF line ends are accepted. A missing end line is reported.
std::string read_until_close_tag(std::istream& is, const std::string& close_tag);

} // namespace kesa::string_utils
