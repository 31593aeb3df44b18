// The elements of the standard controls: each wraps the `<item>` element
// (or a container or toggle element) in a wrapper tag of its own inside its
// root tag. Each control's own value tags come with the control; tags a
// reader does not know are skipped one token at a time.
#include <functional>
#include <istream>
#include <ostream>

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
KESA_KGLUI_ITEM_CONTROL_XML(combo, "<combo>", "<combo_item>", "kesa/gl/ui/kglui/combo_impl")

#undef KESA_KGLUI_ITEM_CONTROL_XML

void tab_widget::read_xml(std::istream& is)
{
    read_control(
        is, "<tab_widget>", "<container_widget>",
        [&] {
            pages_.clear();
            read_container_xml(is);
            // The pages come back as the container's children.
            for (item* child : children_)
                if (auto* page = dynamic_cast<widget*>(child)) {
                    page->set_tab_owner(this);
                    pages_.push_back(page);
                }
        },
        "kesa/gl/ui/kglui/tab_widget_impl");
}

std::ostream& tab_widget::write_xml(std::ostream& os) const
{
    write_control(os, "<tab_widget>", "<container_widget>", [&] { write_container_xml(os); });
    return os;
}

bool tab_widget::toggle_page_docking(int id)
{
    for (widget* page : pages_) {
        if (page->get_id() != id)
            continue;
        remove_child(page, false);
        page->set_tab_owner(nullptr);
        page->set_title_bar_visible(true);
        floating_pages_.push_back(page->ref());
        if (kglui_interface::has_instance())
            kglui_interface::instance().add_widget(page);
        page->set_visible(true);
        return true;
    }
    for (auto it = floating_pages_.begin(); it != floating_pages_.end(); ++it) {
        item* page = it->get();
        if (!page || page->get_id() != id)
            continue;
        floating_pages_.erase(it);
        if (kglui_interface::has_instance())
            kglui_interface::instance().remove_widget(static_cast<container*>(page), false);
        add_tab(static_cast<widget*>(page));
        return true;
    }
    return false;
}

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
