#include "kesa/gl/ui/kglui/value_input.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kesa/system/desktop.h"

namespace kesa::kglui::value_input {

double clamp_to(double v, double lo, double hi)
{
    if (v >= hi)
        return hi;
    if (v <= lo)
        return lo;
    return v;
}

double share_of(double delta, double length)
{
    if (!(length > 0))
        return 0;
    const double r = delta / length;
    return std::isfinite(r) ? r : 0;
}

int offset_on(double v, double lo, double hi, int length)
{
    const double span = hi - lo;
    const double r = (v - lo) / span * length;
    if (!(span > 0) || !std::isfinite(r) || length <= 0)
        return 0;
    return static_cast<int>(std::clamp(std::trunc(r), 0.0, static_cast<double>(length)));
}

bool opens_editor(int key, int phase)
{
    const auto mods = system::get_modifier_keys();
    return key == 113 && phase == 1 && !mods.control && !mods.alt && !mods.shift;
}

std::optional<double> parse_number(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::nullopt;
    const auto last = text.find_last_not_of(" \t\r\n");
    const std::string body = text.substr(first, last - first + 1);
    char* end = nullptr;
    const double v = std::strtod(body.c_str(), &end);
    if (end != body.c_str() + body.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

} // namespace kesa::kglui::value_input
