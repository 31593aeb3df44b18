#include "kesa/media/media_view.h"

#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"

namespace kesa::media {

namespace {

/// Runs a type-13 event for `widget_id` through the toolkit after `fill`.
template <class Fill>
void dispatch_to(int widget_id, int type, Fill fill)
{
    if (widget_id < 0)
        return;
    kglui::event e;
    e.type = type;
    e.id = widget_id;
    fill(e);
    kglui::kglui_interface::instance().dispatch_event(std::move(e));
}

} // namespace

void media_view::post_text_event(const std::string& text) const
{
    dispatch_to(widget_id_, event_type, [&](kglui::event& e) { e.s_value = text; });
}

void media_view::post_data_event(const std::string& text, bool flag) const
{
    dispatch_to(widget_id_, event_type, [&](kglui::event& e) {
        e.s_data = text;
        e.b_value = flag;
    });
}

} // namespace kesa::media
