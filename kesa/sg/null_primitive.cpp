#include "kesa/sg/null_primitive.h"

namespace kesa::sg {

// The element "null_primitive" is read and written by the scene persistence.
void null_primitive::read_xml(std::istream&) {}
void null_primitive::save(std::ostream&, bool) {}

} // namespace kesa::sg
