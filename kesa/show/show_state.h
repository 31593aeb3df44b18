// The show state that "Preview Programming" hands between servers (current
// sequence, free run, universal cross-fade and speed), the media sizes the
// clip editor sizes media clips from, and the "Next Clip" step of the time
// line.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>

#include "kesa/timing/time.h"

namespace kesa::show {

class sequence;
class show_interface;

/// The show state as tag-per-line text: "seq_id", "free_run", "ucf",
/// "ucft" and "speed", in that order.
std::string get_show_state(show_interface& show);

/// Applies a show state text: the current sequence, the free-run setting,
/// the universal cross-fade and the speed of the clock, the play controls
/// and the layers. Missing keys take their defaults (-1, 0, 0, 0, 0). False,
/// with a log line, when a value cannot be read (that key keeps its default).
bool apply_show_state(show_interface& show, const std::string& text);

/// The show state event: ignored while the time line is in "Preview
/// Programming" mode, otherwise `apply_show_state`. False when ignored or refused.
bool on_show_state_event(show_interface& show, const std::string& text);

/// The size of a media item in pixels (its output size, else its
/// resolution); none when the library does not know it.
using media_size_lookup = std::function<std::optional<std::array<double, 2>>(const std::string& media_name)>;
/// Installs the lookup the clip editor sizes media clips with (none: every
/// size unknown).
void set_media_size_lookup(media_size_lookup lookup);
std::optional<std::array<double, 2>> find_media_size(const std::string& media_name);

/// For every sub-sequence of the sequence, in order, selects its next clip
/// after `t` (the earliest clip of its layers starting after `t`; the
/// selection stays when there is none).
void next_clip_on_all_screens(sequence& seq, const timing::time& t);

} // namespace kesa::show
