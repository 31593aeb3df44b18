// JPEG reading, memory decoding and memory encoding through libjpeg.
//
// libjpeg reports errors through an error-exit callback that must not
// return; ours jumps back with longjmp. As in the PNG code, every libjpeg call
// that may report an error is made inside the small functions of the "jump
// zone", which own no object with a destructor, so a jump never skips a C++
// destructor. Buffers and pictures are owned by the callers.
#include "kesa/picture/jpeg_file.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/system/directory_operations.h"

namespace kesa {

namespace {

struct jpeg_error_context {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void jpeg_jump_on_error(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<jpeg_error_context*>(cinfo->err)->jump, 1);
}

void jpeg_say_nothing(j_common_ptr) {}

struct jpeg_read_state {
    jpeg_decompress_struct cinfo;
    jpeg_error_context error;
    jpeg_source_mgr memory_source;
};

struct jpeg_memory_destination {
    jpeg_destination_mgr pub;
    JOCTET* area;
    std::size_t size;
    std::size_t length;
};

struct jpeg_write_state {
    jpeg_compress_struct cinfo;
    jpeg_error_context error;
    jpeg_memory_destination destination;
};

// Memory source: the whole stream is in the buffer; asking for more data
// suspends, so a truncated stream ends the decode instead of looping.
void memory_source_nothing(j_decompress_ptr) {}
boolean memory_source_fill(j_decompress_ptr)
{
    return FALSE;
}
void memory_source_skip(j_decompress_ptr cinfo, long num_bytes)
{
    jpeg_source_mgr* src = cinfo->src;
    if (num_bytes <= 0)
        return;
    if (static_cast<std::size_t>(num_bytes) > src->bytes_in_buffer) {
        src->next_input_byte += src->bytes_in_buffer;
        src->bytes_in_buffer = 0;
    } else {
        src->next_input_byte += num_bytes;
        src->bytes_in_buffer -= static_cast<std::size_t>(num_bytes);
    }
}

// Memory destination that grows when the stream outgrows its area, so a
// stream is never cut.
void memory_destination_init(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<jpeg_memory_destination*>(cinfo->dest);
    dest->pub.next_output_byte = dest->area;
    dest->pub.free_in_buffer = dest->size;
}
boolean memory_destination_grow(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<jpeg_memory_destination*>(cinfo->dest);
    const std::size_t new_size = std::max<std::size_t>(dest->size * 2, 65536);
    auto* grown = static_cast<JOCTET*>(std::realloc(dest->area, new_size));
    if (!grown) {
        cinfo->err->msg_code = JERR_OUT_OF_MEMORY;
        (*cinfo->err->error_exit)(reinterpret_cast<j_common_ptr>(cinfo));
        return FALSE;
    }
    dest->area = grown;
    dest->pub.next_output_byte = grown + dest->size;
    dest->pub.free_in_buffer = new_size - dest->size;
    dest->size = new_size;
    return TRUE;
}
void memory_destination_term(j_compress_ptr cinfo)
{
    auto* dest = reinterpret_cast<jpeg_memory_destination*>(cinfo->dest);
    dest->length = dest->size - dest->pub.free_in_buffer;
}

// ---- jump zone: no C++ objects with destructors below this line ----

bool jpeg_jz_read_header(jpeg_read_state* s, std::FILE* file, const JOCTET* bytes, std::size_t length, bool grey)
{
    if (setjmp(s->error.jump))
        return false;
    jpeg_create_decompress(&s->cinfo);
    if (file) {
        jpeg_stdio_src(&s->cinfo, file);
    } else {
        s->memory_source.next_input_byte = bytes;
        s->memory_source.bytes_in_buffer = length;
        s->memory_source.init_source = memory_source_nothing;
        s->memory_source.fill_input_buffer = memory_source_fill;
        s->memory_source.skip_input_data = memory_source_skip;
        s->memory_source.resync_to_restart = jpeg_resync_to_restart;
        s->memory_source.term_source = memory_source_nothing;
        s->cinfo.src = &s->memory_source;
    }
    if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK)
        return false;
    if (grey)
        s->cinfo.out_color_space = JCS_GRAYSCALE;
    return true;
}

bool jpeg_jz_start(jpeg_read_state* s)
{
    if (setjmp(s->error.jump))
        return false;
    return jpeg_start_decompress(&s->cinfo) == TRUE;
}

/// Reads every scanline, up to 10 at a time, into rows `row_bytes` apart.
bool jpeg_jz_read_rows(jpeg_read_state* s, JSAMPLE* buffer, std::size_t row_bytes)
{
    if (setjmp(s->error.jump))
        return false;
    JSAMPROW rows[10];
    while (s->cinfo.output_scanline < s->cinfo.output_height) {
        const JDIMENSION first = s->cinfo.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(10, s->cinfo.output_height - first);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = buffer + (static_cast<std::size_t>(first) + i) * row_bytes;
        if (jpeg_read_scanlines(&s->cinfo, rows, count) == 0)
            break; // a memory stream ran out of data
    }
    jpeg_finish_decompress(&s->cinfo);
    return true;
}

bool jpeg_jz_encode(jpeg_write_state* s, JDIMENSION width, JDIMENSION height, int quality, JSAMPROW* rows)
{
    if (setjmp(s->error.jump))
        return false;
    jpeg_create_compress(&s->cinfo);
    s->destination.pub.init_destination = memory_destination_init;
    s->destination.pub.empty_output_buffer = memory_destination_grow;
    s->destination.pub.term_destination = memory_destination_term;
    s->cinfo.dest = &s->destination.pub;
    s->cinfo.image_width = width;
    s->cinfo.image_height = height;
    s->cinfo.input_components = 3;
    s->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s->cinfo);
    jpeg_set_quality(&s->cinfo, quality, TRUE);
    jpeg_start_compress(&s->cinfo, TRUE);
    while (s->cinfo.next_scanline < s->cinfo.image_height)
        jpeg_write_scanlines(&s->cinfo, rows + s->cinfo.next_scanline, s->cinfo.image_height - s->cinfo.next_scanline);
    jpeg_finish_compress(&s->cinfo);
    return true;
}

