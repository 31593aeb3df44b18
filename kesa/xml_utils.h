// Tag-per-line XML: the writer every persistent class uses to emit its
// elements (start tag, value and end tag each on a line of their own, no
// indentation), the pull reader that dispatches elements to one handler per
// element name, and the token readers that check end tags.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "kesa/math/vector.h"
#include "kesa/noncopyable.h"
#include "kesa/serializable.h"

namespace kesa::xml_utils {

/// How deeply handled elements may nest before reading gives up; keeps text
/// from files and peers from exhausting the stack.
inline constexpr int max_depth = 256;

namespace detail {
template <class T>
concept integer_value = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                        !std::same_as<T, wchar_t> && !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                        !std::same_as<T, char32_t>;

void write_open(std::ostream& os, std::string_view name);
void write_close(std::ostream& os, std::string_view name);
void write_escaped(std::ostream& os, std::string_view text);
// One element of a number, the value as `os << value` would write it.
void write_element(std::ostream& os, std::string_view name, long long value);
void write_element(std::ostream& os, std::string_view name, unsigned long long value);
void write_element(std::ostream& os, std::string_view name, double value);
void write_vector_element(std::ostream& os, std::string_view name, const double* values, std::size_t count,
                          bool zero_non_finite);
// Appends the number as `os << value` would write it.
void append_number(const std::ostream& os, double value, std::string& out);
void append_number(const std::ostream& os, long long value, std::string& out);
} // namespace detail

/// Writes elements into a stream owned by the caller. Copies write to the
/// same stream, which must outlive them. Numbers follow the stream's own
/// formatting (6 significant digits by default); booleans are written 1 and 0.
class xml_writer {
public:
    explicit xml_writer(std::ostream& os) : os_(&os) {}

    std::ostream& stream() const { return *os_; }

    template <detail::integer_value T>
    xml_writer& write(std::string_view name, T value)
    {
        if constexpr (std::is_signed_v<T>)
            detail::write_element(*os_, name, static_cast<long long>(value));
        else
            detail::write_element(*os_, name, static_cast<unsigned long long>(value));
        return *this;
    }
    xml_writer& write(std::string_view name, bool value);
    xml_writer& write(std::string_view name, double value);
    xml_writer& write(std::string_view name, float value);
    /// Text, escaped: "<" as "&lt;", "&" as "&amp;", line feed as "&#xA;".
    xml_writer& write(std::string_view name, std::string_view text);
    xml_writer& write(std::string_view name, const char* text) { return write(name, std::string_view(text)); }
    xml_writer& write(std::string_view name, const std::string& text) { return write(name, std::string_view(text)); }

    /// Components separated by one blank; a floating-point component that is
    /// not finite is written "0".
    template <std::size_t N, class T>
        requires(N == 2 || N == 3)
    xml_writer& write(std::string_view name, const math::vector<N, T>& value)
    {
        double values[N];
        for (std::size_t i = 0; i < N; ++i)
            values[i] = static_cast<double>(value[i]);
        detail::write_vector_element(*os_, name, values, N, std::is_floating_point_v<T>);
        return *this;
    }

    /// A nested element: the start tag, whatever `body` writes through the
    /// writer it receives, the end tag.
    template <class F>
        requires std::invocable<F&, xml_writer>
    xml_writer& write(std::string_view name, F&& body)
    {
        begin(name);
        body(*this);
        end(name);
        return *this;
    }

    /// A record with a stream form of its own, written as the value line.
    template <class T>
        requires std::derived_from<T, serializable<T>>
    xml_writer& write(std::string_view name, const T& value)
    {
        detail::write_open(*os_, name);
        *os_ << value;
        detail::write_close(*os_, name);
        return *this;
    }

