// The text form of the selection record that UI events and editing actions
// carry, so that a replayed, undone or remote event acts on what was selected.
#include <ostream>
#include <sstream>

#include "kesa/show/element_reader.h"
#include "kesa/show/show_data.h"
#include "kesa/xml_value_element.h"

namespace kesa::show {

void selection_state::write_xml(std::ostream& os) const
{
    using xml_utils::write_value_element;
    write_value_element(os, "seq_id", sequence_id);
    write_value_element(os, "sub_seq_id", sub_sequence_id);
    write_value_element(os, "lc_id", clip_id);
    write_value_element(os, "region_id", region_id);
    write_value_element(os, "layer_id", layer_id);
    xml_utils::detail::write_open(os, "comp_time");
    time.write_xml(os);
    xml_utils::detail::write_close(os, "comp_time");
    for (std::int32_t id : clip_ids)
        write_value_element(os, "sel_lcs", id);
    write_value_element(os, "is_comp_ed_enabled", own_time ? 1 : 0);
    write_value_element(os, "next_generate_sub_sequence_id", next_generate_sub_sequence_id);
    write_value_element(os, "next_generate_layer_id", next_generate_layer_id);
    write_value_element(os, "next_generate_container_id", next_generate_container_id);
}

void selection_state::read_xml(std::istream& is)
{
    show_data* const bound = data;
    *this = selection_state();
    data = bound;
    xml::element_reader r(is, "kesa/show/selection_state");
    while (r.next()) {
        if (r.is("<seq_id>"))
            r.value(sequence_id, "</seq_id>");
        else if (r.is("<sub_seq_id>"))
            r.value(sub_sequence_id, "</sub_seq_id>");
        else if (r.is("<lc_id>"))
            r.value(clip_id, "</lc_id>");
        else if (r.is("<region_id>"))
            r.value(region_id, "</region_id>");
        else if (r.is("<layer_id>"))
            r.value(layer_id, "</layer_id>");
        else if (r.is("<comp_time>")) {
            timing::time::read_xml(r.stream(), time);
            r.expect("</comp_time>");
        } else if (r.is("<sel_lcs>")) {
            std::int32_t id = -1;
            if (r.extract(id))
                clip_ids.push_back(id);
            r.expect("</sel_lcs>");
        } else if (r.is("<is_comp_ed_enabled>"))
            r.flag(own_time, "</is_comp_ed_enabled>");
        else if (r.is("<next_generate_sub_sequence_id>"))
            r.value(next_generate_sub_sequence_id, "</next_generate_sub_sequence_id>");
        else if (r.is("<next_generate_layer_id>"))
            r.value(next_generate_layer_id, "</next_generate_layer_id>");
        else if (r.is("<next_generate_container_id>"))
            r.value(next_generate_container_id, "</next_generate_container_id>");
    }
}

selection_state selection_state::from_text(show_data& data, bool follow_composition, const std::string& text)
{
    selection_state state = take(data, follow_composition);
    std::istringstream is(text);
    state.read_xml(is);
    return state;
}

std::string selection_state::current_text(show_data& data)
{
    std::ostringstream os;
    take(data, false).write_xml(os);
    return os.str();
}

} // namespace kesa::show
