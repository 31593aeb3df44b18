// The `<list>` and `<list_item>` elements. A list writes its rows as row
// elements among its container's children, so that reading it back gives
// the rows again (flat: levels are not part of the row element).
#include <istream>
#include <ostream>

#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"

namespace kesa::kglui {

namespace {
constexpr const char* row_source = "kesa/gl/ui/kglui/list_item_impl";
constexpr const char* list_source = "kesa/gl/ui/kglui/list_impl";

template <class Value, class Read>
void value_tag(std::istream& is, std::string& token, const char* close, Value& target, Read read)
{
    read(is, target);
    xml::expect_close(is, token, close, list_source);
}
} // namespace

void list_item::read_xml(std::istream& is)
{
    xml::read_element(
        is, "<list_item>",
        [&](std::string& token) {
            if (token == "<list_item_toggle>") {
                toggle::read_xml(is);
                xml::expect_close(is, token, "</list_item_toggle>", row_source);
            } else if (token == "<custom_id>") {
                xml::read_int(is, custom_id_);
                xml::expect_close(is, token, "</custom_id>", row_source);
            }
        },
        row_source);
}

std::ostream& list_item::write_xml(std::ostream& os) const
{
    os << "<list_item>\n<list_item_toggle>\n";
    toggle::write_xml(os);
    os << "\n</list_item_toggle>\n<custom_id>\n" << custom_id_ << "\n</custom_id>\n</list_item>\n";
    return os;
}

void list::read_xml(std::istream& is)
{
    if (xml::peek_token(is) != "<list>")
        return;
    multi_selection_.clear();
    const auto read_int = [](std::istream& in, int& v) { xml::read_int(in, v); };
    const auto read_bool = [](std::istream& in, bool& v) { xml::read_bool(in, v); };
    xml::read_element(
        is, "<list>",
        [&](std::string& token) {
            int n = 0;
            bool b = false;
            if (token == "<list_container>") {
                read_container_xml(is);
                xml::expect_close(is, token, "</list_container>", list_source);
            } else if (token == "<msi>") {
                value_tag(is, token, "</msi>", n, read_int);
                add_to_selection(n);
            } else if (token == "<selected>") {
                value_tag(is, token, "</selected>", n, read_int);
                set_selected_index(n);
            } else if (token == "<selection_mode>") {
                value_tag(is, token, "</selection_mode>", n, read_int);
                set_selection_mode(n);
            } else if (token == "<editable>") {
                value_tag(is, token, "</editable>", b, read_bool);
                set_editable(b);
            } else if (token == "<items_draggable>") {
                value_tag(is, token, "</items_draggable>", items_draggable_, read_bool);
            } else if (token == "<allow_internal_drops>") {
                value_tag(is, token, "</allow_internal_drops>", allow_internal_drops_, read_bool);
            } else if (token == "<auto_size_mode>") {
                value_tag(is, token, "</auto_size_mode>", b, read_bool);
                auto_size_mode_ = b;
                if (!b)
                    set_row_size(items_size_.x, items_size_.y);
            } else if (token == "<items_size>") {
                point size = items_size_;
                xml::read_pair(is, size.x, size.y, 0, 1 << 16);
                xml::expect_close(is, token, "</items_size>", list_source);
                // An auto-sized list keeps sizing its rows itself: the size
                // read is what its widest row gave when it was written.
                if (auto_size_mode_)
                    items_size_ = size;
                else
                    set_row_size(size.x, size.y);
            }
        },
        list_source);
}

std::ostream& list::write_xml(std::ostream& os) const
{
    os << "<list>\n<list_container> ";
    write_container_xml(os);
    os << " </list_container> <selected> " << selected_ << " </selected> <selection_mode> " << selection_mode_
       << " </selection_mode> <editable> " << editable_ << " </editable> <items_draggable> " << items_draggable_
       << " </items_draggable> <allow_internal_drops> " << allow_internal_drops_
       << " </allow_internal_drops> <auto_size_mode> " << auto_size_mode_ << " </auto_size_mode> <items_size> "
       << items_size_.x << ' ' << items_size_.y << " </items_size> ";
    for (int i : multi_selection_)
        os << "<msi> " << i << "</msi> ";
    os << "</list>\n";
    return os;
}

} // namespace kesa::kglui
