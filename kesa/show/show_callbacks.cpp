// Editor routines that report to the show or feed the preview: the clip
// notification event, the sender bits, and the preview windows' tool and
// value.
#include "kesa/show/show_callbacks.h"

#include "kesa/bit_field.h"
#include "kesa/show/editor_modules.h"

namespace kesa::show {

std::uint32_t sender_bit(std::int32_t index)
{
    bit_field<std::uint32_t, std::int32_t> bits;
    bits.set_bit_value(index);
    return bits.value();
}

void time_line::notify_clip_changed(const clip_notification& notification, bool flag)
{
    const clip_notification_payload payload{notification.first_id, notification.second_id, notification.name, flag};
    type::show_update_event e;
    e.value = update_kind::clip_notification;
    e.module_types = sender_bit(notification.type);
    e.payload = &payload;
    call_update_callback(e);
}

std::int32_t preview_window_manager::canvas_manipulation_tool(std::int32_t window) const
{
    if (window < 0 || window >= static_cast<std::int32_t>(windows_.size()))
        return 1;
    return windows_[static_cast<std::size_t>(window)].canvas_manipulation_tool;
}

void preview_window_manager::set_window_value_all(std::int32_t value)
{
    if (value < 0)
        return;
    for (auto& w : windows_)
        w.window_value = value;
}

} // namespace kesa::show
