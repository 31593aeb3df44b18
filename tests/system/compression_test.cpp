#include <random>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>

#include <gtest/gtest.h>
#include <zlib.h>

#include "kesa/system/compression.h"

namespace ks = kesa::system;

namespace {

std::string random_bytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

// zlib's own inflate, independent of the code under test.
std::string inflate_all(const std::string& data, bool raw)
{
    z_stream strm{};
    EXPECT_EQ(inflateInit2(&strm, raw ? -15 : 15), Z_OK);
    strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    strm.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[4096];
    int status = Z_OK;
    do {
        strm.next_out = reinterpret_cast<Bytef*>(buffer);
        strm.avail_out = sizeof buffer;
        status = inflate(&strm, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - strm.avail_out);
    } while (status == Z_OK);
    EXPECT_EQ(status, Z_STREAM_END) << "the stream is not complete";
    inflateEnd(&strm);
    return out;
}

std::string deflate_text(const std::string& s, bool raw, int level = -1, int chunk = ks::compression_chunk_size,
                         unsigned char* out_chunk = nullptr)
{
    std::istringstream in(s);
    std::string out;
    EXPECT_EQ(ks::compress_stream(in, out, level, out_chunk, chunk, raw), 0);
    return out;
}

std::string base64(const std::string& bytes)
{
    static const char* table = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], table[v & 63]};
    }
    if (i + 1 == bytes.size()) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += {table[v >> 18], table[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += {table[v >> 18], table[(v >> 12) & 63], table[(v >> 6) & 63], '='};
    }
    return out;
}

std::string pack_piece(const std::string& text)
{
    std::string z = deflate_text(text, false, 9);
    for (char& c : z)
        c = static_cast<char>(c ^ ks::packed_text_mask);
    return base64(z);
}

// Hands out some bytes, then fails the way a broken device does.
class failing_buf : public std::streambuf {
public:
    explicit failing_buf(std::string data) : data_(std::move(data)) { setg(data_.data(), data_.data(), data_.data() + data_.size()); }

protected:
    int_type underflow() override { throw std::runtime_error("read error"); }
    pos_type seekoff(off_type, std::ios_base::seekdir, std::ios_base::openmode) override { return pos_type(0); }
    pos_type seekpos(pos_type, std::ios_base::openmode) override { return pos_type(0); }

private:
    std::string data_;
};

} // namespace

TEST(compression, empty_input_gives_the_empty_streams)
{
    const std::string zlib_empty("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    EXPECT_EQ(deflate_text("", false), zlib_empty);
    EXPECT_EQ(deflate_text("", true), std::string("\x03\x00", 2));
    EXPECT_EQ(inflate_all(deflate_text("", true), true), "");
}

TEST(compression, round_trips_in_both_forms)
{
    struct row {
        std::size_t size;
        bool random;
        int level;
    };
    // Around the chunk size (an exact multiple ends with an empty read), and
    // random data whose output is larger than one chunk per input chunk.
    const row rows[] = {{1, false, -1},     {16383, false, 1}, {16384, false, -1}, {16385, true, 0},
                        {32768, true, -1},  {100000, true, 9}, {200000, false, 1}};
    for (const row& r : rows) {
        const std::string input = r.random ? random_bytes(r.size, static_cast<unsigned>(r.size))
                                           : std::string(r.size, 'a') + std::to_string(r.size);
        for (bool raw : {false, true}) {
            SCOPED_TRACE(std::to_string(r.size) + (raw ? " raw" : " zlib"));
            EXPECT_EQ(inflate_all(deflate_text(input, raw, r.level), raw), input);
        }
    }
}

TEST(compression, a_small_caller_chunk_loses_no_output)
{
    const std::string input = random_bytes(5000, 7);
    unsigned char out_chunk[64];
    EXPECT_EQ(inflate_all(deflate_text(input, true, -1, 64, out_chunk), true), input);
    EXPECT_EQ(inflate_all(deflate_text(input, false, -1, 64), false), input);
}

TEST(compression, reads_the_stream_from_its_beginning)
{
    std::istringstream in("hello world");
    in.seekg(6);
    std::string out;
    ASSERT_EQ(ks::compress_stream(in, out, -1), 0);
    EXPECT_EQ(inflate_all(out, false), "hello world");
}

TEST(compression, failures_are_reported_through_the_status)
{
    std::istringstream in("abc");
    std::string out;
    EXPECT_NE(ks::compress_stream(in, out, 12), 0); // no such level
    EXPECT_NE(ks::compress_stream(in, out, -1, nullptr, 0), 0);

    failing_buf buf(std::string(100, 'x'));
    std::istream broken(&buf);
    out.clear();
    EXPECT_NE(ks::compress_stream(broken, out, -1), 0) << "a broken stream must not pass for a complete one";
}

TEST(compression, unpack_text_joins_the_pieces)
{
    const std::string a = pack_piece("void main()\r\n{");
    const std::string b = pack_piece(std::string(300000, 'x')); // more than one 256 KiB slice
    const std::string c = pack_piece("}");
    EXPECT_EQ(ks::unpack_text(a), "void main()\n\n{");
    EXPECT_EQ(ks::unpack_text("*" + a + "**" + b + "*" + c + "*"), "void main()\n\n{" + std::string(300000, 'x') + "}");
    // A piece that does not decode or inflate adds nothing; the next one still counts.
    EXPECT_EQ(ks::unpack_text("not packed*" + c), "}");
    EXPECT_EQ(ks::unpack_text(base64("garbage bytes") + "*" + c), "}");
    EXPECT_EQ(ks::unpack_text(""), "");
}

namespace {

std::string zlib_compress(const std::string& text, int level = 6)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
              static_cast<uLong>(text.size()), level);
    out.resize(size);
    return out;
}

} // namespace

