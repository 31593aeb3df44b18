#include "kesa/media/media_system.h"

#include <utility>

namespace kesa::media {

void media_system::set_kind_icon(std::int32_t kind, const picture<std::uint8_t, 3>& icon)
{
    std::lock_guard lock(mutex_);
    auto& entry = icons_[kind];
    // A fresh picture: an empty icon leaves no pixel buffer behind.
    entry = icon.width() > 0 && icon.height() > 0 && icon.data() ? icon : picture<std::uint8_t, 3>{};
}

picture<std::uint8_t, 3> media_system::get_kind_icon(std::int32_t kind) const
{
    std::lock_guard lock(mutex_);
    const auto it = icons_.find(kind);
    return it == icons_.end() ? picture<std::uint8_t, 3>{} : it->second;
}

void media_system::set_kind_text(std::int32_t kind, const std::string& text)
{
    std::lock_guard lock(mutex_);
    texts_[kind] = text;
}

std::string media_system::get_kind_text(std::int32_t kind) const
{
    std::lock_guard lock(mutex_);
    const auto it = texts_.find(kind);
    return it == texts_.end() ? std::string{} : it->second;
}

void media_system::set_playlist(std::int32_t key, const std::string& name)
{
    std::lock_guard lock(mutex_);
    playlists_[key].playlist_name = name;
}

bool media_system::playlist_name_taken(const std::string& name) const
{
    std::lock_guard lock(mutex_);
    for (const auto& [key, entry] : playlists_)
        if (entry.playlist_name == name)
            return true;
    return false;
}

void media_system::set_show_hooks(show_hooks hooks)
{
    std::lock_guard lock(mutex_);
    show_hooks_ = std::move(hooks);
}

media_system::show_hooks media_system::get_show_hooks() const
{
    std::lock_guard lock(mutex_);
    return show_hooks_;
}

} // namespace kesa::media
