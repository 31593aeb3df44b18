// Small records shared by the show's classes and the services it talks to:
// the module update event and the show's shared list of time code sources.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace kesa::show::type {

/// What an editor module tells the show: a value and the bit of the module
/// kind that sends it.
struct show_update_event {
    std::int64_t value = 0;
    std::uint32_t module_types = 0;
    /// What the kind carries (null for none): the play speed (a double) for
    /// kind 3, a `view_range_payload` for 14, a `clip_notification_payload` for 15.
    const void* payload = nullptr;
};

/// One time code source of the show.
struct time_code_parameters {
    std::int32_t id = -1;
    std::string name;
    bool enable = true;
    std::int64_t fps = 30000;
    std::int32_t offset_op = 0;
    double offset = 0.0;
    std::int32_t mode = 0;
    std::int32_t device = -1;
    std::int32_t channel = 1;
    std::int32_t samples = 4096;
    std::int32_t midi = -1;

    // Refreshed every frame by the time code module (not saved).
    /// Copy of the module's time code flag.
    bool shown = false;
    /// The last packed time code read and the local time (ms) it was read at.
    std::int64_t value = 0;
    std::int64_t value_stamp_ms = 0;
    /// The LTC decoder's measured rate (frames per second, 0 while unknown) and level.
    double decoder_rate = 0.0;
    double audio_level = 0.0;
    /// When the time line last asked for this source (ms).
    std::int64_t chase_stamp_ms = 0;
};

/// The show's time code sources, shared by the show, its sequence interface
/// and the media effects. Every operation takes the shared recursive lock.
class time_code_data {
public:
    using observer_callback = std::function<void()>;

    time_code_data();
    time_code_data(const time_code_data&) = delete;
    time_code_data& operator=(const time_code_data&) = delete;

    /// Registers a callback told of every change; returns its key.
    std::int32_t add_observer(observer_callback callback);
    void remove_observer(std::int32_t key);
    std::size_t observer_count() const;

    /// A new source with the defaults, id = the incremented `next_id`, named
    /// "Time Code " and the id; null (logged) once the ids are used up.
    std::shared_ptr<time_code_parameters> add_parameters();
    /// Deletes every source; `next_id` stays.
    void clear();
    std::size_t size() const;
    std::int32_t next_id() const;
    void set_next_id(std::int32_t value);
    /// The source with that id, or null.
    std::shared_ptr<time_code_parameters> find(std::int32_t id) const;
    /// Removes the source with that id; false when there is none.
    bool remove(std::int32_t id);
    /// Stores a source under its id unless the id is taken; tells the
    /// observers. False when nothing was stored.
    bool insert(std::shared_ptr<time_code_parameters> source);
    /// A copy of the map of sources, in id order.
    std::map<std::int32_t, std::shared_ptr<time_code_parameters>> snapshot() const;

    const std::shared_ptr<std::recursive_mutex>& mutex() const { return mutex_; }

private:
    void notify();

    std::map<std::int32_t, observer_callback> observers_;
    std::shared_ptr<std::recursive_mutex> mutex_;
    std::int32_t next_id_ = 0;
    std::int32_t next_observer_key_ = 0;
    std::map<std::int32_t, std::shared_ptr<time_code_parameters>> parameters_;
};

} // namespace kesa::show::type
