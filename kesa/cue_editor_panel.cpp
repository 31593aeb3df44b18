// The Cue Editor's owner over a toolkit container.
#include "kesa/cue_editor_panel.h"

#include <cmath>
#include <string>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/item.h"

namespace kesa {

void cue_editor_panel::set_cue_editor_value(std::int32_t control_id, double value)
{
    if (!editor_)
        return;
    kglui::item* field = editor_->find_by_id(control_id, 0);
    if (!field)
        return;
    if (field->get_type() == 4)
        editor_->set_slider_value(control_id, value, false);
    else
        editor_->set_item_text(control_id, std::to_string(static_cast<long long>(std::llround(value))), false);
}

} // namespace kesa
