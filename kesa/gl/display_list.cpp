#include "kesa/gl/display_list.h"

#include "kesa/gl/platform/gl_platform.h"

namespace kesa::gl {

std::vector<std::vector<std::pair<int, int>>> display_list::get_resolutions() const
{
    if (auto* p = platform::gl_platform::get())
        return p->display_resolutions();
    return {};
}

} // namespace kesa::gl
