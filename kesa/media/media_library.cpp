#include "kesa/media/media_library.h"

#include <atomic>
#include <cctype>

#include "kesa/media/media_file_type.h"
#include "kesa/string_utils.h"

namespace kesa::media {

namespace {

std::atomic<media_library*> library_instance{nullptr};

/// Start of the digits after the last marker, npos when there are none.
std::size_t version_digits(const std::string& name, const std::string& marker, std::size_t& marker_pos)
{
    if (marker.empty())
        return std::string::npos;
    marker_pos = name.rfind(marker);
    if (marker_pos == std::string::npos)
        return std::string::npos;
    const std::size_t digits = marker_pos + marker.size();
    if (digits >= name.size() || !std::isdigit(static_cast<unsigned char>(name[digits])))
        return std::string::npos;
    return digits;
}

} // namespace

void media_list::add(const std::string& name) { names_.insert(string_utils::to_lower(name)); }

bool media_list::contains(const std::string& name) const { return names_.count(name) != 0; }

std::string media_list::find_family(const std::string& name, const std::string& marker) const
{
    const std::string family = media_library::family_name(name, marker);
    return names_.count(family) ? family : std::string();
}

media_library* media_library::instance() { return library_instance.load(); }

void media_library::set_instance(media_library* library) { library_instance.store(library); }

std::int64_t media_library::version_number(const std::string& name, const std::string& marker)
{
    std::size_t at = 0;
    std::size_t digits = version_digits(name, marker, at);
    if (digits == std::string::npos)
        return -1;
    std::int64_t v = 0;
    for (; digits < name.size() && std::isdigit(static_cast<unsigned char>(name[digits])); ++digits) {
        if (v > (INT64_MAX - 9) / 10)
            return -1;
        v = v * 10 + (name[digits] - '0');
    }
    return v;
}

std::string media_library::family_name(const std::string& name, const std::string& marker)
{
    std::size_t at = 0;
    if (version_digits(name, marker, at) == std::string::npos)
        return name;
    return name.substr(0, at);
}

bool media_library::is_version_check_enabled() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return version_check_;
}

bool media_library::is_current_version(const std::string& media_name, bool vci_only, bool fallback) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!version_check_)
        return fallback;
    const std::string name = string_utils::to_lower(media_name);
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    if (vci_only && media_file_type_from_extension(extension) != 1)
        return false;
    const std::int64_t v = version_number(stem, version_marker_);
    if (v == -1)
        return fallback;
    const std::string f = family_name(stem, version_marker_);
    if (const media_list* pinned = find_list(pinned_versions_list)) {
        if (!pinned->find_family(f, version_marker_).empty())
            return pinned->contains(name);
    }
    if (version_compare_) {
        auto it = newest_version_.find(f);
        if (it == newest_version_.end())
            return true;
        return v >= version_number(it->second, version_marker_);
    }
    return fallback;
}

const media_list* media_library::find_list(std::int32_t number) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = lists_.find(number);
    return it == lists_.end() ? nullptr : &it->second;
}

media_list& media_library::list(std::int32_t number)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return lists_[number];
}

void media_library::set_version_check(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    version_check_ = on;
}

void media_library::set_version_compare(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    version_compare_ = on;
}

void media_library::set_version_marker(const std::string& marker)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    version_marker_ = marker;
}

void media_library::set_newest_version(const std::string& family, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    newest_version_[string_utils::to_lower(family)] = string_utils::to_lower(name);
}

void media_library::add_media(const media_item& item)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    media_item stored = item;
    stored.valid = true;
    items_[string_utils::to_lower(item.name)] = stored;
}

media_item media_library::find_media_by_name(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = items_.find(string_utils::to_lower(name));
    return it == items_.end() ? media_item{} : it->second;
}

void media_library::set_playlist(std::int32_t id, const std::vector<std::string>& names)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    playlists_[id] = names;
}

std::vector<std::string> media_library::list_media_names(std::int32_t playlist_id) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::string> out;
    auto it = playlists_.find(playlist_id);
    if (it == playlists_.end())
        return out;
    for (const std::string& n : it->second) {
        const auto dot = n.rfind('.');
        if (dot != std::string::npos && string_utils::to_lower(n.substr(dot)) == ".vci")
            out.push_back(n);
    }
    return out;
}

} // namespace kesa::media
