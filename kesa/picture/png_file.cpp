// PNG reading and writing through libpng.
//
// libpng reports errors by longjmp back to the last setjmp. Every libpng call
// that may report one is made inside the small functions of the "jump zone"
// below, which own no object with a destructor: a jump then only leaves
// libpng's own C frames and the zone function, never a C++ destructor. The
// C++ side (row pointer arrays, the picture, RAII cleanup) lives in the
// callers.
#include "kesa/picture/png_file.h"

#include <csetjmp>
#include <cstdio>
#include <new>
#include <vector>

#include <png.h>

#include "kesa/log_stream.h"
#include "kesa/system/directory_operations.h"

namespace kesa {

namespace {

struct png_read_state {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int channels = 0;
    png_size_t row_bytes = 0;
};

struct png_write_state {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::FILE* file = nullptr;
};

// ---- jump zone: no C++ objects with destructors below this line ----

bool png_jz_read_header(png_read_state* s, bool rgb_only)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_init_io(s->png, s->file);
    png_set_sig_bytes(s->png, 8);
    png_read_info(s->png, s->info);

    const int bit_depth = png_get_bit_depth(s->png, s->info);
    const int color_type = png_get_color_type(s->png, s->info);
    const bool has_trns = png_get_valid(s->png, s->info, PNG_INFO_tRNS) != 0;
    if (bit_depth == 16)
        png_set_strip_16(s->png);
    // The RGB reader drops alpha from every source, including the alpha that
    // palette expansion makes of a transparency chunk.
    if (rgb_only && ((color_type & PNG_COLOR_MASK_ALPHA) || has_trns))
        png_set_strip_alpha(s->png);
    if (color_type == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(s->png);
    if (bit_depth < 8)
        png_set_expand_gray_1_2_4_to_8(s->png);
    if (!rgb_only && has_trns)
        png_set_tRNS_to_alpha(s->png);
    if (color_type == PNG_COLOR_TYPE_GRAY || color_type == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(s->png);
    double gamma = 0.0;
    if (png_get_gAMA(s->png, s->info, &gamma))
        png_set_gamma(s->png, 2.2, gamma);

    png_read_update_info(s->png, s->info);
    s->width = png_get_image_width(s->png, s->info);
    s->height = png_get_image_height(s->png, s->info);
    s->channels = png_get_channels(s->png, s->info);
    s->row_bytes = png_get_rowbytes(s->png, s->info);
    return true;
}

bool png_jz_read_pixels(png_read_state* s, png_bytep* rows)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_read_image(s->png, rows);
    png_read_end(s->png, nullptr);
    return true;
}

bool png_jz_write(png_write_state* s, png_uint_32 width, png_uint_32 height, int color_type,
                  const png_byte* pixels, png_size_t stride)
{
    if (setjmp(png_jmpbuf(s->png)))
        return false;
    png_init_io(s->png, s->file);
    png_set_IHDR(s->png, s->info, width, height, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(s->png, s->info);
    for (png_uint_32 y = height; y-- > 0;)
        png_write_row(s->png, pixels + y * stride);
    png_write_end(s->png, s->info);
    return true;
}

// ---- end of jump zone ----

/// Owns the libpng read structures and the file of one read.
class png_reader {
public:
    ~png_reader() { close(); }

    void close()
    {
        if (s_.png)
            png_destroy_read_struct(&s_.png, s_.info ? &s_.info : nullptr, nullptr);
        s_.png = nullptr;
        s_.info = nullptr;
        if (s_.file)
            std::fclose(s_.file);
        s_.file = nullptr;
    }

    /// Opens the file, checks the signature and reads the header with the
    /// readers' transformations; logs as the readers do.
    bool open(const std::string& path, bool rgb_only)
    {
        if (path.size() < 3)
            return false;
        s_.file = system::open_c_file(path, "rb");
        if (!s_.file)
            return false;
        png_byte signature[8] = {};
        if (std::fread(signature, 1, 8, s_.file) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
            log_error() << "PNG error: \nnot a valid PNG file : " << path;
            close();
            return false;
        }
        s_.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (!s_.png) {
            close();
            return false;
        }
        s_.info = png_create_info_struct(s_.png);
        if (!s_.info) {
            close();
            return false;
        }
        const int expected_channels = rgb_only ? 3 : 4;
        if (!png_jz_read_header(&s_, rgb_only) || s_.channels < 3 || s_.channels > expected_channels ||
            s_.row_bytes != static_cast<png_size_t>(s_.width) * s_.channels) {
            fail(path);
            return false;
        }
        return true;
    }

    /// Reads the image rows into the given row pointers.
    bool read_pixels(const std::string& path, std::vector<png_bytep>& rows)
    {
        if (!png_jz_read_pixels(&s_, rows.data())) {
            fail(path);
            return false;
        }
        close();
        return true;
    }

    const png_read_state& state() const { return s_; }

private:
    void fail(const std::string& path)
    {
        close();
        log_error() << "PNG CRC error in file : " << path;
    }

    png_read_state s_;
};

/// Sizes `picture` for the image and builds the row pointers of a read:
/// rows `row_bytes` apart, the top image row last when bottom_up.
template <class picture_type>
bool prepare_rows(const std::string& path, const png_read_state& s, picture_type& picture, bool bottom_up,
                  std::vector<png_bytep>& rows)
{
    const std::int64_t width = s.width;
    const std::int64_t height = s.height;
    try {
        if (!picture_type::size_fits(width, height))
            throw std::bad_array_new_length();
        if (picture.width() != width || picture.height() != height || picture.empty())
            picture.resize(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
        rows.resize(static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        log_error() << "PNG ERROR - " << path << " - not enough memory to allocate : "
                    << width * height * picture_type::channels / 1048576 << "MB";
        return false;
    }
    for (std::int64_t i = 0; i < height; ++i) {
        const std::int64_t row = bottom_up ? height - 1 - i : i;
        rows[static_cast<std::size_t>(i)] = picture.data() + row * static_cast<std::int64_t>(s.row_bytes);
    }
    return true;
}

} // namespace

bool read_png_info(const std::string& path, image_info& info)
{
    png_reader reader;
    if (!reader.open(path, false))
        return false;
    const png_read_state& s = reader.state();
    info.width = static_cast<std::int32_t>(s.width);
    info.height = static_cast<std::int32_t>(s.height);
    info.channels = s.channels;
    return true;
}

bool load_png(const std::string& path, picture_rgba8& picture, bool bottom_up)
{
    png_reader reader;
    if (!reader.open(path, false))
        return false;
    const png_read_state s = reader.state();
    std::vector<png_bytep> rows;
    if (!prepare_rows(path, s, picture, bottom_up, rows) || !reader.read_pixels(path, rows))
        return false;

    std::uint8_t* data = picture.data();
    const std::int64_t pixels = static_cast<std::int64_t>(s.width) * s.height;
    if (s.channels == 3) {
        // Rows were packed at 3 bytes a pixel; spread back to front so that no
        // pixel is overwritten before it is read.
        for (std::int64_t p = pixels; p-- > 0;) {
            const std::uint8_t r = data[p * 3], g = data[p * 3 + 1], b = data[p * 3 + 2];
            data[p * 4] = r;
            data[p * 4 + 1] = g;
            data[p * 4 + 2] = b;
            data[p * 4 + 3] = 255;
        }
    } else {
        for (std::int64_t p = 0; p < pixels; ++p)
            if (data[p * 4 + 3] == 0)
                data[p * 4] = data[p * 4 + 1] = data[p * 4 + 2] = 0;
    }
    return true;
}

bool load_png_rgb(const std::string& path, picture_rgb8& picture, bool bottom_up)
{
    png_reader reader;
    if (!reader.open(path, true))
        return false;
    const png_read_state s = reader.state();
    std::vector<png_bytep> rows;
    return prepare_rows(path, s, picture, bottom_up, rows) && reader.read_pixels(path, rows);
}

namespace {

template <class picture_type>
bool save_png_any(const std::string& path, const picture_type& picture, int color_type)
{
    png_write_state s;
    s.file = system::open_c_file(path, "wb");
    if (!s.file)
        return false;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (s.png)
        s.info = png_create_info_struct(s.png);
    bool ok = s.png && s.info &&
              png_jz_write(&s, static_cast<png_uint_32>(picture.width()), static_cast<png_uint_32>(picture.height()),
                           color_type, picture.data(), static_cast<png_size_t>(picture.line_size()));
    if (s.png)
        png_destroy_write_struct(&s.png, s.info ? &s.info : nullptr);
    // Data still buffered in the stream is only known to be on disk once the
    // close succeeded (a full disk shows up here).
    if (std::fclose(s.file) != 0)
        ok = false;
    return ok;
}

} // namespace

bool save_png(const std::string& path, const picture_rgb8& picture)
{
    return save_png_any(path, picture, PNG_COLOR_TYPE_RGB);
}

bool save_png_rgba(const std::string& path, const picture_rgba8& picture)
{
    return save_png_any(path, picture, PNG_COLOR_TYPE_RGB_ALPHA);
}

} // namespace kesa
