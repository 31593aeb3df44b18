// The media library as far as the version check needs it: the version
// settings, the newest version of each family of names and the numbered
// name lists, under the library's recursive mutex. The library's own import
// and task code fills these; the check only reads them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "kesa/timing/time.h"

namespace kesa::media {

/// A numbered list of lower-case media names.
class media_list {
public:
    void add(const std::string& name);
    /// The name is in the list (exact, lower case).
    bool contains(const std::string& name) const;
    /// The entry equal to `name` with its version number removed (by
    /// `marker`); empty when none.
    std::string find_family(const std::string& name, const std::string& marker) const;

private:
    std::set<std::string> names_;
};

/// What the show asks of one media item of the library.
struct media_item {
    std::string name;
    /// With its dot, e.g. ".vci".
    std::string file_extension;
    timing::time duration;
    /// False for the empty item of an unknown name.
    bool valid = false;
    timing::time get_duration() const { return duration; }
};

/// The media library's version data, its items and media playlists.
class media_library {
public:
    /// The library the show asks; null while none is set.
    static media_library* instance();
    static void set_instance(media_library* library);

    /// The decimal number after the last occurrence of `marker`, -1 when
    /// the marker does not occur or no digit follows it.
    static std::int64_t version_number(const std::string& name, const std::string& marker);
    /// The name up to that occurrence; the whole name without a version number.
    static std::string family_name(const std::string& name, const std::string& marker);

    bool is_version_check_enabled() const;
    /// Whether `name` is the version to be played; `fallback` where the
    /// check has nothing to say. With `vci_only`, any other type is refused.
    bool is_current_version(const std::string& name, bool vci_only, bool fallback) const;

    /// The list with this number, or null.
    const media_list* find_list(std::int32_t number) const;
    media_list& list(std::int32_t number);

    void set_version_check(bool on);
    void set_version_compare(bool on);
    void set_version_marker(const std::string& marker);
    /// Records `name` as the newest version of its family.
    void set_newest_version(const std::string& family, const std::string& name);

    std::recursive_mutex& mutex() const { return mutex_; }

    /// Adds or replaces an item (by name, case-insensitive).
    void add_media(const media_item& item);
    /// A copy of the item of that name (case-insensitive), or an empty item.
    media_item find_media_by_name(const std::string& name) const;
    /// Replaces the entries of a media playlist.
    void set_playlist(std::int32_t id, const std::vector<std::string>& names);
    /// The ".vci" names of a media playlist, in order (empty when there is no
    /// such playlist).
    std::vector<std::string> list_media_names(std::int32_t playlist_id) const;

    /// The list whose names pin versions.
    static constexpr std::int32_t pinned_versions_list = 15;

private:
    mutable std::recursive_mutex mutex_;
    bool version_check_ = false;
    bool version_compare_ = false;
    std::string version_marker_ = "_v";
    std::map<std::string, std::string> newest_version_;
    std::map<std::int32_t, media_list> lists_;
    std::map<std::string, media_item> items_;
    std::map<std::int32_t, std::vector<std::string>> playlists_;
};

} // namespace kesa::media
