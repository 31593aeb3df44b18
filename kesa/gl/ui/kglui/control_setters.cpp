// Small setters of the controls that change one member and what follows
// from it (a cursor, a relayout, a restore).
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

void line::set_vertical(bool on)
{
    vertical_ = on;
    // Only a splitter shows a resize cursor.
    if (manipulable_)
        cursor_ = on ? 32644 : 32645;
}

void widget::set_minimizable(bool on)
{
    minimizable_ = on;
    if (!on && minimized_)
        restore();
}

} // namespace kesa::kglui
