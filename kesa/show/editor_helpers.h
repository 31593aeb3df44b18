// Small operations through which the editor modules change clips,
// sub-sequences and sequences: parameter values and changed marks, in and
// out points, animation info, marker numbers, screen sizes, the
// post-processing flag, names and the show's refresh bits.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

namespace kesa::show {

class layer_container;
class marker_state;
class sequence;
class show_interface;
class sub_sequence;

/// Stores a parameter's default value and marks it changed when it differs
/// (a NaN always differs); false, with the "dkf != 0" assertion, when the
/// clip has no such parameter.
bool set_default_keyframe_value(layer_container& clip, std::int64_t parameter_id, double value);
/// The changed mark of a parameter's default keyframe and keys (id 19: every parameter).
void set_parameter_changed(layer_container& clip, std::int64_t parameter_id, bool flag);
/// The media in point, at most one frame before the out point; the out
/// point, at least one frame after the in point.
void set_in_frame(layer_container& clip, std::int64_t frame);
void set_out_frame(layer_container& clip, std::int64_t frame);
void set_animation_info(layer_container& clip, std::int64_t parameter_id, std::pair<std::int32_t, bool> info);
/// Deletes a parameter's keys and its record.
void remove_parameter(layer_container& clip, std::int64_t parameter_id);
/// "12.3": number 12, sub-number 3; no "." or nothing after it: sub-number 0.
void set_marker_from_text(marker_state& marker, const std::string& text);

/// The resolution of a screen of the sequence; for the composition screen
/// (-1) the other side follows when the aspect is locked.
void set_screen_width(sequence& seq, std::int32_t screen_id, double width);
void set_screen_height(sequence& seq, std::int32_t screen_id, double height);
/// The post-processing flag of the first clip of the first layer.
void set_post_processing(sub_sequence& sub, bool on);
/// The sub-sequence's name, also given to its first layer.
void set_sub_sequence_name(sub_sequence& sub, const std::string& name);
/// ORs 1 << bit into the show's pending refresh bits (bits 0 to 31).
void set_refresh_bit(show_interface& show, std::int32_t bit);

} // namespace kesa::show
