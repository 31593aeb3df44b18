// Keyframes of a clip's animatable parameters and the process-wide table of
// those parameters (name, id, ranges, default).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kesa/timing/time.h"

namespace kesa::show {

/// The parameter id that names no parameter (or every parameter).
inline constexpr std::int64_t no_parameter = 19;

/// One keyframe: a value of one parameter at a time of the clip. Every
/// setter that changes a field raises `changed_`.
class container_keyframe {
public:
    std::int64_t parameter_id = no_parameter;
    timing::time time;
    double value = 0.0;
    std::string text_value;
    std::array<double, 2> ease_in{-1.0, 0.0};
    std::array<double, 2> ease_out{1.0, 0.0};
    std::int32_t interpolation = 1;
    bool is_set_ = false;
    bool changed_ = false;
    /// The two handles move independently.
    bool handle_break_ = false;
    bool selected_ = false;
    /// Marks the default keyframe of a parameter.
    bool default_marker_ = false;

    void set_parameter_id(std::int64_t v) { assign(parameter_id, v); }
    void set_time(const timing::time& v) { assign(time, v); }
    void set_value(double v) { assign(value, v); }
    void set_text_value(const std::string& v) { assign(text_value, v); }
    void set_ease_in(const std::array<double, 2>& v) { assign(ease_in, v); }
    void set_ease_out(const std::array<double, 2>& v) { assign(ease_out, v); }
    void set_interpolation(std::int32_t v) { assign(interpolation, v); }
    void set_is_set(bool v) { assign(is_set_, v); }
    void set_handle_break(bool v) { assign(handle_break_, v); }
    void set_selected(bool v) { assign(selected_, v); }
    void set_default_marker(bool v) { assign(default_marker_, v); }
    /// The frame of the key's time.
    std::int64_t frame() const { return time.to_frame(); }

    /// Same time, parameter and text, values closer than the double epsilon.
    bool operator==(const container_keyframe& o) const;
    bool operator!=(const container_keyframe& o) const { return !(*this == o); }

private:
    template <class T>
    void assign(T& field, const T& v)
    {
        if (field != v) {
            field = v;
            changed_ = true;
        }
    }
};

/// Interpolation types of a keyframe.
namespace interpolation_type {
inline constexpr std::int32_t linear = 0;
inline constexpr std::int32_t smooth = 1;
inline constexpr std::int32_t constant = 2;
inline constexpr std::int32_t catmull_rom = 3;
inline constexpr std::int32_t horizontal = 4;
} // namespace interpolation_type

/// The value between keys `k0` (earlier) and `k1` at frame position `tf`
/// (whole frames plus the fraction past the frame): constant, linear or
/// smooth as the two keys' types choose. A missing key gives 0; the same
/// key twice gives its value.
double interpolate_keys(const container_keyframe* k0, const container_keyframe* k1, double tf);
double interpolate_linear(const container_keyframe& k0, const container_keyframe& k1, double tf);
double interpolate_smooth(const container_keyframe& k0, const container_keyframe& k1, double tf);
/// The frame position of a time: its frame plus the hundredths past it / 100.
double frame_position(const timing::time& t);
/// The key's handles in absolute (frame, value) terms: ease in then ease out.
std::array<std::array<double, 2>, 2> absolute_handles(const container_keyframe& k);
/// Sets the handles of a new key `k` from its neighbours (either may be
/// null); with `value_flag` the handles follow the curve's slope.
void set_automatic_handles(container_keyframe& k, const container_keyframe* p, const container_keyframe* n,
                           bool value_flag);
/// An ease in above +1 frame becomes -1; an ease out below +1 becomes +1.
void limit_handles(container_keyframe& k);

/// Clip parameters whose mapping takes discrete values.
bool is_discrete_parameter(std::int64_t id);

/// One row of the parameter table.
struct keyframe_parameter {
    const char* name;
    std::int64_t id;
    double minimum;
    double maximum;
    double default_value;
    double low;
    double high;
};

/// The 53 animatable clip parameters in table order (built on first use).
const std::vector<keyframe_parameter>& keyframe_parameters();
/// The number of rows of the table.
std::size_t parameter_count();
/// The row with that id, or null (19 and unknown ids).
const keyframe_parameter* find_parameter(std::int64_t id);
/// The row index of that id, or -1.
std::int32_t parameter_index(std::int64_t id);
/// The id of the row with exactly that name; 19 when none has it.
std::int64_t find_parameter_id(std::string_view name);
/// The parameters every new clip gets an entry for: 0 to 5, 121 to 143, 145.
bool is_common_parameter(std::int64_t id);

} // namespace kesa::show
