// OpenEXR files into half-float RGBA pictures.
#pragma once

#include <cstdint>
#include <string>

#include "kesa/color/colorspaces.h"
#include "kesa/picture.h"

namespace kesa {

/// The word under which chromaticities are stored (EXR attribute, info files).
extern const char* const chromaticities_tag;

/// Reads an EXR file as half-float RGBA; the file's first row (the top of the
/// image) becomes picture row 0. `chroma` gets the file's chromaticities, or
/// the BT.709 / D65 ones when it has none. `thread_count` is the number of
/// decoding threads of this read.
bool load_exr(const std::string& path, picture_rgba16f& picture, chromaticities& chroma, std::int32_t thread_count);

} // namespace kesa
