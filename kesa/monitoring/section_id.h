// Section ids: the hash of a section's full path (host name, thread id and
// the names of the enclosing sections joined by "\"), so that every section
// of every host has an id of its own that a receiver can rebuild from names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesa::monitoring {

/// The 32-bit one-at-a-time hash of the path's bytes, each taken as a signed
/// char. Senders and receivers must agree on it byte for byte.
std::uint32_t section_id(std::string_view path);

/// The hash in two steps, for ids of paths that share a beginning: the
/// state after adding `bytes` to `state` (0 to begin), and the id of a
/// state.
std::uint32_t section_hash_add(std::uint32_t state, std::string_view bytes);
std::uint32_t section_hash_finish(std::uint32_t state);

/// `parent` without its trailing "/" and "\" characters.
std::string_view section_path_prefix(std::string_view parent);

/// `parent` without its trailing "/" and "\" characters, one "\" and `name`;
/// `name` alone when `parent` is empty.
std::string join_section_path(std::string_view parent, std::string_view name);

} // namespace kesa::monitoring
