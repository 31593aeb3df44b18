// The token cursor the show's element readers share: whitespace-separated
// tokens, optional elements that put the stream back when absent, whole-line
// texts, and closing tags checked through the logged assertion under the
// reader's source name. A thin face over the scene's `xml_utils::token_reader`,
// which does the reading for both.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <ostream>
#include <string>
#include <string_view>

#include "kesa/xml_token_stream.h"

namespace kesa::show::xml {

/// Reads one element's tokens from a stream the caller owns.
class element_reader {
public:
    element_reader(std::istream& is, const char* source) : reader_(is, source) {}

    std::istream& stream() const { return reader_.stream(); }
    const std::string& token() const { return reader_.token(); }
    bool is(std::string_view tag) const { return token() == tag; }

    /// Reads the next token when it is one of `tags` and returns its index;
    /// otherwise puts the stream back and returns -1.
    int open(std::initializer_list<std::string_view> tags) { return reader_.open_any(tags); }
    bool open(std::string_view tag) { return reader_.open(tag); }
    /// Reads the next token; false once the stream has failed.
    bool next();
    /// Reports `token == "close"` unless the current token is `close`.
    bool check(std::string_view close) const { return reader_.check(close, 0); }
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
    void multiline_text(std::string& target, std::string_view close) { reader_.lines(target, close, 0); }
    /// The tokens up to `close`, each followed by one blank.
    void token_text(std::string& target, std::string_view close);

    /// Raw extraction helpers; each fails the stream on a bad value.
    bool extract(std::int32_t& v);
    bool extract(std::int64_t& v);
    bool extract(std::uint32_t& v);
    bool extract(double& v);
    bool extract(bool& v);

private:
    xml_utils::token_reader reader_;
};

/// Reports a failed condition of a reader under its source name.
void report(const char* source, const char* expression);

/// The next line of a stream without a trailing CR; false at the end.
inline bool read_line(std::istream& is, std::string& line) { return xml_utils::read_line(is, line); }

} // namespace kesa::show::xml
