// The mouse event record's element "<mouse_data>".
#include <istream>
#include <ostream>

#include "kesa/gl/ui/kglui/event.h"
#include "kesa/show/element_reader.h"

namespace kesa::kglui {

namespace {
constexpr const char* source = "kesa/gl/ui/kglui/event";

template <class T>
void write_field(std::ostream& os, const char* tag, const T& v)
{
    os << '<' << tag << ">\n" << v << " </" << tag << ">\n";
}
} // namespace

std::ostream& operator<<(std::ostream& os, const mouse_data& m)
{
    os << "<mouse_data>\n";
    write_field(os, "mouse_x", m.x);
    write_field(os, "mouse_y", m.y);
    write_field(os, "mouse_width", m.screen_width);
    write_field(os, "mouse_height", m.screen_height);
    write_field(os, "mouse_button", m.button);
    write_field(os, "mouse_state", m.kind);
    write_field(os, "mouse_item_id", m.item_id);
    os << "<mouse_string_id>\n" << m.name << "\n</mouse_string_id>\n";
    write_field(os, "mouse_ctrl_down", m.ctrl ? 1 : 0);
    write_field(os, "mouse_alt_down", m.alt ? 1 : 0);
    write_field(os, "mouse_shift_down", m.shift ? 1 : 0);
    os << "<mouse_viewport>\n";
    for (int v : m.viewport)
        os << v << ' ';
    os << "\n</mouse_viewport>\n";
    os << "</mouse_data>\n";
    return os;
}

std::istream& operator>>(std::istream& is, mouse_data& m)
{
    show::xml::element_reader r(is, source);
    if (!r.open("<mouse_data>"))
        return is;
    while (r.next() && !r.is("</mouse_data>")) {
        if (r.is("<mouse_x>")) {
            r.value(m.x, "</mouse_x>");
        } else if (r.is("<mouse_y>")) {
            r.value(m.y, "</mouse_y>");
        } else if (r.is("<mouse_width>")) {
            r.value(m.screen_width, "</mouse_width>");
        } else if (r.is("<mouse_height>")) {
            r.value(m.screen_height, "</mouse_height>");
        } else if (r.is("<mouse_button>")) {
            r.value(m.button, "</mouse_button>");
        } else if (r.is("<mouse_state>")) {
            r.value(m.kind, "</mouse_state>");
        } else if (r.is("<mouse_item_id>")) {
            r.value(m.item_id, "</mouse_item_id>");
        } else if (r.is("<mouse_string_id>")) {
            r.line_text(m.name, "</mouse_string_id>");
        } else if (r.is("<mouse_ctrl_down>")) {
            r.flag(m.ctrl, "</mouse_ctrl_down>");
        } else if (r.is("<mouse_alt_down>")) {
            r.flag(m.alt, "</mouse_alt_down>");
        } else if (r.is("<mouse_shift_down>")) {
            r.flag(m.shift, "</mouse_shift_down>");
        } else if (r.is("<mouse_viewport>")) {
            std::array<int, 4> v = m.viewport;
            bool ok = true;
            for (int& c : v)
                ok = ok && r.extract(c);
            if (ok)
                m.viewport = v;
            r.expect("</mouse_viewport>");
        }
    }
    r.check("</mouse_data>");
    return is;
}

} // namespace kesa::kglui
