// The registry: per-product settings (install folder, projects root,
// current project, user flags) kept as typed values under keys of two hives.
// Here each hive is one tag-per-line XML file: the current user's in
// $XDG_CONFIG_HOME/ostrel/registry.xml (default ~/.config), the local
// machine's in /etc/ostrel/registry.xml; with KESA_REGISTRY_DIR set, both
// live in that folder as current_user.xml and local_machine.xml.
#pragma once

#include <cstdint>
#include <string>

namespace kesa::system {

/// Where a value lives.
enum registry_root : std::int32_t {
    hklm = 0,           ///< the local machine
    hkcu = 1,           ///< the current user
    hkcu_else_hklm = 2, ///< reads only: the current user first, then the local machine
};

/// Value types, as stored in the hive files.
enum registry_type : std::uint32_t {
    reg_sz = 1,
    reg_expand_sz = 2,
    reg_binary = 3,
    reg_dword = 4,
    reg_multi_sz = 7,
};

/// Creates the key and its missing parents; true when the key exists
/// afterwards. Root 2 is refused with an assertion report. Key paths use '\'
/// (or '/') between their parts and ignore letter case.
bool create_registry_key(const std::string& key, registry_root root);

/// Reads a value; names must match exactly (case matters). A text value's
/// stored terminating zero is not part of the result; other types give every
/// stored byte.
bool get_registry_value(const std::string& key, const std::string& name, std::string& value, registry_root root);

/// Reads a 32-bit value: the first four bytes of the data, little-endian.
/// A value shorter than four bytes is not a 32-bit value: false, `value`
/// untouched.
bool get_registry_value(const std::string& key, const std::string& name, std::int32_t& value, registry_root root);

/// Writes a text value (stored with its terminating zero) under an existing
/// key. False without a report when the key does not exist or its hive cannot
/// be written; root 2 is refused with an assertion report.
bool set_registry_value(const std::string& key, const std::string& name, const std::string& value,
                        registry_root root);

/// Writes a 32-bit value (4 bytes, little-endian), as the text form does.
bool set_registry_value(const std::string& key, const std::string& name, std::int32_t value, registry_root root);

/// The file that holds a hive (roots 0 and 1).
std::string get_registry_file(registry_root root);

} // namespace kesa::system
