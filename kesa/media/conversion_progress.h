// The record through which the caller of a long conversion (audio
// extraction) follows and steers it from another thread.
#pragma once

#include <mutex>

namespace kesa::media {

/// Progress of one conversion; every field under `mutex`.
struct conversion_progress {
    /// `state` values the caller sets while the conversion runs.
    static constexpr int run = 0;
    static constexpr int cancel = 1;
    static constexpr int pause = 2;

    std::mutex mutex;
    double progress = 0.0; ///< fraction done, set by the conversion
    int state = run;       ///< 1 cancel, 2 pause, anything else run
};

} // namespace kesa::media
