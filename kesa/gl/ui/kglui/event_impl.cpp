// The event record's copies and its text form. Texts come from peers, remote
// clients, cues and undo stacks, so the reader bounds how deeply undo and
// redo events nest and never trusts a token to be what it should be.
#include "kesa/gl/ui/kglui/event.h"

#include <istream>
#include <ostream>
#include <sstream>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/xml_utils.h"

namespace kesa::kglui {

namespace {

std::unique_ptr<event> clone(const std::unique_ptr<event>& source)
{
    return source ? std::make_unique<event>(*source) : nullptr;
}

// Skips white space; true when the next character opens a tag.
bool next_is_tag(std::istream& is)
{
    is >> std::ws;
    return is.good() && is.peek() == '<';
}

void refuse_nesting()
{
    log_warning("kglui") << "kglui event : undo and redo events nested deeper than " << max_event_nesting
                         << " levels, the text is refused";
}

bool read_event(std::istream& is, event& e, int depth);

// Reads the nested event of a "ue" or "re" element (the stream is after its
// start tag) into `target`; false when the nesting is too deep.
bool read_nested(std::istream& is, std::unique_ptr<event>& target, int depth)
{
    if (depth >= max_event_nesting) {
        refuse_nesting();
        is.setstate(std::ios_base::failbit);
        return false;
    }
    target = std::make_unique<event>();
    return read_event(is, *target, depth + 1);
}

// ---- the short form ----

bool read_v2(std::istream& is, event& e, int depth)
{
    xml_utils::xml_reader reader(is);
    bool nested_ok = true;
    reader.read_element("kglui_event_v2", [&] {
        reader.on("type", e.type)
            .on("id", e.id)
            .on("s_id", e.string_id)
            .on("c_id", e.caller_id)
            .on("cs_id", e.caller_string_id)
            .on("v_type", e.value_type)
            .on("d", e.d_value)
            .on("i", e.i_value)
            .on("b", e.b_value)
            .on("s", e.s_value)
            .on("eet", e.external_trigger)
            .on("ct", e.cue_trigger)
            .on("nru", e.need_remote_update)
            .on("ad", e.a_data)
            .on("bd", e.b_data)
            .on("cd", e.c_data)
            .on("dd", e.d_data)
            .on("sd", e.s_data)
            .on("et", e.event_type)
            .on("en", e.event_name)
            .on("ms", e.mouse_state)
            .on("ne", e.network_event);
        reader.on("lv", [&] {
            int v = 0;
            if (xml_utils::read_number(is, v))
                e.l_value.push_back(v);
        });
        reader.on("lvid", [&] {
            int v = 0;
            if (xml_utils::read_number(is, v))
                e.l_value_ids.push_back(v);
        });
        reader.on("kms", [&] { key_modifiers::read_xml(is, e.key_modifiers_state); });
        reader.on("ue", [&] {
            if (next_is_tag(is))
                nested_ok = read_nested(is, e.undo_event, depth) && nested_ok;
        });
        // "re" is both the remote flag (a plain value, always written) and
        // the redo event (a nested element): the content tells them apart.
        reader.on("re", [&] {
            if (next_is_tag(is)) {
                nested_ok = read_nested(is, e.redo_event, depth) && nested_ok;
                return;
            }
            int v = 0;
            if (xml_utils::read_number(is, v))
                e.remote_event = v > 0;
        });
    });
    return nested_ok;
}

// ---- the older form ----

void check_end(const std::string& token, const std::string& expected)
{
    if (token != expected) {
        const std::string text = "token == \"" + expected + "\"";
        report_assertion(false, text.c_str(), "kesa/gl/ui/kglui/event_impl", __LINE__);
    }
}

// Lines after the start tag until a line equal to `end`, joined by line breaks.
std::string read_lines(std::istream& is, const std::string& end)
{
    std::string line;
    std::getline(is, line); // the rest of the start tag's line
    std::string out;
    bool first = true;
    while (std::getline(is, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line == end)
            break;
        if (!first)
            out += '\n';
        out += line;
        first = false;
    }
    return out;
}

template <class T>
void read_token_value(std::istream& is, const std::string& tag, T& target)
{
    std::string token;
    is >> token;
    std::istringstream value(token);
    T v{};
    if constexpr (std::is_same_v<T, bool>) {
        int n = 0;
        if (xml_utils::read_number(value, n))
            target = n > 0;
    } else {
        if (xml_utils::read_number(value, v))
            target = v;
    }
    is >> token;
    check_end(token, "</" + tag + ">");
}

bool read_v1(std::istream& is, event& e, int depth)
{
    std::string token;
    is >> token; // "<kglui_event>"
    bool ok = true;
    while (is >> token) {
        if (token == "</kglui_event>")
            return ok;
        if (token.size() < 3 || token.front() != '<' || token[1] == '/' || token.back() != '>')
            continue;
        const std::string tag = token.substr(1, token.size() - 2);
        if (tag == "kglui_type")
            read_token_value(is, tag, e.type);
        else if (tag == "kglui_id")
            read_token_value(is, tag, e.id);
        else if (tag == "caller_id")
            read_token_value(is, tag, e.caller_id);
        else if (tag == "kglui_value_type")
            read_token_value(is, tag, e.value_type);
        else if (tag == "kglui_d_value")
            read_token_value(is, tag, e.d_value);
        else if (tag == "kglui_i_value")
            read_token_value(is, tag, e.i_value);
        else if (tag == "kglui_b_value")
            read_token_value(is, tag, e.b_value);
        else if (tag == "kglui_external_trigger")
            read_token_value(is, tag, e.external_trigger);
        else if (tag == "kglui_cue_trigger")
            read_token_value(is, tag, e.cue_trigger);
        else if (tag == "kglui_remote_event")
            read_token_value(is, tag, e.remote_event);
        else if (tag == "kglui_need_remote_update")
            read_token_value(is, tag, e.need_remote_update);
        else if (tag == "kglui_a_data")
            read_token_value(is, tag, e.a_data);
        else if (tag == "kglui_b_data")
            read_token_value(is, tag, e.b_data);
        else if (tag == "kglui_c_data")
            read_token_value(is, tag, e.c_data);
        else if (tag == "kglui_d_data")
            read_token_value(is, tag, e.d_data);
        else if (tag == "kglui_event_type")
            read_token_value(is, tag, e.event_type);
        else if (tag == "kglui_mouse_state")
            read_token_value(is, tag, e.mouse_state);
        else if (tag == "kglui_network_event")
            read_token_value(is, tag, e.network_event);
        else if (tag == "kglui_string_id")
            e.string_id = read_lines(is, "</kglui_string_id>");
        else if (tag == "caller_string_id")
            e.caller_string_id = read_lines(is, "</caller_string_id>");
        else if (tag == "kglui_s_value")
            e.s_value = read_lines(is, "</kglui_s_value>");
        else if (tag == "kglui_s_data")
            e.s_data = read_lines(is, "</kglui_s_data>");
        else if (tag == "kglui_event_name")
            e.event_name = read_lines(is, "</kglui_event_name>");
        else if (tag == "kglui_l_value" || tag == "kglui_l_value_ids") {
            auto& list = tag == "kglui_l_value" ? e.l_value : e.l_value_ids;
            list.clear();
            const std::string end = "</" + tag + ">";
            while (is >> token && token != end) {
                std::istringstream value(token);
                int v = 0;
                if (xml_utils::read_number(value, v))
                    list.push_back(v);
            }
        } else if (tag == "key_modifiers_state") {
            key_modifiers::read_xml(is, e.key_modifiers_state);
            is >> token;
            check_end(token, "</key_modifiers_state>");
        } else if (tag == "kglui_undo_event" || tag == "kglui_redo_event") {
            auto& target = tag == "kglui_undo_event" ? e.undo_event : e.redo_event;
            if (!read_nested(is, target, depth)) {
                ok = false;
                break;
            }
            is >> token;
            check_end(token, "</" + tag + ">");
        }
    }
    check_end(token, "</kglui_event>");
    return ok;
}

bool read_event(std::istream& is, event& e, int depth)
{
    const auto start = is.tellg();
    std::string token;
    is >> token;
    const bool v2 = token == "<kglui_event_v2>";
    if (!v2 && token != "<kglui_event>") {
        is.clear();
        if (start != std::istream::pos_type(-1))
            is.seekg(start);
        return false;
    }
    is.clear();
    is.seekg(start);
    e = event();
    return v2 ? read_v2(is, e, depth) : read_v1(is, e, depth);
}

} // namespace

// ---- records ----

event::event(int t, int i) : type(t), id(i), value_type(1) {}

event::event(int t, int i, int value) : type(t), id(i), value_type(2), d_value(value), i_value(value) {}

event::event(int t, int i, double value) : type(t), id(i), value_type(1), d_value(value) {}

event::event(int t, int i, bool value)
    : type(t), id(i), value_type(3), d_value(value ? 1.0 : 0.0), i_value(value ? 1 : 0), b_value(value)
{
}

event::event(const event& o)
    : type(o.type), event_type(o.event_type), event_name(o.event_name), id(o.id), string_id(o.string_id),
      caller_id(o.caller_id), caller_string_id(o.caller_string_id), value_type(o.value_type), d_value(o.d_value),
      i_value(o.i_value), b_value(o.b_value), s_value(o.s_value), l_value(o.l_value), l_value_ids(o.l_value_ids),
      external_trigger(o.external_trigger), cue_trigger(o.cue_trigger), remote_event(o.remote_event),
      need_remote_update(o.need_remote_update), a_data(o.a_data), b_data(o.b_data), c_data(o.c_data),
      d_data(o.d_data), s_data(o.s_data), mouse_state(o.mouse_state), key_modifiers_state(o.key_modifiers_state),
      network_event(o.network_event), undo_event(clone(o.undo_event)), redo_event(clone(o.redo_event))
{
}

event& event::operator=(const event& o)
{
    if (this == &o)
        return *this;
    event copy(o);
    *this = std::move(copy);
    return *this;
}

mouse_data::mouse_data(int x_, int y_, int width, int height, int button_, int kind_, int item_id_, std::string name_,
                       bool flag_, bool ctrl_, bool alt_, bool shift_)
    : name(std::move(name_)), x(x_), y(y_), screen_width(width), screen_height(height), button(button_), kind(kind_),
      item_id(item_id_), flag(flag_), ctrl(ctrl_), alt(alt_), shift(shift_)
{
}

const char* event_type_name(int t)
{
    static const char* const names[] = {
        "Button Pressed Event",     "Mouse Down Event",          "Mouse Up Event",
        "Mouse Move Event",         "Mouse Motion Event",        "Mouse Double Click Event",
        "Shortcut Key Event",       "Rename Event",              "Move Event",
        "Resize Event",             "Drop Event",                "Wave Event",
        "Value Changed Event",      "Selection Changed Event",   "Selection Moved Event",
        nullptr,                    "Delete Selection Event",    "Multiple Selection Event",
        "Close Event",              "Minimize Event",            "Restore Event",
        "Doc Event",                "Show Event",                "Hide Event",
        "Menu Event",               "Focus Lost Event",          "Zoom Event",
        "Enter Text Event",         "Copy Event",                "Paste Event",
        "Message Box Event",        "Value Request Event",       "Connection Event",
        "Auto Value Event",
    };
    constexpr int count = static_cast<int>(sizeof(names) / sizeof(names[0]));
    if (t == 42)
        return "Fold Event";
    if (t < 0 || t >= count || names[t] == nullptr)
        return "Invalid Event Type";
    return names[t];
}

// ---- key modifiers ----

void key_modifiers::write_xml(std::ostream& os, const key_modifiers& k)
{
    os << "<kms>\n"
       << "</cd> " << (k.ctrl ? 1 : 0) << "</ad> " << (k.alt ? 1 : 0) << "</sd> " << (k.shift ? 1 : 0) << "\n"
       << "</kms>\n";
}

void key_modifiers::read_xml(std::istream& is, key_modifiers& k)
{
    const auto start = is.tellg();
    std::string token;
    is >> token;
    if (token != "<kms>") {
        is.clear();
        if (start != std::istream::pos_type(-1))
            is.seekg(start);
        return;
    }
    // Markers may be glued to the value before them ("1</ad>"): split there.
    auto read_flag = [&is](bool& target) {
        is >> std::ws;
        const int c = is.get();
        if (c == '0' || c == '1')
            target = c == '1';
        else if (c != std::char_traits<char>::eof())
            is.unget();
    };
    while (is.good()) {
        is >> std::ws;
        if (is.peek() != '<') {
            is.get();
            continue;
        }
        token.clear();
        int c;
        while ((c = is.get()) != std::char_traits<char>::eof()) {
            token += static_cast<char>(c);
            if (c == '>')
                break;
        }
        if (token == "</kms>")
            break;
        if (token == "</cd>")
            read_flag(k.ctrl);
        else if (token == "</ad>")
            read_flag(k.alt);
        else if (token == "</sd>")
            read_flag(k.shift);
    }
    if (token != "</kms>")
        report_assertion(false, "token == \"</kms>\"", "kesa/system/key_utils", __LINE__);
}

// ---- events ----

void event::write_xml(std::ostream& os, const event& e)
{
    const auto precision = os.precision(16);
    os << "<kglui_event_v2>\n";
    xml_utils::xml_writer w(os);
    w.write("type", e.type)
        .write("id", e.id)
        .write("s_id", e.string_id)
        .write("c_id", e.caller_id)
        .write("cs_id", e.caller_string_id)
        .write("v_type", e.value_type)
        .write("d", e.d_value)
        .write("i", e.i_value)
        .write("b", e.b_value)
        .write("s", e.s_value);
    for (int v : e.l_value)
        w.write("lv", v);
    for (int v : e.l_value_ids)
        w.write("lvid", v);
    w.write("eet", e.external_trigger)
        .write("ct", e.cue_trigger)
        .write("re", e.remote_event)
        .write("nru", e.need_remote_update)
        .write("ad", e.a_data)
        .write("bd", e.b_data)
        .write("cd", e.c_data)
        .write("dd", e.d_data)
        .write("sd", e.s_data)
        .write("et", e.event_type)
        .write("en", e.event_name)
        .write("ms", e.mouse_state);
    os << "<kms>\n";
    key_modifiers::write_xml(os, e.key_modifiers_state);
    os << "\n</kms>\n";
    w.write("ne", e.network_event);
    if (e.undo_event && e.redo_event) {
        os << "<ue>\n";
        write_xml(os, *e.undo_event);
        os << "\n</ue>\n";
        os << "<re>\n";
        write_xml(os, *e.redo_event);
        os << "\n</re>\n";
    }
    os << "</kglui_event_v2>\n";
    os.precision(precision);
}

bool event::read_xml(std::istream& is, event& e)
{
    return read_event(is, e, 0);
}

std::string event::to_xml() const
{
    std::ostringstream os;
    write_xml(os, *this);
    return os.str();
}

} // namespace kesa::kglui
