#include "kesa/video/tga_file.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <new>

#include "kesa/log_stream.h"

namespace kesa::video {

namespace {

struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

bool read_header(std::FILE* f, tga_header& h)
{
    std::uint8_t b[18];
    if (std::fread(b, 1, sizeof b, f) != sizeof b)
        return false;
    auto u16 = [&](int i) { return static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8)); };
    h.id_length = b[0];
    h.colormap_type = b[1];
    h.image_type = b[2];
    h.colormap_first = u16(3);
    h.colormap_length = u16(5);
    h.colormap_entry_bits = b[7];
    h.x_origin = u16(8);
    h.y_origin = u16(10);
    h.width = u16(12);
    h.height = u16(14);
    h.bits_per_pixel = b[16];
    h.descriptor = b[17];
    return true;
}

std::int64_t file_size(std::FILE* f)
{
    const long here = std::ftell(f);
    if (here < 0 || std::fseek(f, 0, SEEK_END) != 0)
        return -1;
    const long end = std::ftell(f);
    std::fseek(f, here, SEEK_SET);
    return end;
}

} // namespace

void convert_tga_pixel(std::uint8_t* d, const std::uint8_t* s, std::int32_t bytes_per_pixel)
{
    switch (bytes_per_pixel) {
    case 4:
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = s[3];
        break;
    case 3:
        d[0] = s[2];
        d[1] = s[1];
        d[2] = s[0];
        d[3] = 255;
        break;
    case 2: {
        const unsigned v = static_cast<unsigned>(s[0] | (s[1] << 8));
        d[0] = static_cast<std::uint8_t>(((v >> 10) & 31) << 3);
        d[1] = static_cast<std::uint8_t>(((v >> 5) & 31) << 3);
        d[2] = static_cast<std::uint8_t>((v & 31) << 3);
        d[3] = (v & 0x8000) ? 128 : 0;
        break;
    }
    default:
        break;
    }
}

bool read_tga_header(const std::string& path, std::int32_t& width, std::int32_t& height,
                     std::int32_t& bytes_per_pixel)
{
    file_ptr f(std::fopen(path.c_str(), "rb"));
    tga_header h;
    if (!f || !read_header(f.get(), h))
        return false;
    width = h.width;
    height = h.height;
    bytes_per_pixel = h.bits_per_pixel / 8;
    return true;
}

bool load_tga(const std::string& path, picture_rgba8& picture)
{
    file_ptr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return false;
    tga_header h;
    if (!read_header(f.get(), h)) {
        log_error() << "TGA Error (uncompressed) : Unexpected end of file at pixel : " << 0;
        return false;
    }
    std::cout << "Opening TGA file : " << path << " - " << h.width << "x" << h.height << " x "
              << static_cast<int>(h.bits_per_pixel) << "bits" << std::endl;

    if (h.image_type != 2 && h.image_type != 10) {
        log_error() << "TGA Error : supports only uncompressed and RLE (type 2 and 10) : "
                    << static_cast<int>(h.image_type);
        return false;
    }
    if (h.bits_per_pixel != 16 && h.bits_per_pixel != 24 && h.bits_per_pixel != 32) {
        log_error() << "TGA Error : supports only 16, 24 and 32 bit : " << static_cast<int>(h.bits_per_pixel);
        return false;
    }
    if (h.colormap_type > 1) {
        log_error() << "TGA Error : supports only colormaps 0 and 1 : " << static_cast<int>(h.colormap_type);
        return false;
    }

    const std::int64_t width = h.width;
    const std::int64_t height = h.height;
    const std::int64_t pixels = width * height;
    const std::int32_t B = h.bits_per_pixel / 8;
    const bool rle = h.image_type == 10;
    const std::int64_t colormap_bytes =
        h.colormap_type == 1 ? static_cast<std::int64_t>(h.colormap_length) * h.colormap_entry_bits / 8 : 0;
    const std::int64_t data_start = 18 + static_cast<std::int64_t>(h.id_length) + colormap_bytes;
    const std::int64_t size = file_size(f.get());
    // The file must at least hold what its header announces (a run packet of
    // 1 + B bytes covers at most 128 pixels) before a picture is made for it.
    const std::int64_t least = rle ? (pixels + 127) / 128 * (1 + B) : pixels * B;
    if (size < 0 || data_start > size || size - data_start < least) {
        const std::int64_t available = size < data_start ? 0 : size - data_start;
        const std::int64_t pixel = rle ? 0 : available / B;
        log_error() << (rle ? "TGA Error (compressed) : Unexpected end of file at pixel : "
                            : "TGA Error (uncompressed) : Unexpected end of file at pixel : ")
                    << pixel;
        return false;
    }
    try {
        if (!picture_rgba8::size_fits(width, height))
            throw std::bad_array_new_length();
        if (picture.width() != width || picture.height() != height || picture.empty())
            picture = picture_rgba8(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
    } catch (const std::bad_alloc&) {
        log_error() << "TGA ERROR - " << path << " - not enough memory to allocate : " << pixels * 4 / 1048576
                    << "MB";
        return false;
    }
    if (std::fseek(f.get(), data_start, SEEK_SET) != 0)
        return false;

    std::uint8_t* out = picture.data();
    std::uint8_t buffer[5];
    if (!rle) {
        for (std::int64_t i = 0; i < pixels; ++i) {
            if (std::fread(buffer, 1, static_cast<std::size_t>(B), f.get()) != static_cast<std::size_t>(B)) {
                log_error() << "TGA Error (uncompressed) : Unexpected end of file at pixel : " << i;
                return false;
            }
            convert_tga_pixel(out + i * 4, buffer, B);
        }
        return true;
    }
    std::int64_t i = 0;
    while (i < pixels) {
        if (std::fread(buffer, 1, static_cast<std::size_t>(B) + 1, f.get()) != static_cast<std::size_t>(B) + 1) {
            log_error() << "TGA Error (compressed) : Unexpected end of file at pixel : " << i;
            return false;
        }
        convert_tga_pixel(out + i * 4, buffer + 1, B);
        ++i;
        // A packet that runs past the last pixel is cut there: the rest of
        // it would land outside the picture.
        const std::int64_t count = std::min<std::int64_t>(buffer[0] & 127, pixels - i);
        if (buffer[0] & 128) {
            for (std::int64_t k = 0; k < count; ++k, ++i)
                std::copy_n(out + (i - 1) * 4, 4, out + i * 4);
            continue;
        }
        for (std::int64_t k = 0; k < count; ++k, ++i) {
            if (std::fread(buffer, 1, static_cast<std::size_t>(B), f.get()) != static_cast<std::size_t>(B)) {
                log_error() << "TGA Error (compressed) : Unexpected end of file at pixel : " << i;
                return false;
            }
            convert_tga_pixel(out + i * 4, buffer, B);
        }
    }
    return true;
}

} // namespace kesa::video
