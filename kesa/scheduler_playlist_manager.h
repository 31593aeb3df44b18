// The scheduler's playlists as the project holds them: timed events (a cue
// to run or a media to play) in play order, their start times, and the
// project's "scheduler" element. Playing them out and their editor come
// with the scheduler's own subsystem.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "kesa/timing/time.h"

namespace kesa {

namespace xml_utils {
class xml_reader;
}

/// One event of a playlist; type 0 runs the cue `external_id`.
class scheduler_event {
public:
    virtual ~scheduler_event() = default;
    virtual timing::time duration() const { return dur; }
    virtual void write_xml(std::ostream& os) const;
    /// Reads the element's fields it finds; the others keep their values.
    virtual void read_xml(xml_utils::xml_reader& reader);

    std::int32_t id = -1;
    std::int32_t external_id = -1;
    std::int32_t event_type = -1;
    std::string name;
    timing::time start_time;
    timing::time dur;
    timing::time fade_in;
    timing::time fade_out;

protected:
    void write_base(std::ostream& os) const;
};

/// Plays the media `name` (type 1): once (`play_mode` 1), looped (0) or
/// ping-pong (2); 10 seconds long until a video says otherwise.
class media_event : public scheduler_event {
public:
    media_event();
    void write_xml(std::ostream& os) const override;
    void read_xml(xml_utils::xml_reader& reader) override;

    std::int32_t loop_count = 1;
    std::int32_t play_mode = 1;
};

/// Events in play order. Each starts where the one before ends, less that
/// one's fade-out (an event without duration pulls nothing back).
class scheduler_event_playlist {
public:
    scheduler_event_playlist(std::int32_t id, std::string name) : id(id), name(std::move(name)) {}

    /// Takes the event, inserts it at `index` (at most the end), gives it
    /// the next event id and re-times the list; null for no event.
    scheduler_event* insert_event(std::unique_ptr<scheduler_event> event, std::size_t index);
    scheduler_event* add_event(std::unique_ptr<scheduler_event> event);
    void remove_event(std::size_t index);
    /// `from` when either index is out of range, else `to`.
    std::size_t move_event(std::size_t from, std::size_t to);
    void update_start_times();
    /// The durations summed, overlaps not taken off.
    timing::time total_duration() const;
    /// The first event with that id, or `size()`.
    std::size_t index_of(std::int32_t event_id) const;
    scheduler_event* event_at(std::size_t index) const;
    std::size_t size() const { return events.size(); }

    void write_xml(std::ostream& os) const;
    void read_xml(xml_utils::xml_reader& reader);

    std::int32_t id;
    std::string name;
    timing::time playhead;
    std::int32_t next_event_id = 0;
    std::vector<std::unique_ptr<scheduler_event>> events;
};

class scheduler_playlist_manager {
public:
    /// A new playlist "Playlist <id>" with the next id.
    scheduler_event_playlist& add_playlist();
    scheduler_event_playlist* find_playlist(std::int32_t id) const;
    scheduler_event_playlist* playlist_at(std::size_t index) const;
    std::size_t size() const { return playlists.size(); }

    /// The event of a type (0 cue, 1 media), or null for another type.
    static std::unique_ptr<scheduler_event> make_event(std::int32_t type);

    /// The "scheduler" element.
    void write_xml(std::ostream& os) const;
    /// Reads a "scheduler" element when the stream is at one (else leaves
    /// it where it was): the file's playlists replace every playlist.
    /// Events of a type without a maker are skipped.
    void read_xml(std::istream& is);

    std::vector<std::unique_ptr<scheduler_event_playlist>> playlists;
    std::int32_t next_id = 0;
};

} // namespace kesa
