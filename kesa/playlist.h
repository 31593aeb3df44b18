// Playlists of the scheduler: named lists of items.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kesa {

/// What an item plays (its kind, target and timing).
struct playlist_value_block {
    std::int32_t kind = 0;
    std::int32_t target_id = -1;
    double duration_s = 0.0;
    std::vector<std::int32_t> options;
};

/// The run-time state an item may own while it plays; never shared between
/// items, so a copy or a move leaves it behind.
struct playlist_item_state {
    virtual ~playlist_item_state() = default;
};

/// One entry of a playlist.
class playlist_item {
public:
    playlist_item() = default;
    explicit playlist_item(std::string name) : name(std::move(name)) {}
    /// Copies the name, the two values and the value block; the owned state stays behind.
    playlist_item(const playlist_item& o) : name(o.name), id(o.id), flags(o.flags), values(o.values) {}
    /// Takes the name and the value block; the owned state stays behind.
    playlist_item(playlist_item&& o) noexcept
        : name(std::move(o.name)), id(o.id), flags(o.flags), values(std::move(o.values))
    {
    }
    playlist_item& operator=(const playlist_item& o)
    {
        if (this != &o) {
            name = o.name;
            id = o.id;
            flags = o.flags;
            values = o.values;
            state.reset();
        }
        return *this;
    }
    playlist_item& operator=(playlist_item&& o) noexcept
    {
        name = std::move(o.name);
        id = o.id;
        flags = o.flags;
        values = std::move(o.values);
        state.reset();
        return *this;
    }
    ~playlist_item() = default;

    std::string name;
    std::int32_t id = -1;
    std::int32_t flags = 0;
    playlist_value_block values;
    std::unique_ptr<playlist_item_state> state;
};

/// A named list of items.
class playlist {
public:
    playlist() = default;
    playlist(const playlist&) = default;
    playlist& operator=(const playlist&) = default;
    playlist(playlist&&) noexcept = default;
    playlist& operator=(playlist&&) noexcept = default;

    std::int64_t id = 0;
    std::int64_t flags = 0;
    std::string name;
    std::vector<playlist_item> items;
};

} // namespace kesa
