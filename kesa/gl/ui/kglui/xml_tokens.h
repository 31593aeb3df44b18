// The token reader and text forms shared by the toolkit's own XML elements
// (items, containers, controls, workspaces and the UI state block): words
// separated by white space, closing tags checked with a logged assertion,
// texts written so that any value comes back as it was, and numbers from
// files checked before they reach a member.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

namespace kesa::kglui {
class item;
}

namespace kesa::kglui::xml {

/// The element of a control that saves only its item: `root` NL, `wrapper`,
/// a blank, the item's own element, a blank, the wrapper's and the root's
/// closing tags, NL.
void write_item_control(std::ostream& os, const item& it, std::string_view root, std::string_view wrapper);
/// Reads that element when the next word is `root` (otherwise reads
/// nothing); the closing tags are checked and reported from `source`.
void read_item_control(std::istream& is, item& it, std::string_view root, std::string_view wrapper,
                       const char* source);

/// The next whitespace-separated word; empty (and the stream failed) at the end.
std::string next_token(std::istream& is);
/// Reads the next word when it is `tag`; otherwise leaves the stream where it was.
bool open_element(std::istream& is, std::string_view tag);
/// The next word, with the stream left before it.
std::string peek_token(std::istream& is);
/// Reads the next word and reports when it is not `close`; the word stays in `token`.
void expect_close(std::istream& is, std::string& token, std::string_view close, const char* source);
/// Reports `token == "close"` from `source` when the token differs; true when equal.
bool check_close(const std::string& token, std::string_view close, const char* source);
/// Reads `root` ... its closing tag when the next word is `root` (otherwise
/// leaves the stream where it was and returns false). Every word inside is
/// handed to `on_tag`, which reads that tag's value (and may move `token`
/// on to the last word it read); words it does not know are skipped.
bool read_element(std::istream& is, std::string_view root, const std::function<void(std::string& token)>& on_tag,
                  const char* source);

/// One line of text as a value: "&" "&amp;", "<" "&lt;", line feed "&#xA;",
/// carriage return "&#xD;". Files written without it read back unchanged
/// unless they hold one of these entities.
std::string escape_text(std::string_view text);
/// The same for one word: blanks and tabs become "&#x20;" and "&#x9;".
std::string escape_word(std::string_view text);
/// Decodes the entities of `escape_text` and `escape_word`; any other "&" stays.
std::string unescape_text(std::string_view text);

/// The multi-line text of an element whose opening token was just read:
/// lines up to the one equal to `close` (older files may spread a value over
/// several lines; an empty line joins its neighbours). `token` ends as the
/// last line read.
void read_multiline(std::istream& is, std::string& token, std::string_view close, std::string& target);
/// A text written one line per value: the lines after the tag line up to the
/// line that is exactly `close`, joined by line breaks.
std::string read_lines_until(std::istream& is, std::string_view close);

/// A number read as the stream's extraction does, "nan" and "inf" included;
/// false (the stream failed) when there is none.
bool read_double(std::istream& is, double& out);
bool read_int(std::istream& is, int& out);
/// Two numbers saturated into [lo, hi]; NaN keeps the old value of its half.
bool read_pair(std::istream& is, int& x, int& y, int lo, int hi);
/// A bool written 0 or 1.
bool read_bool(std::istream& is, bool& out);
/// A finite value clamped into [lo, hi]; NaN gives `fallback`, infinities their bound.
double saturate(double v, double lo, double hi, double fallback);
int saturate_int(double v, int lo, int hi, int fallback);

/// Bounds of what a file may set.
inline constexpr int max_coordinate = 1000000;
inline constexpr int max_extent = 1000000;
inline constexpr unsigned min_font_size = 1;
inline constexpr unsigned max_font_size = 256;

} // namespace kesa::kglui::xml
