// The elements of the standard controls: each wraps the `<item>` element
// (or a container or toggle element) in a wrapper tag of its own inside its
// root tag. Each control's own value tags come with the control; tags a
// reader does not know are skipped one token at a time.
#include <functional>
#include <istream>
#include <ostream>

#include "kesa/gl/ui/kglui/color_curves_editor_widget.h"
#include "kesa/gl/ui/kglui/controls.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"

namespace kesa::kglui {

namespace {

std::string closing(std::string_view open)
{
    return "</" + std::string(open.substr(1));
}

// Reads `<root>` ... `</root>`, handing the wrapper's content to `part`.
void read_control(std::istream& is, std::string_view root, std::string_view wrapper, const std::function<void()>& part,
                  const char* source)
{
    const std::string close_wrapper = closing(wrapper);
    xml::read_element(
        is, root,
        [&](std::string& token) {
            if (token == wrapper) {
                part();
                xml::expect_close(is, token, close_wrapper, source);
            }
        },
        source);
}

// `<root>` NL `<wrapper> ` part ` </wrapper> ` `</root>` NL.
void write_control(std::ostream& os, std::string_view root, std::string_view wrapper, const std::function<void()>& part)
{
    os << root << '\n' << wrapper << ' ';
    part();
    os << ' ' << closing(wrapper) << ' ' << closing(root) << '\n';
}

} // namespace

void xml::write_item_control(std::ostream& os, const item& it, std::string_view root, std::string_view wrapper)
{
    write_control(os, root, wrapper, [&] { it.item::write_xml(os); });
}

void xml::read_item_control(std::istream& is, item& it, std::string_view root, std::string_view wrapper,
                            const char* source)
{
    read_control(is, root, wrapper, [&] { it.item::read_xml(is); }, source);
}

#define KESA_KGLUI_ITEM_CONTROL_XML(cls, root, wrapper, source)                                                         \
    void cls::read_xml(std::istream& is)                                                                               \
    {                                                                                                                  \
        read_control(is, root, wrapper, [&] { item::read_xml(is); }, source);                                        \
    }                                                                                                                  \
    std::ostream& cls::write_xml(std::ostream& os) const                                                              \
    {                                                                                                                  \
        write_control(os, root, wrapper, [&] { item::write_xml(os); });                                                \
        return os;                                                                                                     \
    }

KESA_KGLUI_ITEM_CONTROL_XML(icon, "<icon>", "<icon_item>", "kesa/gl/ui/kglui/icon_impl")
KESA_KGLUI_ITEM_CONTROL_XML(color_curves_editor_widget, "<color_curves_editor_widget>", "<base>",
                            "kesa/gl/ui/kglui/color_curves_editor_widget_impl")

#undef KESA_KGLUI_ITEM_CONTROL_XML

// ---- construction of the controls declared for the reader ----

pan_zoom_slider::pan_zoom_slider(int id, double low, double high, double minimum, double maximum)
    : item("", id), low_(low), high_(high), minimum_(minimum), maximum_(maximum)
{
    wheel_input_ = true;
    set_size(120, 10);
}

color_picker::color_picker(const std::string& name, int id) : item(name, id)
{
    set_rgb(1, 1, 1);
    set_size(140, is_extended_ ? 320 : 200);
}

time_bar_widget::time_bar_widget(int id) : item("", id)
{
    set_size(120, 30);
}

} // namespace kesa::kglui
