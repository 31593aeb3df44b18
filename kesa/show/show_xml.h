// The show's elements in the project's tag-per-line XML: keyframes,
// composers, clip state blocks, clip states, clips, sub-sequences, the time
// code list and the editor modules' settings. Each writer writes the newest
// form; each reader also takes the older forms of project files, leaves the
// stream where it was when the next token opens none of its tags, and
// reports closing-tag mismatches through the logged assertion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>

namespace kesa {
class color_correction_data;
class curve_points;
} // namespace kesa
namespace kesa::media::fx {
class stack_fx;
}
namespace kesa::shadow {
class shadow_engine;
}

namespace kesa::show {

class container_keyframe;
struct composer;
struct layer_parameters;
struct alpha_transfer;
struct audio_config;
struct composition_state;
struct fx_sources;
struct particle_system_state;
struct shadow_session_state;
class marker_state;
class container_state;
class layer_container;
class layer;
class sub_sequence;
class sequence;
class sequence_interface;
struct time_region;
class time_code_interface;
class rendering_interface;
class preview_window_manager;

/// "<ck2>"; reads "<ck2>" and "<container_keyframe>".
std::ostream& operator<<(std::ostream& os, const container_keyframe& k);
std::istream& operator>>(std::istream& is, container_keyframe& k);

/// "<composer>" with its sources; reads "composer_source_iter" too.
std::ostream& operator<<(std::ostream& os, const composer& c);
std::istream& operator>>(std::istream& is, composer& c);
std::istream& operator>>(std::istream& is, layer_parameters& p);

/// The clip state blocks, as they stand inside their outer tags.
std::ostream& operator<<(std::ostream& os, const alpha_transfer& a);
std::istream& operator>>(std::istream& is, alpha_transfer& a);
void write_audio_config(std::ostream& os, const audio_config& a);
std::istream& operator>>(std::istream& is, audio_config& a);
void write_composition_state(std::ostream& os, const composition_state& c);
std::istream& operator>>(std::istream& is, composition_state& c);
std::ostream& operator<<(std::ostream& os, const fx_sources& f);
std::istream& operator>>(std::istream& is, fx_sources& f);
std::ostream& operator<<(std::ostream& os, const particle_system_state& p);
std::istream& operator>>(std::istream& is, particle_system_state& p);
/// "<ccs>" around the record's own "<ccd>" (nothing inside without a record).
void write_color_correction(std::ostream& os, const std::shared_ptr<color_correction_data>& cc);
void read_color_correction(std::istream& is, const std::shared_ptr<color_correction_data>& cc);
/// The legacy "<cccs>" curve block of older clip states.
void read_legacy_curves(std::istream& is, curve_points& curves);
/// "<fxs>" around the stack's own "<stack_fx>" element when there is a stack.
void write_stack_fx_block(std::ostream& os, const std::unique_ptr<media::fx::stack_fx>& fx);
void read_stack_fx_block(std::istream& is, std::unique_ptr<media::fx::stack_fx>& fx);
/// "<s_st>" with its "<shadow_engine>".
std::ostream& operator<<(std::ostream& os, const shadow_session_state& s);
std::istream& operator>>(std::istream& is, shadow_session_state& s);

/// "<marker_state>" and "<scheduler_state>" (pull-reader elements).
std::ostream& operator<<(std::ostream& os, const marker_state& m);
std::istream& operator>>(std::istream& is, marker_state& m);
void write_scheduler_state(std::ostream& os, std::int32_t playlist_id);
/// True when a "<scheduler_state>" element was read.
bool read_scheduler_state(std::istream& is, std::int32_t& playlist_id);

/// "<cs2>"; reads "<cs2>" and the long form "<container_state>".
std::ostream& operator<<(std::ostream& os, const container_state& s);
std::istream& operator>>(std::istream& is, container_state& s);

/// "<lc_v4>"; reads lc_v4, lc_v3, lc2 and the oldest "<layer_container>"
/// and "<layer_keyframe>".
std::ostream& operator<<(std::ostream& os, const layer_container& c);
std::istream& operator>>(std::istream& is, layer_container& c);

/// "<time_region>"; true when one was read.
void write_time_region(std::ostream& os, const time_region& r);
bool read_time_region(std::istream& is, time_region& r);

/// "<layer>"; reads the older "<keyframe_list>" and "<container_state>"
/// layouts too. Reading replaces the clips and keeps the selected ones selected.
std::ostream& operator<<(std::ostream& os, const layer& l);
std::istream& operator>>(std::istream& is, layer& l);

/// "<sequence>"; reads the older "<sequence_layer_list>" too.
std::ostream& operator<<(std::ostream& os, const sub_sequence& s);
std::istream& operator>>(std::istream& is, sub_sequence& s);

/// "<ssd>": one sequence with its sub-sequences. Reading reuses the
/// sub-sequences by position and makes layer and clip ids unique.
std::ostream& operator<<(std::ostream& os, const sequence& s);
std::istream& operator>>(std::istream& is, sequence& s);

/// "<sequence_interface>": the sequence list with its id counters; reads the
/// older one-screen "<sequence_list>" too, and renumbers a list written
/// before ids were unique.
std::ostream& operator<<(std::ostream& os, const sequence_interface& si);
std::istream& operator>>(std::istream& is, sequence_interface& si);

/// At most this many time code sources are read from one element (each
/// source runs a decoder thread).
inline constexpr std::size_t max_time_code_sources = 64;

/// "<time_code_interface_v2>"; reads version 1 "<time_code_interface>" too.
std::ostream& operator<<(std::ostream& os, const time_code_interface& t);
std::istream& operator>>(std::istream& is, time_code_interface& t);

/// "<rendering_interface>".
std::ostream& operator<<(std::ostream& os, const rendering_interface& r);
std::istream& operator>>(std::istream& is, rendering_interface& r);

/// "<pwm>"; reads the older "<canvas>" too.
std::ostream& operator<<(std::ostream& os, const preview_window_manager& m);
std::istream& operator>>(std::istream& is, preview_window_manager& m);

} // namespace kesa::show

namespace kesa::shadow {
/// "<shadow_engine>": masks, option and DMX address filter.
void write_shadow_engine(std::ostream& os, const shadow_engine& e);
std::istream& operator>>(std::istream& is, shadow_engine& e);
} // namespace kesa::shadow

namespace kesa {
/// "<ccd>", the record's own element, and its "<ccc>" curve element.
std::ostream& operator<<(std::ostream& os, const color_correction_data& cc);
std::istream& operator>>(std::istream& is, color_correction_data& cc);
std::istream& operator>>(std::istream& is, curve_points& curves);
} // namespace kesa

namespace kesa::media::fx {
/// "<stack_fx>": the stack's entries and selection.
void write_stack_fx(std::ostream& os, const stack_fx& fx);
/// False (stream put back) when the next token is not "<stack_fx>".
bool read_stack_fx(std::istream& is, stack_fx& fx);
} // namespace kesa::media::fx