// ---- end of jump zone ----

/// Owns a decompressor (and its file) for the length of one decode.
class jpeg_reader {
public:
    explicit jpeg_reader(bool silent)
    {
        std::memset(&s_, 0, sizeof(s_));
        s_.cinfo.err = jpeg_std_error(&s_.error.pub);
        s_.error.pub.error_exit = jpeg_jump_on_error;
        if (silent)
            s_.error.pub.output_message = jpeg_say_nothing;
    }
    ~jpeg_reader()
    {
        jpeg_destroy_decompress(&s_.cinfo);
        if (file_)
            std::fclose(file_);
    }
    jpeg_reader(const jpeg_reader&) = delete;
    jpeg_reader& operator=(const jpeg_reader&) = delete;

    std::FILE*& file() { return file_; }
    jpeg_read_state& state() { return s_; }
    jpeg_decompress_struct& cinfo() { return s_.cinfo; }

private:
    jpeg_read_state s_;
    std::FILE* file_ = nullptr;
};

void log_out_of_memory(const std::string& path, std::int64_t bytes)
{
    log_error() << "JPG ERROR - " << path << " - not enough memory to allocate : " << bytes / 1048576 << "MB";
}

/// Photoshop-style CMYK (Adobe marker) stores inverted inks; plain CMYK does not.
void cmyk_to_rgb(const std::uint8_t* cmyk, std::uint8_t* rgb, std::int64_t pixels, bool inverted)
{
    for (std::int64_t p = 0; p < pixels; ++p, cmyk += 4, rgb += 3) {
        const int k = inverted ? cmyk[3] : 255 - cmyk[3];
        for (int c = 0; c < 3; ++c) {
            const int ink = inverted ? cmyk[c] : 255 - cmyk[c];
            rgb[c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
        }
    }
}

} // namespace

