#include "kesa/show/media_binding.h"

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/show/editor_helpers.h"
#include "kesa/show/show_interface.h"

namespace kesa::show {

namespace {
void post(const kglui::event& e)
{
    // Without a toolkit (a server run without interface) there is no panel to tell.
    if (kglui::kglui_interface::has_instance())
        kglui::kglui_interface::instance().queue_event(e);
}
} // namespace

kglui::event forward_media_event(const show_interface& show, const kglui::event& e)
{
    kglui::event copy(e);
    copy.id = show.event_base_id_ + media_event_offset;
    post(copy);
    return copy;
}

kglui::event post_media_names(const show_interface& show, const std::vector<std::string>& names)
{
    kglui::event e(3, show.event_base_id_ + media_names_offset);
    e.event_name = join_media_names(names);
    post(e);
    return e;
}

} // namespace kesa::show
