// The media system's shared tables that other subsystems read and fill:
// the playlists by key and the icon and text of each media kind, all under
// the media system's mutex.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/picture.h"
#include "kesa/signal.h"

namespace kesa::kglui {
class event;
}

namespace kesa::media {

class media_system {
public:
    /// The playlist table entry this subsystem reads: its name.
    struct playlist_entry {
        std::string playlist_name;
    };

    /// Stores a copy of `icon` (RGB, 3 bytes per pixel) as the icon of `kind`,
    /// replacing an earlier one; an empty icon leaves the entry without pixels.
    void set_kind_icon(std::int32_t kind, const picture<std::uint8_t, 3>& icon);
    /// A copy of the icon of `kind`; an empty picture when none was stored.
    picture<std::uint8_t, 3> get_kind_icon(std::int32_t kind) const;
    void set_kind_text(std::int32_t kind, const std::string& text);
    std::string get_kind_text(std::int32_t kind) const;

    /// Adds or replaces the playlist under `key`.
    void set_playlist(std::int32_t key, const std::string& name);
    /// True when a playlist, walked in key order, has exactly this name.
    bool playlist_name_taken(const std::string& name) const;

    /// What the show lets the media views ask of it: find a media name in
    /// the time line, refresh the time line, post media names as one event,
    /// and hand media names to the clip creator.
    struct show_hooks {
        std::function<void(const std::string&)> find_in_time_line;
        std::function<void()> refresh_time_line;
        std::function<void(const std::vector<std::string>&)> post_media_names;
        std::function<void(const std::vector<std::string>&)> create_clips;
    };
    void set_show_hooks(show_hooks hooks);
    show_hooks get_show_hooks() const;
    /// Toolkit events of the media views (event id and value).
    signal<std::int32_t, double> kglui_event_signal;
    /// Notices for the show, raised on any thread: a toolkit event of the
    /// media views, the media list changed (the text is not used), media
    /// names to post as one event, media newly added, and a media offered
    /// as the source of a new clip.
    signal<const kglui::event&> media_event_signal;
    signal<const std::string&> media_list_changed_signal;
    signal<const std::vector<std::string>&> media_names_signal;
    signal<const std::vector<std::string>&> media_added_signal;
    signal<const std::string&> media_offered_signal;

private:
    mutable std::mutex mutex_;
    std::map<std::int32_t, playlist_entry> playlists_;
    std::map<std::int32_t, picture<std::uint8_t, 3>> icons_;
    std::map<std::int32_t, std::string> texts_;
    show_hooks show_hooks_;
};

} // namespace kesa::media
