// The cue service as the show meets it: the callbacks the show registers
// (cue events and the ids of its cue clips), and the cue records.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/owned_callback.h"
#include "kesa/playlist.h"
#include "kesa/singleton.h"
#include "kesa/timing/time.h"

namespace kesa {

/// A toolkit event as a cue records it: a kind and two values.
struct cue_ui_event {
    cue_ui_event() = default;
    cue_ui_event(std::int32_t type, std::int64_t a, std::int64_t b) : type(type), value_a(a), value_b(b) {}
    std::int32_t type = 0;
    std::int64_t value_a = 0;
    std::int64_t value_b = 0;
};

/// One recorded cue event.
struct cue_event_info {
    cue_event_info() : event(2, 0, 0), delay(timing::time::from_time_code(0, 0, 2, 0)) {}

    std::string name;
    cue_ui_event event;
    cue_ui_event second_event;
    timing::time delay;
    timing::time time;
    std::int32_t target_id = 0;
    std::int32_t flags = 0;
};

/// A cue: a name and its events.
struct cue {
    std::string name;
    std::vector<cue_event_info> events;
};

/// The process-wide cue service. It outlives the show, which removes its
/// callbacks when it is destroyed.
class cue_interface : public singleton<cue_interface>, public noncopyable {
public:
    /// Cue events: a cue name and an int.
    owned_callback<void(const std::string&, std::int32_t)> cue_event_callback;
    /// The ids of the cues in use by the show.
    owned_callback<std::set<std::int32_t>()> cue_ids_provider;

    /// True while cues are being recorded.
    bool is_recording = false;

    /// The cues by id and the cue playlists.
    std::map<std::int32_t, cue> cues;
    std::vector<playlist> playlists;
    /// Times the cue editor was asked to refresh.
    std::int64_t editor_refreshes = 0;

    /// False when no cue has the id.
    bool delete_cue(std::int32_t id) { return cues.erase(id) != 0; }
    /// The first playlist with that name, or null.
    playlist* find_playlist(const std::string& name)
    {
        for (auto& p : playlists)
            if (p.name == name)
                return &p;
        return nullptr;
    }
    void delete_playlist(const std::string& name)
    {
        std::erase_if(playlists, [&](const playlist& p) { return p.name == name; });
    }

private:
    friend class singleton<cue_interface>;
    cue_interface() = default;
    ~cue_interface() = default;
};

} // namespace kesa
