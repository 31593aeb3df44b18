// The relative drags of the numeric controls: the system pointer is hidden
// on the press, pinned at the press point while the value follows the
// motion, and shown again (placed on the value) when the gesture ends. Only
// one such gesture runs at a time; whoever holds it is remembered by a
// reference that dies with the control, so an interrupted gesture (focus
// taken by a box, control hidden or destroyed) never leaves the pointer
// hidden or the drag state pointing at a dead control.
#pragma once

#include <functional>
#include <optional>

#include "kesa/gl/ui/kglui/item.h"

namespace kesa::kglui::pointer_drag {

/// Hides the pointer for `owner`'s gesture (ending any other first).
/// `interrupted` runs when the gesture is ended from outside (`end_any`)
/// while `owner` lives: the control closes its gesture there.
void begin(const item& owner, std::function<void()> interrupted = {});
/// Puts the pointer back at `ui_point` (UI units of `owner`'s space).
void pin(const item& owner, point ui_point);
/// Ends `owner`'s gesture: the pointer is placed at `place` (UI units)
/// when given, then shown. Nothing when `owner` holds no gesture.
void end(const item& owner, std::optional<point> place = std::nullopt);
/// Ends the gesture whoever holds it (the window lost the focus): the
/// holder's interruption runs, then the pointer is shown where it stands.
void end_any();
/// Whether `owner` holds the running gesture.
bool held_by(const item& owner);
/// Whether a gesture keeps the pointer hidden now.
bool pointer_hidden();
/// The last place the pointer was put, in window pixels (tests read it).
std::optional<point> last_placement();
/// UI units of `owner`'s space to window pixels.
point to_window(const item& owner, point ui_point);

} // namespace kesa::kglui::pointer_drag
