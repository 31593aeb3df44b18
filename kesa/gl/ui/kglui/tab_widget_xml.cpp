// The tab widget's element: its container part, whose items are its pages,
// and the index of the current page.
#include <istream>
#include <ostream>

#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"

namespace kesa::kglui {

namespace {
constexpr const char* tab_source = "kesa/gl/ui/kglui/tab_widget_impl";
}

std::ostream& tab_widget::write_xml(std::ostream& os) const
{
    // The container part lists the pages, not the header the layout builds.
    os << "<tab_widget>\n<container_widget> ";
    write_container_xml(os);
    os << " </container_widget> <current_tab_id> " << current_tab_id_ << " </current_tab_id> </tab_widget>\n";
    return os;
}

void tab_widget::read_xml(std::istream& is)
{
    const auto start = is.tellg();
    if (xml::next_token(is) != "<tab_widget>") {
        is.clear();
        is.seekg(start);
        return;
    }
    clear_children(true);
    for (std::string token = xml::next_token(is); is && token != "</tab_widget>"; token = xml::next_token(is)) {
        if (token == "<container_widget>") {
            read_container_xml(is);
            xml::expect_close(is, token, "</container_widget>", tab_source);
        } else if (token == "<current_tab_id>") {
            int index = -1;
            xml::read_int(is, index);
            xml::expect_close(is, token, "</current_tab_id>", tab_source);
            set_current_tab(index);
        }
    }
    xml::check_close(is ? "</tab_widget>" : "", "</tab_widget>", tab_source);
}

} // namespace kesa::kglui
