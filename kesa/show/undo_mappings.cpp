#include "kesa/show/undo_mappings.h"

#include <sstream>

#include "kesa/mapping/mapping_manager.h"
#include "kesa/xml_utils.h"

namespace kesa::show {

namespace {

// The manager's element carries its texts raw ("</cid> 12" paths, names
// with "<" or "&"), which a node tree would take for tags: the payload
// keeps the whole element as one escaped value of a "mapping_manager" node.
constexpr const char* element_tag = "mapping_manager";

std::string escaped(const std::string& text)
{
    std::ostringstream os;
    xml_utils::xml_writer w(os);
    xml_utils::write_escaped(w, text);
    return os.str();
}

std::string unescaped(std::string_view text)
{
    std::istringstream is{std::string(text)};
    std::string out;
    xml_utils::read_text(is, out);
    return out;
}

} // namespace

void apply_mappings_section(const xml_stream& payload)
{
    const xml_stream::ptr section = payload.find_child("mappings");
    if (!section || section->children().empty())
        return;
    const xml_stream::ptr first = section->children().front();
    // A node made from the element's own lines is read as its text.
    std::istringstream element(first->tag() == element_tag && first->children().empty() ? unescaped(first->value())
                                                                                         : first->to_string());
    mapping::mapping_manager::instance().read_xml(element);
}

void apply_mappings_section(const std::string& payload_text)
{
    if (const xml_stream::ptr payload = xml_stream::parse_text(payload_text))
        apply_mappings_section(*payload);
}

void refresh_undo_mappings(xml_stream& action)
{
    const xml_stream::ptr section = action.find_child("mappings");
    if (!section)
        return;
    std::ostringstream element;
    mapping::mapping_manager::instance().write_xml(element);
    section->remove_children();
    section->add_child(xml_stream::make_shared(element_tag, escaped(element.str())));
}

void refresh_undo_mappings(std::string& action_text)
{
    const xml_stream::ptr action = xml_stream::parse_text(action_text);
    if (!action || !action->find_child("mappings"))
        return;
    refresh_undo_mappings(*action);
    action_text = action->to_string();
}

} // namespace kesa::show
