// The scheduler as the show meets it: Scheduler clips play one of its
// playlists by id. The scheduler itself lives elsewhere; the show is handed
// one at start-up and keeps it in one process-wide reference.
#pragma once

#include <cstdint>

#include "kesa/timing/time.h"

namespace kesa {

/// A playlist of timed entries that a Scheduler clip plays.
class scheduler_playlist {
public:
    virtual ~scheduler_playlist() = default;
    /// Re-times every entry from the playlist's start.
    virtual void restart() = 0;
    /// Stops every entry.
    virtual void stop() = 0;
    /// Plays the playlist at `t` from its start.
    virtual void play_at(const timing::time& t) = 0;
};

class scheduler {
public:
    virtual ~scheduler() = default;
    /// The playlist with that id, or null.
    virtual scheduler_playlist* find_playlist(std::int32_t id) = 0;

    /// The scheduler Scheduler clips reach their playlists through (main
    /// thread; null until the application hands one to the show).
    static scheduler* current();
    static void set_current(scheduler* s);
    /// The current scheduler's playlist with that id, or null.
    static scheduler_playlist* find_current_playlist(std::int32_t id);
};

} // namespace kesa
