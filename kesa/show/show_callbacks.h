// What the editor modules hand the show with their update events, and the
// small editor routines that build those events.
#pragma once

#include <cstdint>
#include <string>

namespace kesa::show {

/// Update event kinds these routines send.
namespace update_kind {
inline constexpr std::int64_t play_speed = 3;
inline constexpr std::int64_t view_range = 14;
inline constexpr std::int64_t clip_notification = 15;
/// A clip got a source: 19 when it has a media name, 8 otherwise; both
/// carry the clip's id (an `std::int32_t`) as payload.
inline constexpr std::int64_t clip_changed = 8;
inline constexpr std::int64_t clip_media_changed = 19;
} // namespace update_kind

/// The sender word with bit `index` set; an index outside the word is
/// reported and left unset.
std::uint32_t sender_bit(std::int32_t index);

/// Payload of kind 14.
struct view_range_payload {
    double minimum = 0.0;
    double maximum = 1.0;
};

/// A clip change as an editor reports it; `type` numbers the sender's bit.
struct clip_notification {
    std::int32_t type = 0;
    std::int32_t first_id = -1;
    std::int32_t second_id = -1;
    std::string name;
};

/// Payload of kind 15.
struct clip_notification_payload {
    std::int32_t first_id = -1;
    std::int32_t second_id = -1;
    std::string name;
    bool flag = false;
};

} // namespace kesa::show
