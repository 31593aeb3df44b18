// The per-item XML of the show's time-line items: each wraps the toolkit's
// own item or container element with the values of its row or clip box.
#include <ostream>

#include "kesa/gl/ui/kglui/show_widgets.h"

namespace kesa::kglui {

std::ostream& layer_widget::write_xml(std::ostream& os) const
{
    os << "<layer_widget>\n";
    os << "<li> " << li << " </li> ";
    os << "<sd> " << sd << " </sd> ";
    os << "<layer_widget_container> ";
    container::write_xml(os);
    os << " </layer_widget_container> ";
    os << "</layer_widget>\n";
    return os;
}

std::ostream& layer_clip_item::write_xml(std::ostream& os) const
{
    os << "<layer_clip_item>\n";
    os << "<sd> " << sd << " </sd> ";
    os << "<va> " << va << " </va> ";
    os << "<it> " << it << " </it> ";
    os << "<ot> " << ot << " </ot> ";
    os << "<ncit> " << ncit << " </ncit> ";
    os << "<lci> ";
    item::write_xml(os);
    os << " </lci> ";
    os << "</layer_clip_item>\n";
    return os;
}

std::ostream& keyframe_editor_widget::write_xml(std::ostream& os) const
{
    os << "<keyframe_editor_widget>\n";
    os << "<keyframe_editor_widget_item> ";
    item::write_xml(os);
    os << " </keyframe_editor_widget_item> ";
    os << "</keyframe_editor_widget>\n";
    return os;
}

} // namespace kesa::kglui
