// Fuzz target for the .vc4 block video reader: its header rules and the read
// plans of regions and levels. The input's first four bytes give the file's
// length (the rest of it is sparse), the remaining bytes follow the magic:
// the data offset, the 176-byte header and any frame bytes. An opened file
// has a few regions and frames requested and their reads collected.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_temp_folder.h"
#include "kesa/video/vc4_media_file_decoder.h"

namespace {

const std::string& file_path()
{
    static const std::string path = kesa::fuzz::temp_folder("vc4") + "/f.vc4";
    return path;
}

double fraction(std::uint8_t b) { return (static_cast<int>(b) - 16) / 200.0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    std::uint32_t length = 0;
    std::memcpy(&length, data, 4);
    length %= 1u << 26; // at most 64 MiB, sparse
    const std::string& path = file_path();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(kesa::video::vc4_media_file_decoder::magic, 14);
        out.write(reinterpret_cast<const char*>(data + 4), static_cast<std::streamsize>(size - 4));
        if (!out)
            _exit(3);
    }
    if (length > size + 10)
        std::filesystem::resize_file(path, length);

    kesa::video::vc4_media_file_decoder d;
    if (!d.open(path))
        return 0;
    const std::uint8_t* tail = data + size - 4;
    d.set_region(fraction(tail[0]), fraction(tail[1]), fraction(tail[2]), fraction(tail[3]));
    for (const std::int64_t frame : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 40, INT64_MIN}) {
        d.collect_reads();
        d.request_frame(frame);
    }
    d.collect_reads();
    d.set_looping(tail[0] & 1);
    d.set_frame(INT64_MIN, false);
    d.set_position(1e300);
    d.get_position();
    return 0;
}
