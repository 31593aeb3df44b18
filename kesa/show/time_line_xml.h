// The editor modules' own saved state: "<time_line>" and "<keyframe_editor>".
// Readers skip tags they do not know, keep the current value of a missing
// tag, and leave the stream where it was when the next token opens another
// element.
#pragma once

#include <iosfwd>

namespace kesa::show {

class time_line;
class keyframe_editor;

/// The smallest and largest side a saved widget size may give a widget.
inline constexpr int min_saved_widget_extent = 1;
inline constexpr int max_saved_widget_extent = 16384;

std::ostream& operator<<(std::ostream& os, const time_line& t);
/// Applies the element: view range, play speed, region lock and widget
/// sizes (out-of-range sizes are logged and dropped); a "frame_rate" sets
/// the show's rate and the process default.
std::istream& operator>>(std::istream& is, time_line& t);

std::ostream& operator<<(std::ostream& os, const keyframe_editor& k);
/// Fills the editor's existing views in order; surplus views in the text are skipped.
std::istream& operator>>(std::istream& is, keyframe_editor& k);

} // namespace kesa::show
