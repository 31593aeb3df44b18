#include "kesa/gl/ui/kglui/timeline_widget.h"

namespace kesa::kglui {

bool timeline_widget::clamp_drag_delta(std::int32_t edge, double& offset) const
{
    const double l = static_cast<double>(length);
    const double before = offset;
    for (const clip_span& item : selected_items) {
        const double s = static_cast<double>(item.start);
        const double e = static_cast<double>(item.end);
        const double n = e - s;
        double& d = offset;
        switch (edge) {
        case whole_clip:
            if (s + d < 0.0)
                d = -s;
            else if (e + d > l && n != 0.0)
                d = l - e;
            else if (s + d > l)
                d = l - s;
            break;
        case in_point:
            if (n - d <= 0.0 && n != 0.0)
                d = n;
            else if (s + d > l)
                d = l - s;
            else if (s + d < 0.0)
                d = -s;
            break;
        case out_point:
            if (n + d <= 0.0 && n != 0.0)
                d = -n;
            else if (s - d > l)
                d = s - l;
            else if (e + d > l && n != 0.0)
                d = l - e;
            break;
        default:
            return false;
        }
    }
    return offset != before;
}

} // namespace kesa::kglui
