#include "kesa/sg/curve_primitive.h"

namespace kesa::sg {

// Drawing belongs to the scene renderer; the element "curve_primitive" to
// the scene persistence.

} // namespace kesa::sg
