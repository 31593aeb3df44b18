// The picture types in common use are compiled once here.
#include "kesa/picture.h"

namespace kesa {

template class picture<std::uint8_t, 1>;
template class picture<std::uint8_t, 3>;
template class picture<std::uint8_t, 4>;
template class picture<half, 4>;
template class picture<float, 1>;
template class picture<float, 3>;
template class picture<float, 4>;

} // namespace kesa
