#include "kesa/sg/curve_primitive.h"

namespace kesa::sg {

// Drawing belongs to the scene renderer; the element "curve_primitive" to
// the scene persistence.
void curve_primitive::render() {}
void curve_primitive::read_xml(std::istream&) {}
void curve_primitive::save(std::ostream&, bool) {}

} // namespace kesa::sg
