// Wanding sessions: while an operator waves a marker wand through the views
// of several tracking cameras, a recorder samples every camera's sightings
// at a fixed rate and keeps the ones that are stable, moving and seen by
// several cameras; the sessions persist in the engine settings.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "kesa/math/vector.h"
#include "kesa/signal.h"
#include "kesa/timing/timer.h"

namespace kesa::xml_utils {
class xml_reader;
}

namespace kesa::calibration {

/// One sampling instant: view id -> tracker id -> image position.
using wand_frame = std::map<std::uint64_t, std::map<std::uint64_t, math::vector<2, double>>>;

struct wand_recorder_options {
    /// Ticks before and after a sighting in which it must be present too.
    std::uint64_t window = 5;
    /// Distance a tracker must move since its last accepted position.
    double min_motion = 0.05;
    /// Views a tracker must be seen in.
    std::uint64_t min_views = 2;
};

/// Samples a frame source every 30 ms on its own timer thread and records the
/// filtered frames.
class wand_recorder {
public:
    wand_recorder();
    /// Stops a running recording.
    ~wand_recorder();
    wand_recorder(const wand_recorder&) = delete;
    wand_recorder& operator=(const wand_recorder&) = delete;

    /// Emitted on the timer thread with each batch of newly accepted frames.
    signal<const std::deque<wand_frame>&> frames_accepted;
    wand_recorder_options options;

    /// Starts sampling `source` unless already recording; recorded frames are
    /// kept, so a restarted recording appends.
    void start(std::function<wand_frame()> source);
    void stop();
    bool is_recording() const { return recording_.load(); }
    /// A copy of the recorded frames.
    std::deque<wand_frame> frames() const;

    /// Guards the recorded frames (held by the XML reader and writer too).
    std::recursive_mutex& frames_mutex() const { return frames_mutex_; }
    /// The recorded frames; only with `frames_mutex` held.
    std::deque<wand_frame>& recorded() { return frames_; }

private:
    void sample();

    timer timer_;
    std::atomic<bool> recording_{false};
    mutable std::recursive_mutex frames_mutex_;
    std::deque<wand_frame> frames_;
    std::function<wand_frame()> source_;
    std::deque<wand_frame> raw_frames_;
    std::map<std::uint64_t, std::map<std::uint64_t, math::vector<2, double>>> last_positions_;
};

struct wanding_session_info {
    std::uint64_t id = 0;
    std::string name;
    wand_recorder recorder;
};

/// The sessions of the structured-light engine.
class wanding_session_manager {
public:
    /// A new empty session: one more than the largest id, or 1.
    std::uint64_t add_session(const std::string& name);
    /// Destroys the session (stopping its recording).
    void remove_session(std::uint64_t id);
    wanding_session_info* find_session(std::uint64_t id);
    wanding_session_info* active_session();
    /// Stops the recording of the active session, then stores `id` unchecked.
    void set_active_session(std::uint64_t id);

    /// Writes the element `name` (tag per line).
    void write_xml(std::ostream& os, std::string_view name) const;
    /// Called by the handler of the sessions element: drops every session and
    /// registers the handlers of its children.
    void read_xml(xml_utils::xml_reader& reader);

    std::uint64_t active_session_id = 0;
    std::map<std::uint64_t, std::unique_ptr<wanding_session_info>> sessions;
};

} // namespace kesa::calibration
