// The time line's clip strip as the drag checks see it: the selected clip
// boxes with their frame spans, the strip's length, and the ids the
// application adds to it.
#pragma once

#include <cstdint>
#include <vector>

namespace kesa::kglui {

class item;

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

    /// Ends a drag: removes the ghost items (restoring the arrow cursor) when
    /// one was in progress; in every case resets the drag state, clears the
    /// drop target's highlight, asks for a redraw and forgets the hovered
    /// item. Returns the drop target.
    item* end_drag();
    /// Removes every ghost item from its container.
    void remove_drag_items();
    /// Ends any drag, empties the rows, selection and item lists, relayouts.
    void reset_interaction();

    std::vector<clip_span> selected_items;
    /// Drag in progress: moving or resizing clips.
    bool moving = false;
    bool resizing = false;
    std::int32_t drag_count_x = 0;
    std::int32_t drag_count_y = 0;
    /// Ghost items shown while dragging; each is a child of some container.
    std::vector<item*> temporary_items;
    std::vector<item*> layer_rows;
    std::vector<item*> other_items;
    item* hovered = nullptr;
    item* drop_target = nullptr;
    bool drop_target_highlighted = false;
    bool redraw_requested = false;
    std::int32_t layouts = 0;
    /// The strip's length in frames.
    std::int64_t length = 0;
    /// Ids appended by the application (`add_timeline_id`).
    std::vector<std::int32_t> ids;
};

} // namespace kesa::kglui