bool load_jpeg(const std::string& path, picture_rgb8& picture)
{
    jpeg_reader reader(false);
    reader.file() = system::open_c_file(path, "rb");
    if (!reader.file())
        return false;
    jpeg_read_state& s = reader.state();
    if (!jpeg_jz_read_header(&s, reader.file(), nullptr, 0, false))
        return false;
    // A crafted header may claim up to 65500 x 65500 pixels: refuse what a
    // picture cannot hold before the decoder allocates anything for it.
    const std::int64_t claimed_width = reader.cinfo().image_width;
    const std::int64_t claimed_height = reader.cinfo().image_height;
    const std::int64_t claimed_components = std::max(reader.cinfo().num_components, 3);
    if (!picture_rgba8::size_fits(claimed_width, claimed_height)) {
        log_out_of_memory(path, claimed_width * claimed_height * claimed_components);
        return false;
    }
    if (!jpeg_jz_start(&s))
        return false;

    const std::int64_t width = reader.cinfo().output_width;
    const std::int64_t height = reader.cinfo().output_height;
    const int components = reader.cinfo().output_components;
    std::cout << "loading jpeg: " << path << " " << width << "x" << height << "x" << components << std::endl;

    const bool cmyk = components == 4 && reader.cinfo().out_color_space == JCS_CMYK;
    if (components != 1 && components != 3 && !cmyk) {
        log_error() << "JPG ERROR - " << path << " - unsupported number of colour components : " << components;
        return false;
    }

    kesa::picture_rgb8 result;
    std::unique_ptr<std::uint8_t[]> buffer;
    try {
        result.resize(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));
        if (components != 3)
            buffer.reset(new std::uint8_t[static_cast<std::size_t>(width * height * components)]);
    } catch (const std::bad_alloc&) {
        log_out_of_memory(path, width * height * components);
        return false;
    }
    std::uint8_t* target = components == 3 ? result.data() : buffer.get();
    if (!jpeg_jz_read_rows(&s, target, static_cast<std::size_t>(width * components)))
        return false;

    if (components == 1) {
        std::cout << "GRAY JPG" << std::endl;
        std::uint8_t* out = result.data();
        for (std::int64_t p = 0; p < width * height; ++p)
            out[p * 3] = out[p * 3 + 1] = out[p * 3 + 2] = buffer[p];
    } else if (cmyk) {
        cmyk_to_rgb(buffer.get(), result.data(), width * height, reader.cinfo().saw_Adobe_marker);
    }
    result.flip_vertically();
    picture = std::move(result);
    return true;
}

bool decode_jpeg(const picture_grey8& compressed, picture_grey8& picture)
{
    monitoring::profile_scope profile("JPEG memory decode");
    jpeg_reader reader(true);
    jpeg_read_state& s = reader.state();
    if (!compressed.data() ||
        !jpeg_jz_read_header(&s, nullptr, compressed.data(), static_cast<std::size_t>(compressed.data_size()), true))
        return false;
    if (!picture_grey8::size_fits(reader.cinfo().image_width, reader.cinfo().image_height) || !jpeg_jz_start(&s))
        return false;
    // The output is asked as grey: anything else would not fit one byte a pixel.
    if (reader.cinfo().output_components != 1)
        return false;
    try {
        picture.resize(static_cast<std::int32_t>(reader.cinfo().output_width),
                       static_cast<std::int32_t>(reader.cinfo().output_height));
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!picture.data())
        return false;
    return jpeg_jz_read_rows(&s, picture.data(), static_cast<std::size_t>(picture.line_size()));
}

std::int32_t encode_jpeg(picture_rgb8& container, const picture_rgb8& picture, std::int32_t quality)
{
    jpeg_write_state s;
    std::memset(&s, 0, sizeof(s));
    s.cinfo.err = jpeg_std_error(&s.error.pub);
    s.error.pub.error_exit = jpeg_jump_on_error;
    // The area starts as large as the uncompressed picture and grows if a
    // stream ever needs more.
    s.destination.size = std::max<std::size_t>(static_cast<std::size_t>(picture.data_size()), 1024);
    s.destination.area = static_cast<JOCTET*>(std::malloc(s.destination.size));
    struct area_owner {
        jpeg_write_state& s;
        ~area_owner()
        {
            jpeg_destroy_compress(&s.cinfo);
            std::free(s.destination.area);
        }
    } owner{s};
    if (!s.destination.area)
        return -1;

    std::vector<JSAMPROW> rows;
    try {
        rows.resize(static_cast<std::size_t>(picture.height()));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    for (std::int32_t y = 0; y < picture.height(); ++y)
        rows[static_cast<std::size_t>(y)] = const_cast<JSAMPROW>(picture.data() + static_cast<std::int64_t>(y) * picture.line_size());
    if (!jpeg_jz_encode(&s, static_cast<JDIMENSION>(picture.width()), static_cast<JDIMENSION>(picture.height()), quality,
                        rows.data()))
        return -1;

    const std::size_t length = s.destination.length;
    if (length > static_cast<std::size_t>(picture_rgb8::max_elements))
        return -1;
    const auto n = static_cast<std::int32_t>(length);
    try {
        picture_rgb8 out(1024, n / 3072 + 1);
        std::memcpy(out.data(), s.destination.area, length);
        std::memset(out.data() + length, 0, static_cast<std::size_t>(out.data_size()) - length);
        container = std::move(out);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return n;
}

} // namespace kesa
