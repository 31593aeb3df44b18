// The in-place rename editor shared by toggles and editable container
// titles: a pop-up holding one editable label already in edit mode.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

/// Opens a pop-up with an editable label showing the owner's text (whole
/// text selected, keyboard focus on it); `place` gets the label's size and returns the
/// pop-up's window position. `on_event` receives the label's text event (7)
/// and the pop-up's closing event (23) while the owner lives.
std::unique_ptr<pop_up_widget> open_rename_editor(item& owner, const std::function<point(point)>& place,
                                                  const std::function<void(item&, const event&)>& on_event);

/// The same editor for a value: the label shows `text` in `text_mode`.
std::unique_ptr<pop_up_widget> open_field_editor(item& owner, const std::string& text, int text_mode,
                                                 const std::function<point(point)>& place,
                                                 const std::function<void(item&, const event&)>& on_event);
/// Closes the editor (when it is still the open pop-up) and deletes it; the
/// owner takes the focus when no item has it.
void close_rename_editor(std::unique_ptr<pop_up_widget>& editor, item* owner);

} // namespace kesa::kglui
