// The settings the clip creator shares among all the clips it makes, as its
// export writes them inside the "common" element.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace kesa::show {

struct clip_creator_common {
    /// The clip creator's type setting.
    std::int32_t type = 0;
    /// The clip creator's screen setting.
    std::int32_t set_screen = 0;
    /// Free text.
    std::string metadata;

    /// Appends "type", "set_screen" and the escaped "metadata", one
    /// tag-per-line element each.
    void write_xml(std::ostream& os) const;
};

} // namespace kesa::show
