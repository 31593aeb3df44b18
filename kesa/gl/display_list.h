// The displays attached to the desktop and the resolutions each offers.
#pragma once

#include <utility>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::gl {

/// Stateless: each query asks the window system again.
class display_list : public singleton<display_list>, public noncopyable {
public:
    /// For each attached display in the window system's order, its
    /// resolutions (width, height), largest first; empty without displays.
    std::vector<std::vector<std::pair<int, int>>> get_resolutions() const;

private:
    friend class singleton<display_list>;
    display_list() = default;
    ~display_list() = default;
};

} // namespace kesa::gl
