// The random source of the robust estimators: one linear congruential
// generator per thread (multiplier 214013, increment 2531011, modulus 2^32,
// values 0..32767), starting from state 1 on every thread, so that a robust
// fit on a given thread repeats exactly whatever other threads draw.
#pragma once

namespace kesa::calibration {

/// The next value, 0..32767, of this thread's sequence.
int calibration_rand();

} // namespace kesa::calibration
