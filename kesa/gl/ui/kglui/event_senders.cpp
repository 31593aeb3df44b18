// Events that value controls send on behalf of their owners (the timeline
// moving its time bar, the colour-correction panel after a curve edit).
#include <cmath>
#include <sstream>

#include "kesa/gl/ui/kglui/color_curves_editor_widget.h"
#include "kesa/gl/ui/kglui/controls.h"

namespace kesa::kglui {

void time_bar_widget::send_time_event(bool remote)
{
    event e(get_type(), id_);
    e.event_type = 12;
    e.value_type = 1;
    // The bar keeps its time in frames of its own rate: the event carries
    // the whole frame it stands on.
    e.d_value = std::isfinite(current_time_) ? std::floor(current_time_) : 0.0;
    e.need_remote_update = remote;
    fill_event(std::move(e));
}

std::string color_curves_editor_widget::curves_text() const
{
    std::ostringstream os;
    const auto finite = [](double v) { return std::isfinite(v) ? v : 0.0; };
    for (const curve& c : curves_) {
        os << c.size() << ' ';
        for (const auto& [x, y] : c)
            os << finite(x) << ' ' << finite(y) << ' ';
    }
    return os.str();
}

void color_curves_editor_widget::raise_curves_event(bool flag)
{
    event e(get_type(), id_);
    e.event_type = 12;
    e.string_id = str_id_;
    e.s_value = curves_text();
    e.value_type = 3;
    e.b_value = flag;
    fill_event(std::move(e));
}

} // namespace kesa::kglui
