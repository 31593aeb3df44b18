// Editor routines that report to the show or feed the preview: the clip
// notification event, the sender bits, and the preview windows' tool,
// value and motion path.
#include "kesa/show/show_callbacks.h"

#include "kesa/bit_field.h"
#include "kesa/show/clip_edits.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/layer_container.h"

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

void preview_window_manager::build_motion_path(layer_container* clip)
{
    if (!clip)
        return;
    motion_path_.clear();
    for (std::size_t k = 0; k + 1 < position_keyframes_.size(); ++k) {
        const timing::time& from = position_keyframes_[k];
        const std::int64_t span = (position_keyframes_[k + 1] - from).to_frame();
        for (std::int64_t j = 0; j <= 30; ++j) {
            // Both ends are sampled, so inner keys are sampled twice.
            const timing::time at = clip->ti + from + shift_frames(timing::time(), j * span / 30);
            const bool has_x = clip->find_parameter_entry(0) != nullptr;
            const bool has_y = clip->find_parameter_entry(1) != nullptr;
            if (has_x && has_y)
                motion_path_.push_back({curve_value_at(*clip, 0, at), curve_value_at(*clip, 1, at)});
        }
    }
}

} // namespace kesa::show
