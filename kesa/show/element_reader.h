// The token cursor the show's element readers share: whitespace-separated
// tokens, optional elements that put the stream back when absent, whole-line
// texts, and closing tags checked through the logged assertion under the
// reader's source name.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <ostream>
#include <string>
#include <string_view>

namespace kesa::show::xml {

/// Reads one element's tokens from a stream the caller owns.
class element_reader {
public:
    element_reader(std::istream& is, const char* source) : is_(is), source_(source) {}

    std::istream& stream() const { return is_; }
    const std::string& token() const { return token_; }
    bool is(std::string_view tag) const { return token_ == tag; }

    /// Reads the next token when it is one of `tags` and returns its index;
    /// otherwise puts the stream back and returns -1.
    int open(std::initializer_list<std::string_view> tags);
    bool open(std::string_view tag) { return open({tag}) == 0; }
    /// Reads the next token; false once the stream has failed.
    bool next();
    /// Reports `token == "close"` unless the current token is `close`.
    bool check(std::string_view close) const;
    /// Reads the next token and checks it.
    bool expect(std::string_view close)
    {
        next();
        return check(close);
    }

    /// A value by the stream's extraction, then its closing tag. A value that
    /// cannot be read leaves `target` as it was and fails the stream.
    template <class T>
    void value(T& target, std::string_view close)
    {
        T v{};
        if (extract(v))
            target = v;
        expect(close);
    }
    /// A bool written 0 or 1.
    void flag(bool& target, std::string_view close);

    /// A text on a line of its own: the next non-empty line (a CR before the
    /// line end dropped); that line being `close` gives an empty text and
    /// counts as the closing tag, otherwise the next token is checked.
    void line_text(std::string& target, std::string_view close);
    /// The lines after the tag up to the line that is exactly `close`,
    /// joined with line feeds (the rest of the tag's own line skipped first).
    void multiline_text(std::string& target, std::string_view close);
    /// The tokens up to `close`, each followed by one blank.
    void token_text(std::string& target, std::string_view close);

    /// Raw extraction helpers; each fails the stream on a bad value.
    bool extract(std::int32_t& v);
    bool extract(std::int64_t& v);
    bool extract(std::uint32_t& v);
    bool extract(double& v);
    bool extract(bool& v);

private:
    std::istream& is_;
    const char* source_;
    std::string token_;
};

/// A value in the long shape: tag, value and closing tag on three lines.
template <class T>
void write_three_lines(std::ostream& os, const char* tag, const T& v)
{
    os << '<' << tag << ">\n" << v << "\n</" << tag << ">\n";
}

/// A value in the short shape: "<tag> value </tag>" on one line.
template <class T>
void write_one_line(std::ostream& os, const char* tag, const T& v)
{
    os << '<' << tag << "> " << v << " </" << tag << ">\n";
}

/// Reports a failed condition of a reader under its source name.
void report(const char* source, const char* expression);

/// The next line of a stream without a trailing CR; false at the end.
bool read_line(std::istream& is, std::string& line);

} // namespace kesa::show::xml
