// The time line's clip strip as the drag checks see it: the selected clip
// boxes with their frame spans, the strip's length, and the ids the
// application adds to it.
#pragma once

#include <cstdint>
#include <vector>

namespace kesa::kglui {

class timeline_widget {
public:
    /// One selected clip box: its first and last frame.
    struct clip_span {
        std::int64_t start = 0;
        std::int64_t end = 0;
    };

    /// Which edge a drag moves.
    enum edge : std::int32_t { out_point = 0, in_point = 1, whole_clip = 2 };

    /// Checks a proposed drag offset in frames against every selected box in
    /// turn (each sees the offset as the ones before left it) so that no box
    /// leaves the strip or turns inside out; true when the offset changed.
    bool clamp_drag_delta(std::int32_t edge, double& offset) const;

    std::vector<clip_span> selected_items;
    /// The strip's length in frames.
    std::int64_t length = 0;
    /// Ids appended by the application (`add_timeline_id`).
    std::vector<std::int32_t> ids;
};

} // namespace kesa::kglui
