// TIFF reading through libtiff's RGBA image reader.
#include "kesa/picture/tiff_file.h"

#include <bit>
#include <cstdint>
#include <new>

#include <tiffio.h>

#include "kesa/log_stream.h"

namespace kesa {

bool load_tiff(const std::string& path, picture_rgba8& picture)
{
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0) {
        TIFFClose(tif);
        return false;
    }
    try {
        if (!picture_rgba8::size_fits(width, height))
            throw std::bad_array_new_length();
        picture.resize(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    } catch (const std::bad_alloc&) {
        log_error() << "TIFF ERROR - " << path << " - not enough memory to allocate : "
                    << static_cast<std::int64_t>(width) * height * 4 / 1048576 << "MB";
        TIFFClose(tif);
        return false;
    }
    // The raster is one 32-bit word a pixel, red in the low byte, bottom row
    // first: on a little-endian machine that is the picture's own layout.
    auto* raster = reinterpret_cast<std::uint32_t*>(picture.data());
    const int ok = TIFFReadRGBAImage(tif, width, height, raster, 0);
    TIFFClose(tif);
    if constexpr (std::endian::native == std::endian::big) {
        for (std::int64_t p = 0; p < static_cast<std::int64_t>(width) * height; ++p)
            raster[p] = __builtin_bswap32(raster[p]);
    }
    return ok != 0;
}

} // namespace kesa
