#include "kesa/gl/ui/kglui/shortcut.h"

#include <algorithm>
#include <cctype>

#include "kesa/bit_field.h"
#include "kesa/string_utils.h"

namespace kesa::kglui {

shortcut::shortcut(std::string name_, std::string category_, std::int32_t key, bool c, bool a, bool s,
                   std::int32_t id, std::int32_t trig, bool modal)
    : key_code(key), ctrl(c), alt(a), shift(s), event_id(id), triggers(trig), name(std::move(name_)),
      category(std::move(category_)), active_when_modal(modal)
{
}

std::string shortcut::to_string() const
{
    std::string out;
    if (ctrl)
        out += "Ctrl+";
    if (shift)
        out += "Shift+";
    if (alt)
        out += "Alt+";
    return out + key_name(key_code);
}

bool shortcut::matches(std::int32_t key, bool c, bool a, bool s, std::int32_t phase) const
{
    if (key != key_code || c != ctrl || a != alt || s != shift)
        return false;
    if (phase < 0)
        return false;
    const bit_field<std::int32_t, std::uint32_t> bits(triggers);
    return bits.get_bit_value(static_cast<std::uint32_t>(phase));
}

std::string key_name(std::int32_t k)
{
    if ((k >= 48 && k <= 57) || (k >= 65 && k <= 90))
        return std::string(1, static_cast<char>(k));
    if (k >= 96 && k <= 105)
        return "NUM " + std::to_string(k - 96);
    if (k == 112)
        return "F1 ";
    if (k >= 113 && k <= 123)
        return "F" + std::to_string(k - 111);
    switch (k) {
    case 3:
    case 12: return "Break";
    case 8: return "Back";
    case 9: return "Tab";
    case 13: return "Enter";
    case 16: return "Shift";
    case 17: return "Ctrl";
    case 18: return "Alt";
    case 19: return "Pause";
    case 20: return "Caps";
    case 27: return "Esc";
    case 32: return "Space";
    case 33: return "Page up";
    case 34: return "Page down";
    case 35: return "End";
    case 36: return "Home";
    case 37: return "Left arrow";
    case 38: return "Up arrow";
    case 39: return "Right arrow";
    case 40: return "Down arrow";
    case 41: return "Select";
    case 42: return "Print";
    case 43: return "Exec";
    case 44: return "Print screen";
    case 45: return "Insert";
    case 46: return "Del";
    case 47: return "Help";
    case 95: return "Sleep";
    case 106: return "*";
    case 107:
    case 187: return "+";
    case 108: return "\\";
    case 109:
    case 189: return "-";
    case 110:
    case 190: return ".";
    case 111:
    case 191: return "/";
    case 144: return "Num lock";
    case 145: return "Scroll";
    case 160: return "LShift";
    case 161: return "RShift";
    case 162: return "LCtrl";
    case 163: return "RCtrl";
    case 164: return "LAlt";
    case 165: return "RAlt";
    case 186: return ";";
    case 188: return ",";
    case 192: return "~";
    case 219: return "[";
    case 221: return "]";
    case 222: return "'";
    default: return {};
    }
}

namespace {
std::string lower(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
} // namespace

void filter_shortcuts(const kglui_interface&, const std::vector<shortcut>& in, std::vector<shortcut>& out,
                      const std::string& search)
{
    const std::vector<std::string> words = string_utils::split(lower(search), ' ', false);
    for (const shortcut& s : in) {
        const std::string text = lower(s.name) + " " + lower(s.category) + " " + lower(s.to_string());
        const bool all = std::all_of(words.begin(), words.end(),
                                     [&](const std::string& w) { return text.find(w) != std::string::npos; });
        if (all)
            out.push_back(s);
    }
}

void register_shortcut(std::vector<shortcut>& list, const shortcut& s)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const shortcut& o) {
        return o.key_code == s.key_code && o.ctrl == s.ctrl && o.alt == s.alt && o.shift == s.shift &&
               (o.triggers & s.triggers) != 0;
    });
    if (it != list.end())
        list.erase(it);
    list.push_back(s);
}

} // namespace kesa::kglui
