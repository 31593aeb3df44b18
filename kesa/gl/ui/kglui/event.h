// The toolkit's event record (what an item, a shortcut or a docked panel
// reports), its text form for undo, cues and peers, and the small records
// that travel beside it: the raw mouse record, the pointer snapshot handed to
// item mouse handlers and the drag record.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

namespace kesa::kglui {

class item;
class list;

/// The id that stands for no id: lookups given it return nothing.
inline constexpr int invalid_id = -999999999;

/// Ctrl, Alt and Shift as they were when an event was fired.
struct key_modifiers {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;

    friend bool operator==(const key_modifiers&, const key_modifiers&) = default;

    /// "<kms>", one line "</cd> c</ad> a</sd> s", "</kms>".
    static void write_xml(std::ostream& os, const key_modifiers& keys);
    /// Leaves the stream and the flags untouched when the next token is not "<kms>".
    static void read_xml(std::istream& is, key_modifiers& keys);
};

/// One toolkit event. Events are values: copies are deep (the undo and redo
/// events are copied too).
class event {
public:
    event() = default;
    event(int type, int id);
    event(int type, int id, int value);
    event(int type, int id, double value);
    event(int type, int id, bool value);
    event(const event& other);
    event& operator=(const event& other);
    event(event&&) noexcept = default;
    event& operator=(event&&) noexcept = default;
    ~event() = default;

    int type = 0;
    int event_type = -1;
    std::string event_name;
    int id = -1;
    std::string string_id;
    int caller_id = -1;
    std::string caller_string_id;
    int value_type = 0; ///< 0 none, 1 double, 2 int, 3 bool
    double d_value = 0.0;
    int i_value = 0;
    bool b_value = false;
    std::string s_value;
    std::vector<int> l_value;
    std::vector<int> l_value_ids;
    bool external_trigger = false;
    bool cue_trigger = false;
    bool remote_event = false;
    bool need_remote_update = false;
    double a_data = -1.0;
    double b_data = -1.0;
    double c_data = -1.0;
    double d_data = -1.0;
    std::string s_data;
    int mouse_state = -1;
    key_modifiers key_modifiers_state;
    bool network_event = false;
    std::unique_ptr<event> undo_event;
    std::unique_ptr<event> redo_event;

    /// Appends one "<kglui_event_v2>" element.
    static void write_xml(std::ostream& os, const event& e);
    /// Reads one "<kglui_event_v2>" or older "<kglui_event>" element into `e`
    /// (reset to the default first). When the next token starts neither, the
    /// stream and `e` are left as they were and the result is false. Undo and
    /// redo events nested deeper than `max_nesting` levels are refused with a
    /// log line (the result is then false too).
    static bool read_xml(std::istream& is, event& e);

    /// The element as text.
    std::string to_xml() const;
};

/// How deeply undo and redo events may nest in a text read back.
inline constexpr int max_event_nesting = 32;

/// The fixed name of an event type code ("Invalid Event Type" for unknown codes).
const char* event_type_name(int event_type);

/// Event type codes the interface itself sends or reads.
namespace event_types {
inline constexpr int shortcut_fired = 6;
inline constexpr int resized = 9;
inline constexpr int dropped = 10;
inline constexpr int closed = 18;
inline constexpr int minimized = 19;
inline constexpr int restored = 20;
inline constexpr int hidden = 23;
inline constexpr int menu_opened = 24;
inline constexpr int copy = 28;
inline constexpr int paste = 29;
inline constexpr int dock = 37;
inline constexpr int undock = 46;
} // namespace event_types

/// The raw mouse record handed to the application.
struct mouse_data {
    mouse_data() = default;
    mouse_data(int x, int y, int width, int height, int button, int kind, int item_id, std::string name, bool flag,
               bool ctrl, bool alt, bool shift);

    std::string name;
    /// The viewport of the event: x, y, width, height.
    std::array<int, 4> viewport{};
    int x = 0;
    int y = 0;
    int screen_width = 0;
    int screen_height = 0;
    int button = 0;
    int kind = 0;
    int item_id = 0;
    bool flag = false;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

/// The "<mouse_data>" element: written whole; read when the next token opens
/// it, fields whose tags are missing keeping their values.
std::ostream& operator<<(std::ostream& os, const mouse_data& m);
std::istream& operator>>(std::istream& is, mouse_data& m);

/// Two ints: a position or a size.
struct point {
    int x = 0;
    int y = 0;
    friend bool operator==(const point&, const point&) = default;
};

/// The pointer snapshot handed to item mouse handlers.
struct mouse_event {
    point press_position;
    point press_local;
    point position;
    point local;
    int state = 1;  ///< 0 pressed, 1 released, 2 moved, 3 dragged, 4 double click, 5/6 wheel
    int button = 0; ///< 0 left, 1 middle, 2 right
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

/// What an internal drag carries.
struct drag_payload {
    int source_id = invalid_id;
    std::string source_name;
    int second_id = invalid_id;
    std::string second_name;
    std::vector<int> indices;
    std::vector<int> ids;
    list* source_list = nullptr; ///< not owned; cleared when the list dies
    int picture = 46;            ///< skin element of the drag picture
};

} // namespace kesa::kglui
