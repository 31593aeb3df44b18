// Packed decimal time codes (HHMMSSFF in one integer) as decoders, MIDI and
// the time-code sources hand them over, and their conversions to show times.
#pragma once

#include <cstdint>

#include "kesa/timing/time.h"

namespace kesa::timing::time_code {

/// Hours, minutes, seconds and frames of a packed value.
struct fields {
    std::int64_t hours = 0, minutes = 0, seconds = 0, frames = 0;
};
fields unpack(std::int64_t packed);

/// A value a time code can hold at that rate (mHz): not negative, at most
/// 23 hours, minutes and seconds below 60, frames below the whole-hertz rate.
bool is_valid_packed(std::int64_t packed, std::int64_t rate_mhz);

/// The frame digits rescaled from one rate to another (trunc(FF x to / from)),
/// the other digits unchanged; the value itself when both rates count the
/// same whole hertz or either is not positive. Frames stay below the new rate.
std::int64_t convert_frames(std::int64_t packed, std::int64_t from_mhz, std::int64_t to_mhz);

/// The show time of a packed value, its frames counted at the rate.
time packed_to_time(std::int64_t packed, std::int64_t rate_mhz);

/// The packed value of a show time at a rate; times of a day or more wrap
/// round midnight (a packed value keeps two hour digits), negative ones give 0.
std::int64_t time_to_packed(const time& t, std::int64_t rate_mhz);

} // namespace kesa::timing::time_code
