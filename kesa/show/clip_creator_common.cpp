#include "kesa/show/clip_creator_common.h"

#include "kesa/xml_utils.h"

namespace kesa::show {

void clip_creator_common::write_xml(std::ostream& os) const
{
    xml_utils::xml_writer(os).write("type", type).write("set_screen", set_screen).write("metadata", metadata);
}

} // namespace kesa::show
