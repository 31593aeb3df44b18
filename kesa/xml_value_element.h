// The two plain element forms of the show and project files: a value between
// its tag lines, or a value between its tags on one line. The value goes out
// as `os << value` writes it, so every type with a stream form fits; texts are
// written as they stand (not escaped), because those files read their value
// lines back as they stand.
#pragma once

#include <iosfwd>
#include <string_view>

namespace kesa::xml_utils {

namespace detail {
void write_open(std::ostream& os, std::string_view name);
void write_close(std::ostream& os, std::string_view name);
void write_inline_open(std::ostream& os, std::string_view name);
void write_inline_close(std::ostream& os, std::string_view name);
} // namespace detail

/// "<name>", the value, "</name>", each on a line of its own.
template <class T>
void write_value_element(std::ostream& os, std::string_view name, const T& value)
{
    detail::write_open(os, name);
    os << value;
    detail::write_close(os, name);
}

/// "<name> value </name>" and a line feed.
template <class T>
void write_inline_element(std::ostream& os, std::string_view name, const T& value)
{
    detail::write_inline_open(os, name);
    os << value;
    detail::write_inline_close(os, name);
}

} // namespace kesa::xml_utils
