// Keyboard shortcuts: the record that binds a key with an exact Ctrl, Alt
// and Shift combination and a set of key phases to an event id, its text
// form, the key names and the word search of the shortcut list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesa::kglui {

class kglui_interface;

/// One binding. `triggers` holds bit (1 << phase): 2 press, 4 repeat, 8 release.
struct shortcut {
    shortcut() = default;
    shortcut(std::string name, std::string category, std::int32_t key_code, bool ctrl, bool alt, bool shift,
             std::int32_t event_id, std::int32_t triggers, bool active_when_modal);

    std::int32_t key_code = 0;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    std::int32_t event_id = 0;
    std::int32_t triggers = 2;
    std::string extra_text;
    std::string name;
    std::string category;
    bool active_when_modal = false;

    /// "Ctrl+", "Shift+", "Alt+" (in this order) and the key's name.
    std::string to_string() const;
    /// Whether it fires for this key, these modifiers and this key phase (1
    /// press, 2 repeat, 3 release); a phase of 32 or more is reported and
    /// never fires.
    bool matches(std::int32_t key, bool ctrl_down, bool alt_down, bool shift_down, std::int32_t phase) const;
};

/// The display name of a Windows virtual-key code; empty for unnamed codes.
std::string key_name(std::int32_t key_code);

/// Appends to `out` the records of `in` whose lower-cased name, category and
/// text form hold every word of `search` (all records when it has none).
void filter_shortcuts(const kglui_interface& ui, const std::vector<shortcut>& in, std::vector<shortcut>& out,
                      const std::string& search);

/// Registers `s` in `list`: a record with the same key and modifiers whose
/// phases overlap is replaced, and the new one goes to the end.
void register_shortcut(std::vector<shortcut>& list, const shortcut& s);

} // namespace kesa::kglui
