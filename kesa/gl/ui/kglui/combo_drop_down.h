// The list a combo box opens under itself: the list's rows and drawing,
// remembering whether it was pressed since it got the focus.
#pragma once

#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

/// A combo box's drop-down list (type 13).
class combo::combo_drop_down : public list {
public:
    /// Unnamed, without identity, visible, no title bar, fixed, at (0, 0),
    /// rows packed without edge or spacing.
    combo_drop_down();
    bool was_pressed() const { return pressed_since_focus_; }
    /// Arrow releases (41), typed letters and digits (7), Escape (23),
    /// Up and Down without a lower bound, Enter (13).
    bool on_key(int key, const int& phase) override;
    /// Press and drag select the row under the pointer (none off the rows
    /// once pressed); the release chooses (13).
    bool on_mouse_event(const mouse_event& e) override;
    void on_focus_gained(item* focused) override;

private:
    bool pressed_since_focus_ = false;
};

} // namespace kesa::kglui
