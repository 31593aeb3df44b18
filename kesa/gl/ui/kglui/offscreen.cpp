#include "kesa/gl/ui/kglui/offscreen.h"

#include <algorithm>

#include "kesa/gl/gl_limits.h"
#include "kesa/log_stream.h"

namespace kesa::kglui {

namespace {

bool unsafe_in_file_name(unsigned char c)
{
    return c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':' || c == ' ';
}

/// Longest prefix of `text` of at most `limit` bytes that does not split a
/// UTF-8 sequence.
std::size_t cut_point(const std::string& text, std::size_t limit)
{
    if (text.size() <= limit)
        return text.size();
    std::size_t end = limit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xc0) == 0x80)
        --end;
    return end;
}

int limit_of(std::int32_t texture, std::int32_t framebuffer)
{
    const std::int32_t known = texture > 0 && framebuffer > 0 ? std::min(texture, framebuffer)
                                                              : std::max(texture, framebuffer);
    return known > 0 ? known : 0;
}

} // namespace

std::string screenshot_file_name(const std::string& prefix, const std::string& title)
{
    std::string name = title.substr(0, cut_point(title, max_screenshot_title_bytes));
    for (char& c : name)
        if (unsafe_in_file_name(static_cast<unsigned char>(c)))
            c = '_';
    if (!name.empty() && name.front() == '.')
        name.front() = '_';
    return prefix + "_" + name + ".png";
}

bool clamp_offscreen_size(point& size, const char* what)
{
    const int max_w = limit_of(gl::max_texture_width(), gl::max_framebuffer_width());
    const int max_h = limit_of(gl::max_texture_height(), gl::max_framebuffer_height());
    const point asked = size;
    if (max_w > 0)
        size.x = std::min(size.x, max_w);
    if (max_h > 0)
        size.y = std::min(size.y, max_h);
    if (size.x <= 0 || size.y <= 0) {
        log_warning("kglui") << what << " : nothing to draw at the size " << asked.x << " x " << asked.y;
        return false;
    }
    if (!(size == asked))
        log_warning("kglui") << what << " : " << asked.x << " x " << asked.y << " is beyond the GL limits; drawn at "
                             << size.x << " x " << size.y;
    return true;
}

} // namespace kesa::kglui