TEST(compression, zlib_inflate_results)
{
    std::mt19937 rng(7);
    std::string text;
    for (int i = 0; i < 200000; ++i)
        text.push_back(static_cast<char>('a' + rng() % 7));
    const std::string packed = zlib_compress(text);

    // A stream asking for a preset dictionary.
    std::string with_dict(256, '\0');
    {
        z_stream s{};
        deflateInit(&s, 6);
        deflateSetDictionary(&s, reinterpret_cast<const Bytef*>("abc"), 3);
        s.next_in = reinterpret_cast<Bytef*>(text.data());
        s.avail_in = 100;
        s.next_out = reinterpret_cast<Bytef*>(with_dict.data());
        s.avail_out = static_cast<uInt>(with_dict.size());
        deflate(&s, Z_FINISH);
        with_dict.resize(s.total_out);
        deflateEnd(&s);
    }
    struct row {
        const char* name;
        std::string input;
        std::size_t limit;
        int result;
        std::size_t at_least; ///< output kept
    };
    const std::vector<row> rows = {
        {"whole stream", packed, 0, 0, text.size()},
        {"truncated", packed.substr(0, packed.size() / 2), 0, kesa::system::inflate_truncated, 1},
        {"empty", std::string(), 0, kesa::system::inflate_truncated, 0},
        {"corrupt", std::string(packed).replace(10, 6, "\xff\xff\xff\xff\xff\xff"), 0, Z_DATA_ERROR, 0},
        {"preset dictionary", with_dict, 0, Z_DATA_ERROR, 0},
        {"over the limit", packed, 100000, kesa::system::inflate_too_large, 0},
        {"exactly the limit", packed, text.size(), 0, text.size()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string out = "prefix";
        EXPECT_EQ(kesa::system::zlib_inflate(r.input, out, 4096, false, r.limit), r.result);
        EXPECT_EQ(out.substr(0, 6), "prefix");
        EXPECT_GE(out.size() - 6, r.at_least);
        EXPECT_LE(out.size() - 6, r.limit == 0 ? text.size() : r.limit);
        if (r.result == 0) {
            EXPECT_EQ(out.substr(6), text);
        }
    }
    // Raw deflate data, as `compress_stream` writes it with `raw`.
    std::istringstream in(text);
    std::string raw;
    ASSERT_EQ(kesa::system::compress_stream(in, raw, 1, nullptr, 16384, true), 0);
    std::string out;
    EXPECT_EQ(kesa::system::zlib_inflate(raw, out, 16384, true), 0);
    EXPECT_EQ(out, text);
}
