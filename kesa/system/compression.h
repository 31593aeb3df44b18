// zlib behind two calls: deflating a stream into bytes (zlib or raw form) and
// unpacking the packed program texts.
#pragma once

#include <iosfwd>
#include <string>

namespace kesa::system {

/// Working chunk size every caller uses.
inline constexpr int compression_chunk_size = 16384;

/// Deflates everything readable from `input`, read from its beginning, and
/// appends the bytes to `output`: a zlib stream (RFC 1950), or with `raw` a
/// bare deflate stream (RFC 1951, 32 KiB window, smallest memory level).
/// `level` is -1 for zlib's default or 0 to 9. `out_chunk`, when given, is
/// the caller's output buffer of `chunk_size` bytes. Returns 0 on success,
/// otherwise a zlib status (Z_ERRNO when the input stream broke); the output
/// is then not to be used.
int compress_stream(std::istream& input, std::string& output, int level, unsigned char* out_chunk = nullptr,
                    int chunk_size = compression_chunk_size, bool raw = false);

/// Result of `zlib_inflate` when the input ends before the end of the zlib
/// stream (zlib's Z_BUF_ERROR).
inline constexpr int inflate_truncated = -5;
/// Result of `zlib_inflate` when the output would pass `max_output`.
inline constexpr int inflate_too_large = -100;

/// Inflates `input`, a zlib stream (RFC 1950) or with `raw` a bare deflate
/// stream, appending to `output` in pieces of `chunk_size` bytes, until the
/// end of the stream: 0 then. Stops with zlib's code on a data or memory
/// error (-3, -4; a stream asking for a preset dictionary gives -3), with
/// `inflate_truncated` when the input ends first, and with
/// `inflate_too_large` (logged) once `output` would grow past `max_output`
/// bytes (0: no bound). The output keeps what was inflated so far.
int zlib_inflate(const std::string& input, std::string& output, int chunk_size = compression_chunk_size,
                 bool raw = false, std::size_t max_output = 0);

/// Plain text from a packed text: pieces separated by '*', each a base64
/// text of a masked zlib stream. A piece that does not decode or inflate
/// adds what it gave before it stopped. Every carriage return of the result
/// becomes a line feed.
std::string unpack_text(const std::string& packed);

/// The byte every packed piece is combined with by exclusive or.
inline constexpr unsigned char packed_text_mask = 0xA5;

} // namespace kesa::system
