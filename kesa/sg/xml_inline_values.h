// Two value forms the scene model's elements share: the inline child
// "<tag> value </tag>" on one line, and unsigned 32-bit values, which the
// token reader does not read itself.
#pragma once

#include <cstdint>
#include <istream>
#include <limits>
#include <string_view>

#include "kesa/xml_token_stream.h"

namespace kesa::sg {

/// "<tag> ", the value, " </tag>" and a line feed.
template <class T>
void write_inline_value(xml_utils::token_writer& w, std::string_view tag, const T& v)
{
    w.put('<').put(tag).put("> ").number(v).put(" </").put(tag).put(">\n");
}

/// A sign or a value beyond 32 bits fails the stream like any value that
/// cannot be read; the target then stays as it was.
inline bool read_unsigned_value(std::istream& is, std::uint32_t& target)
{
    std::int64_t v = 0;
    if (!(is >> v) || v < 0 || v > std::numeric_limits<std::uint32_t>::max()) {
        is.setstate(std::ios::failbit);
        return false;
    }
    target = static_cast<std::uint32_t>(v);
    return true;
}

} // namespace kesa::sg
