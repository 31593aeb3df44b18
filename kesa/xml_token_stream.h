// The stream form of tag-per-line XML, read and written without a node
// tree: the scene model's elements use it. A reader takes whitespace tokens;
// an optional element puts the stream back when its opening tag is not
// next; an element loop skips tokens it does not know; every closing tag is
// checked with a logged assertion naming the reader's source and line, and
// reading goes on. A value that cannot be read fails the stream, which ends
// every enclosing loop. Writers put one value between its tag lines, numbers
// in the stream's own format, non-finite numbers as 0 so that every reader
// takes them back.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <string_view>

#include "kesa/math/matrix.h"
#include "kesa/math/vector.h"

namespace kesa::xml_utils {

/// The next line of a stream without the CR of a CR LF line end; false at the end.
bool read_line(std::istream& is, std::string& line);

/// Reads the elements of one reader; cheap to make, one per element read.
class token_reader {
public:
    /// `source` names the reader in closing-tag reports ("kesa/sg/primitive_impl").
    token_reader(std::istream& is, const char* source) : is_(is), source_(source) {}

    std::istream& stream() const { return is_; }
    /// The token read last.
    const std::string& token() const { return token_; }
    bool good() const;

    /// Reads the next token.
    const std::string& read_token();
    /// Optional element: true when the next token is `tag` (it becomes the
    /// current token); otherwise the stream is set back and nothing read.
    bool open(std::string_view tag);
    /// The same with two accepted tags: 1 for the first, 2 for the second, 0
    /// for none.
    int open(std::string_view first, std::string_view second);
    /// The same with any number of accepted tags: the index of the one read,
    /// -1 for none.
    int open_any(std::initializer_list<std::string_view> tags);
    /// One step of the element loop: false once the stream is not good or
    /// the current token is `close`; otherwise reads the next token.
    bool next(std::string_view close);
    bool next(std::string_view close, std::string_view other_close);

    /// Reports `token == "close"` when the current token differs.
    bool check(std::string_view close, unsigned line) const;
    /// Reads the next token, then checks it as `check`.
    bool expect(std::string_view close, unsigned line);
    /// Reports the closing check of an element that may end with either tag.
    bool check_either(std::string_view close, std::string_view other_close, unsigned line) const;

    /// Values. Each fails the stream and leaves the target unchanged when it
    /// cannot be read. Doubles must be finite; booleans are "0" or "1".
    bool read(std::int32_t& v);
    bool read(double& v);
    bool read(float& v);
    bool read(bool& v);
    /// An older boolean: any integer, true when not 0.
    bool read_int_bool(bool& v);
    bool read(math::vector<2, double>& v);
    bool read(math::vector<3, double>& v);
    /// Two integers (a width and a height).
    bool read(std::array<std::int32_t, 2>& v);
    /// 16 numbers in row order; the first three rows are kept.
    bool read(math::affine3x4& m);

    /// A value then its closing-tag check.
    template <class T>
    bool value(T& target, std::string_view close, unsigned line)
    {
        const bool ok = read(target);
        expect(close, line);
        return ok;
    }

    /// A text: the first non-empty line after the opening tag (spaces kept,
    /// a CR of a CR LF line end dropped). A line equal to `close` gives
    /// `empty_text`; otherwise the closing tag is checked after the line.
    void text(std::string& target, std::string_view close, std::string_view empty_text, unsigned line);
    /// A text of several lines: the lines after the opening tag's own line up
    /// to the line that is exactly `close` (the current token then), joined
    /// with line feeds. Without that line the target stays as it was and the
    /// missing closing tag is reported.
    void lines(std::string& target, std::string_view close, unsigned line);

private:
    std::istream& is_;
    std::string token_;
    const char* source_;
};

/// Gathers the text of elements and hands it to the stream in large pieces.
/// Flush before another writer writes to the same stream.
class token_writer {
public:
    explicit token_writer(std::ostream& os);
    ~token_writer();
    token_writer(const token_writer&) = delete;
    token_writer& operator=(const token_writer&) = delete;

    /// Flushed: for an owner's writer that writes on the stream itself.
    std::ostream& stream();
    void flush();

    token_writer& put(std::string_view literal);
    token_writer& put(char c);
    token_writer& number(std::int64_t v);
    /// A non-finite value is written 0.
    token_writer& number(double v);
    token_writer& number(bool v) { return put(v ? '1' : '0'); }
    token_writer& numbers(const math::vector<2, double>& v);
    token_writer& numbers(const math::vector<3, double>& v);
    /// Four lines, the fourth "0 0 0 1", no line feed after the last.
    token_writer& numbers(const math::affine3x4& m);

    /// "<tag>\n", the value, "\n</tag>\n".
    template <class T>
    token_writer& value(std::string_view tag, const T& v)
    {
        open_line(tag);
        write_value(v);
        return close_line(tag);
    }
    /// The text on a line of its own; line breaks inside it become blanks,
    /// so that it reads back as one line.
    token_writer& text(std::string_view tag, std::string_view text);

    token_writer& open_line(std::string_view tag);
    token_writer& close_line(std::string_view tag);

private:
    void write_value(std::int32_t v) { number(static_cast<std::int64_t>(v)); }
    void write_value(double v) { number(v); }
    void write_value(float v) { number(static_cast<double>(v)); }
    void write_value(bool v) { number(v); }
    void write_value(const math::vector<2, double>& v) { numbers(v); }
    void write_value(const math::vector<3, double>& v) { numbers(v); }
    void write_value(const std::array<std::int32_t, 2>& v)
    {
        number(static_cast<std::int64_t>(v[0])).put(' ').number(static_cast<std::int64_t>(v[1]));
    }
    void write_value(const math::affine3x4& m) { numbers(m); }

    std::ostream& os_;
    std::string buffer_;
};

/// Depth guard for readers that recurse (primitive children): at most
/// `max_depth` levels, the XML layer's cap; one ERROR per outermost read.
class nesting_guard {
public:
    nesting_guard();
    ~nesting_guard();
    nesting_guard(const nesting_guard&) = delete;
    nesting_guard& operator=(const nesting_guard&) = delete;

    /// Whether one more level may open below this one; the first refusal
    /// of a read is logged.
    static bool room_for_child(const char* what);
};

} // namespace kesa::xml_utils
