// A two-way table between numeric keys and their names.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace kesa {

/// Keys to names and names to keys, kept together; names are ordered by
/// byte comparison. Entries are never replaced once inserted.
template <class Key>
class enum_name_map {
public:
    /// Adds key -> name when the key is new and, independently, name -> key
    /// when the name is new; true when the key was new.
    bool insert(const Key& key, const std::string& name)
    {
        const bool added = names_.emplace(key, name).second;
        keys_.emplace(name, key);
        return added;
    }

    /// The name of `key`, or null.
    const std::string* find_name(const Key& key) const
    {
        auto it = names_.find(key);
        return it == names_.end() ? nullptr : &it->second;
    }

    /// The key of `name`, or null.
    const Key* find_key(const std::string& name) const
    {
        auto it = keys_.find(name);
        return it == keys_.end() ? nullptr : &it->second;
    }

    const std::map<Key, std::string>& names() const { return names_; }
    const std::map<std::string, Key>& keys() const { return keys_; }

private:
    std::map<Key, std::string> names_;
    std::map<std::string, Key> keys_;
};

/// Platform flags are keyed by (category, value): ordered by the signed
/// category, then the unsigned value.
using platform_flag_key = std::pair<std::int32_t, std::uint32_t>;

/// The platform flag names: (0, 1) "PLATFORM_WINDOWS", (0, 2)
/// "PLATFORM_ANDROID", (1, 1) "OCULUS_SUPPORT".
const enum_name_map<platform_flag_key>& platform_flag_names();

} // namespace kesa
