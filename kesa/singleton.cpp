#include "kesa/singleton.h"

namespace kesa::detail {

std::recursive_mutex& singleton_creation_mutex()
{
    // Never destroyed: singletons may be created or destroyed during exit.
    static auto* m = new std::recursive_mutex();
    return *m;
}

} // namespace kesa::detail