    /// The start-tag line of a nested element.
    xml_writer& begin(std::string_view name);
    /// The end-tag line of a nested element.
    xml_writer& end(std::string_view name);

private:
    std::ostream* os_;
};

/// Writes the escaped text alone: no tags, no line feed.
xml_writer& write_escaped(xml_writer& writer, std::string_view text);

/// One three-line element as a string. The text form is not escaped: it is
/// meant for short messages whose values hold no "<", "&" or line feed.
std::string element_text(std::string_view name, std::uint32_t value);
std::string element_text(std::string_view name, std::int32_t value);
std::string element_text(std::string_view name, std::uint64_t value);
std::string element_text(std::string_view name, bool value);
std::string element_text(std::string_view name, const math::vector<2, float>& value);
std::string element_text(std::string_view name, std::string_view text);
inline std::string element_text(std::string_view name, const char* text)
{
    return element_text(name, std::string_view(text));
}

/// "<name>" and "</name>".
std::string get_open_tag(std::string_view name);
std::string get_close_tag(std::string_view name);

/// Reads an escaped text value up to (not including) the next "<". Line
/// breaks are dropped (a CR LF line end as a whole); entities "&lt;",
/// "&amp;" and "&#xA;" are decoded, any other "&" is kept as it stands.
void read_text(std::istream& is, std::string& target);

/// Reads a number the way stream extraction does (leading white space
/// skipped), also taking back "nan" and "inf" as the writer prints them. On
/// failure the stream fails and the target keeps its value.
bool read_number(std::istream& is, std::int32_t& target);
bool read_number(std::istream& is, double& target);

/// Token readers: the value, then one token that must be the element's end
/// tag; a different token is reported and the value kept. Booleans accept
/// only "0" and "1".
std::istream& read_value(std::istream& is, std::string_view name, std::int32_t& target);
std::istream& read_value(std::istream& is, std::string_view name, double& target);
std::istream& read_value(std::istream& is, std::string_view name, bool& target);
std::istream& read_value(std::istream& is, std::string_view name, math::vector<3, double>& target);

/// Reads a 32-bit integer into an enumeration.
template <class E>
    requires std::is_enum_v<E>
std::istream& read_enum(std::istream& is, E& target)
{
    std::int32_t value = 0;
    if (read_number(is, value))
        target = static_cast<E>(value);
    return is;
}

/// Pull reader: register one handler per element name with `on`, then
/// `parse` walks the elements in whatever order they come, calls the handler
/// of each known one and skips unknown ones with all their children. A
/// handler reads its value from `stream()` (leaving the end tag unread) or
/// registers handlers for the element's children. End tags are not compared.
/// A value that cannot be read fails the stream and stops every level; the
/// caller sees the failed stream. Handlers left registered when the reader
/// is destroyed are parsed then.
class xml_reader : public noncopyable {
public:
    using handler = std::function<void()>;

    explicit xml_reader(std::istream& is);
    ~xml_reader();

    std::istream& stream() const { return *is_; }

    xml_reader& on(std::string name, std::int32_t& target);
    xml_reader& on(std::string name, double& target);
    xml_reader& on(std::string name, std::string& target);
    /// Read as a 32-bit integer: true when it is greater than 0.
    xml_reader& on(std::string name, bool& target);
    /// A handler of the caller's (enumerations, nested records, lists).
    template <class F>
        requires std::invocable<F&>
    xml_reader& on(std::string name, F&& h)
    {
        return add_handler(std::move(name), handler(std::forward<F>(h)));
    }

    /// Reads elements until the end tag of the enclosing element (left in the
    /// stream) or the end of the stream, consuming the registered handlers.
    /// Returns false when reading stopped on a fault: a value that could not
    /// be read, a text that ends inside an element, or too deep nesting.
    bool parse();

    /// The text between the next "<" and ">" (what comes before is dropped).
    std::string read_tag();
    /// Reads past the next tag.
    void skip_tag();

    /// When the next tag is `name`: runs `h`, parses the handlers it
    /// registered, reads the end tag and returns true. Otherwise puts the
    /// stream back where it was and returns false.
    template <class F>
        requires std::invocable<F&>
    bool read_element(std::string_view name, F&& h)
    {
        if (!begin_element(name))
            return false;
        h();
        end_element();
        return true;
    }

private:
    xml_reader& add_handler(std::string name, handler h);
    bool begin_element(std::string_view name);
    void end_element();
    // Next tag text into `tag`; false at an end tag (left in the stream) or
    // when the stream fails.
    bool next_start_tag(std::string& tag);
    // Reads past the next tag, keeping its text in `out` when given; with
    // `leave_end_tag`, an end tag is left in the stream and gives false.
    bool scan_tag(std::string* out, bool leave_end_tag);
    void skip_content();
    // Fails the stream at the end of the text; reported when inside an element.
    bool end_of_text();
    void bad_value(const std::string& name);

    std::istream* is_;
    std::map<std::string, handler, std::less<>> handlers_;
    int depth_ = 0;
    int open_elements_ = 0;
    bool reported_ = false;
    bool fault_ = false;
};

} // namespace kesa::xml_utils
