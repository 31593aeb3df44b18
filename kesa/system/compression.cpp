// Deflating streams and unpacking packed texts with zlib.
#include "kesa/system/compression.h"

#include <algorithm>
#include <istream>
#include <memory>
#include <vector>

#include <zlib.h>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/string_utils.h"

namespace kesa::system {

namespace {

constexpr std::size_t unpack_slice = 262144;

int base64_value(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Decodes up to the padding or the first character that is not base64
// (white space is passed over); what was decoded before a bad character is kept.
std::vector<unsigned char> decode_base64(const std::string& text)
{
    std::vector<unsigned char> bytes;
    bytes.reserve(text.size() / 4 * 3);
    std::uint32_t bits = 0;
    int bit_count = 0;
    for (char c : text) {
        if (c == ' ' || c == '\n' || c == '\r' || c == '\t')
            continue;
        const int value = base64_value(c);
        if (value < 0)
            break;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        bit_count += 6;
        if (bit_count >= 8) {
            bit_count -= 8;
            bytes.push_back(static_cast<unsigned char>(bits >> bit_count));
        }
    }
    return bytes;
}

void inflate_piece(std::vector<unsigned char>& bytes, std::string& result)
{
    z_stream strm{};
    if (inflateInit(&strm) != Z_OK)
        return;
    std::unique_ptr<unsigned char[]> out(new unsigned char[unpack_slice]);
    int status = Z_OK;
    for (std::size_t pos = 0; pos < bytes.size() && status == Z_OK; pos += unpack_slice) {
        const std::size_t slice = std::min(unpack_slice, bytes.size() - pos);
        strm.next_in = bytes.data() + pos;
        strm.avail_in = static_cast<uInt>(slice);
        do {
            strm.next_out = out.get();
            strm.avail_out = static_cast<uInt>(unpack_slice);
            status = inflate(&strm, Z_NO_FLUSH);
            result.append(reinterpret_cast<const char*>(out.get()), unpack_slice - strm.avail_out);
        } while (strm.avail_out == 0 && status == Z_OK);
    }
    inflateEnd(&strm);
}

} // namespace

int compress_stream(std::istream& input, std::string& output, int level, unsigned char* out_chunk, int chunk_size,
                    bool raw)
{
    if (chunk_size <= 0)
        return Z_STREAM_ERROR;
    const auto chunk = static_cast<std::size_t>(chunk_size);
    std::unique_ptr<char[]> in(new char[chunk]);
    std::unique_ptr<unsigned char[]> own_out;
    if (!out_chunk) {
        own_out.reset(new unsigned char[chunk]);
        out_chunk = own_out.get();
    }

    input.clear();
    input.seekg(0);

    z_stream strm{};
    int status = raw ? deflateInit2(&strm, level, Z_DEFLATED, -15, 1, Z_DEFAULT_STRATEGY) : deflateInit(&strm, level);
    if (status != Z_OK)
        return status;

    bool input_broke = false;
    for (;;) {
        input.read(in.get(), chunk_size);
        const auto got = static_cast<std::size_t>(input.gcount());
        if (input.bad())
            input_broke = true;
        const int flush = got < chunk ? Z_FINISH : Z_NO_FLUSH;
        strm.next_in = reinterpret_cast<unsigned char*>(in.get());
        strm.avail_in = static_cast<uInt>(got);
        do {
            strm.next_out = out_chunk;
            strm.avail_out = static_cast<uInt>(chunk);
            status = deflate(&strm, flush);
            output.append(reinterpret_cast<const char*>(out_chunk), chunk - strm.avail_out);
        } while (strm.avail_out == 0 && status != Z_STREAM_ERROR);
        if (flush == Z_FINISH || status == Z_STREAM_ERROR)
            break;
    }

    const int end_status = deflateEnd(&strm);
    if (status == Z_STREAM_ERROR)
        return status;
    // A stream that broke mid-way must not pass its truncated bytes off as the whole.
    if (input_broke)
        return Z_ERRNO;
    return end_status;
}

std::string unpack_text(const std::string& packed)
{
    std::string result;
    for (const std::string& piece : string_utils::split(packed, '*')) {
        std::vector<unsigned char> bytes = decode_base64(piece);
        for (unsigned char& b : bytes)
            b ^= packed_text_mask;
        inflate_piece(bytes, result);
    }
    for (char& c : result) {
        if (c == '\r')
            c = '\n';
    }
    return result;
}

int zlib_inflate(const std::string& input, std::string& output, int chunk_size, bool raw, std::size_t max_output)
{
    if (chunk_size <= 0)
        chunk_size = compression_chunk_size;
    z_stream strm{};
    if ((raw ? inflateInit2(&strm, -MAX_WBITS) : inflateInit(&strm)) != Z_OK)
        return Z_MEM_ERROR;
    std::vector<unsigned char> out(static_cast<std::size_t>(chunk_size));
    const std::size_t start_size = output.size();
    std::size_t offset = 0;
    int ret = Z_OK;
    do {
        const std::size_t piece = std::min(static_cast<std::size_t>(chunk_size), input.size() - offset);
        strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data() + offset));
        strm.avail_in = static_cast<uInt>(piece);
        offset += piece;
        do {
            strm.next_out = out.data();
            strm.avail_out = static_cast<uInt>(out.size());
            ret = inflate(&strm, Z_NO_FLUSH);
            KESA_ASSERT(ret != Z_STREAM_ERROR, "ret != (-2)");
            if (ret == Z_NEED_DICT)
                ret = Z_DATA_ERROR;
            if (ret == Z_DATA_ERROR || ret == Z_MEM_ERROR || ret == Z_STREAM_ERROR) {
                inflateEnd(&strm);
                return ret;
            }
            const std::size_t produced = out.size() - strm.avail_out;
            if (max_output != 0 && output.size() - start_size + produced > max_output) {
                inflateEnd(&strm);
                log_error() << "zlib_inflate - the inflated data passes the limit of " << max_output
                            << " bytes; inflation stopped";
                return inflate_too_large;
            }
            output.append(reinterpret_cast<const char*>(out.data()), produced);
        } while (strm.avail_out == 0 && ret != Z_STREAM_END);
    } while (ret != Z_STREAM_END && offset < input.size());
    inflateEnd(&strm);
    return ret == Z_STREAM_END ? 0 : inflate_truncated;
}

} // namespace kesa::system
