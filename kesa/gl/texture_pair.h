// Producers of video frames keep the frame they hand out in two texture
// handles and drop both at once when their source closes or resets.
#pragma once

#include "kesa/gl/texture.h"

namespace kesa::gl {

/// Gives each valid handle of the pair a fresh, empty record of its own
/// (same target); an invalid handle is left as it is. Consumers holding the
/// old records keep their textures. The caller holds its frame lock.
void release_texture_pair(texture& first, texture& second);

} // namespace kesa::gl
