// The light analyser of one tracking camera: tracks the camera's light spots
// frame by frame, reads the blink codes of active markers out of each spot's
// on/off history, votes a stable code per spot and publishes the identified
// markers. The camera thread only queues frames and picks up results; the
// work runs on the analyser's own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kesa/io/trk/tracked_object.h"
#include "kesa/math/vector.h"
#include "kesa/threading/thread.h"
#include "kesa/vision/lt_id_manager_impl.h"

namespace kesa::threading {
class semaphore;
}

namespace kesa::vision {

class light_analyzer : public threading::thread {
public:
    using point = math::vector<3, double>;

    /// What the camera device hands in with every frame. Fields without a
    /// name are carried, not read.
    struct settings {
        bool flag_a = true;
        /// Largest distance from a blob to the spot that continues it (normalised units).
        float matching_radius = 0.01f;
        double factor = 0.5;
        /// How long a marker that lost its blob stays published (ms; 0 or less: not at all).
        std::int64_t marker_lifetime = 0;
        std::uint64_t value = 0;
        std::int32_t count = 10;
        /// The longest one analysis step may run (ms).
        std::int32_t time_budget = 10;
        /// Spots used per frame.
        std::int32_t max_points = 512;
        double min_roundness = -1.0;
        double min_radius = -1.0;
        double max_radius = -1.0;
        bool flag_b = false;
    };

    /// One tracked light.
    struct blob {
        point position;
        std::int64_t last_match_key = 0;
        std::int64_t creation_key = 0;
        float confidence = 0.0f;
        float decode_ratio = 0.0f;
        float history_fill = 0.0f;
        std::int32_t code = 0;
        /// Bit 0: matched in the newest frame; older frames in higher bits.
        std::uint64_t bits = 1;
        std::deque<std::int32_t> code_history;
        std::map<std::int32_t, std::int32_t> votes;
    };

    /// Loads the code book of the configured length and starts the thread.
    light_analyzer();
    /// Stops the thread after its running step and waits for it.
    ~light_analyzer() override;

    /// Stores `s`, queues the frame and returns the markers published by
    /// earlier steps.
    std::vector<tracked_object> process_frame(const settings& s, const std::vector<point>& points,
                                              std::int64_t time_key);
    /// Queues the frame (replacing one with the same key, dropping the oldest
    /// past the frame cap) and wakes the thread.
    void push_frame(const std::vector<point>& points, std::int64_t time_key);
    void clear_frames();
    void clear_unidentified();
    /// The matching radius of the settings (whatever the code).
    double matching_radius(std::int32_t marker_code) const;
    /// A copy of the positions of steady lights without a code.
    std::vector<point> unidentified() const;
    /// Analysis steps that found frames to work on, for callers that wait for results.
    std::uint64_t completed_steps() const { return completed_steps_.load(); }

    /// Frames queued at most (all analysers share it; each step sets it to its window).
    static std::int32_t frame_cap();

protected:
    void on_start() override {}
    void run(void* argument) override;

private:
    void analyse();
    bool over_budget(std::int32_t budget_ms);
    std::int32_t decode_entry(blob& b, std::int32_t positions, std::int32_t threshold);
    std::int32_t vote(blob& b);
    tracked_object make_marker(const blob& b) const;
    std::int32_t checked_window(std::int32_t window);

    mutable std::recursive_mutex mutex_;
    bool running_ = false;
    bool finished_ = false;
    std::unique_ptr<threading::semaphore> frame_signal_;
    std::map<std::int64_t, std::vector<point>> queued_;
    settings settings_;
    std::list<blob> blobs_;
    std::map<std::int32_t, std::int32_t> vote_map_;
    std::vector<tracked_object> markers_;
    std::vector<point> unidentified_;
    lt_id_manager ids_;
    // The length last asked of the id manager: a length it cannot load is
    // reported once, not at every step.
    std::int32_t requested_length_ = 0;
    std::int32_t reported_window_ = 0;
    std::atomic<std::uint64_t> completed_steps_{0};
    struct step_timer;
    std::unique_ptr<step_timer> timer_;
};

} // namespace kesa::vision
