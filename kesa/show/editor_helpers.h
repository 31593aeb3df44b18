// Helpers the show editors share: layer removal and lookups, list helpers,
// the clips' mapping keys, the view snapping of the keyframe editor, and the
// small operations through which the editor modules change clips,
// sub-sequences and sequences: parameter values and changed marks, in and
// out points, animation info, marker numbers, screen sizes, the
// post-processing flag, names and the show's refresh bits.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kesa::kglui {
class list;
}

namespace kesa::show {

class layer;
class layer_container;
class marker_state;
class sequence;
class show_interface;
class sub_sequence;

/// Deletes a layer other than the first; the current layer becomes the one
/// now at its place (the previous one after the last, -1 when none). False
/// when the index or id names no deletable layer.
bool delete_layer_at(sub_sequence& s, std::int32_t index);
bool delete_layer(sub_sequence& s, std::int32_t layer_id);
/// The first sub-sequence of any sequence with that id, or null.
sub_sequence* find_sub_sequence_in_list(const std::vector<sequence*>& sequences, std::int32_t sub_sequence_id);
/// Appends the layers before the one with that id, master layers left out.
void collect_layers_until(const std::vector<layer*>& layers, std::int32_t layer_id, std::vector<layer*>& out);

/// Whether clip `a` starts strictly before clip `b` (both must exist in the sequence).
bool clip_starts_earlier(const sequence& seq, std::int32_t a, std::int32_t b);
/// Euclidean distance of two points.
double point_distance(const std::array<double, 2>& a, const std::array<double, 2>& b);
/// The names joined with "|" (none after the last).
std::string join_media_names(const std::vector<std::string>& names);
/// The search lists' filter: whether the text holds every blank-separated word of the filter.
bool matches_search_filter(const std::string& text, const std::string& filter);
/// Aligns the clips' positions on one axis (y when set): direction -1, 0 or
/// 1, edges or centres, within the screen or the clips' own extent.
void align_clips(const std::vector<std::shared_ptr<layer_container>>& clips, bool y_axis, std::int32_t direction,
                 bool centre, bool to_screen);

/// True (a rebuild is needed) unless the list holds `count` + 1 rows whose
/// rows 1.. carry `ids` in order; otherwise renames those rows to `texts`.
bool refresh_list_texts(kglui::list& list, std::int32_t count, const std::vector<std::string>& texts,
                        const std::vector<std::int32_t>& ids);
/// Whether the index names one of `entry_count` entries and is checked.
bool is_checked_entry(std::int32_t index, std::int32_t entry_count, const std::vector<std::int32_t>& checked);

/// The playlists' current entry: the position of the first entry with an id.
struct playlist_interface {
    std::vector<std::int32_t> entry_ids;
    std::int32_t current_index = -1;
    /// The current index becomes the first entry with that id (unchanged when none has it).
    void select_by_id(std::int32_t id);
    /// The current index of a list with no playlist selected.
    static constexpr std::int32_t none = 500;
    /// Removes the first entry with that id; the current index stays on its
    /// entry, else moves to the last one, or `none` when the list is empty.
    void remove_item(std::int32_t id);
};

/// Puts the dynamic mappings of a clip into `state` (nothing for id -1).
void set_container_mappings_state(std::int32_t clip_id, std::int32_t state);
/// Duplicates the mappings of each clip of `source` onto the clip at the
/// same place of `copy` (nothing when their clip counts differ); a negative
/// sub-sequence id leaves that fragment out of the keys.
void copy_layer_container_mappings(const layer& source, const layer& copy, std::int32_t source_sub_sequence_id,
                                   std::int32_t copy_sub_sequence_id);

/// The keyframe editor's view record as the border snapping sees it.
struct snap_view {
    std::array<double, 2> a{0.0, 0.0};
    std::array<double, 2> b{0.0, 0.0};
    bool first_flag = false;
    bool second_flag = false;
    std::array<double, 2> k{1.0, 1.0};
};
/// Snaps the view when `x` lies within 0.01 of the border on axis `i`.
bool snap_view_to_border(snap_view& view, double x, std::int32_t i);

/// Stores a parameter's default value and marks it changed when it differs
/// (a NaN always differs); false, with the "dkf != 0" assertion, when the
/// clip has no such parameter.
bool set_default_keyframe_value(layer_container& clip, std::int64_t parameter_id, double value);
/// The changed mark of a parameter's default keyframe and keys (id 19: every parameter).
void set_parameter_changed(layer_container& clip, std::int64_t parameter_id, bool flag);
/// The media in point, at most one frame before the out point; the out
/// point, at least one frame after the in point. A held point stays.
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
