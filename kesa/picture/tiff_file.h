// TIFF files into 8-bit RGBA pictures.
#pragma once

#include <string>

#include "kesa/picture.h"

namespace kesa {

/// Reads the first image of a TIFF file as 8-bit RGBA, row 0 at the bottom.
bool load_tiff(const std::string& path, picture_rgba8& picture);

} // namespace kesa
