#include "kesa/gl/texture_pair.h"

namespace kesa::gl {

void release_texture_pair(texture& first, texture& second)
{
    for (texture* handle : {&first, &second})
        if (handle->is_valid())
            handle->reset();
}

} // namespace kesa::gl
