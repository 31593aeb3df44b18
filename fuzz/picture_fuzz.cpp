// Fuzz target for the picture readers. The first byte picks the reader, the
// rest is the file (or the memory stream) it is given. The entry point has
// the common fuzzing signature, so the same file builds with our own driver
// (fuzz_driver.cpp) or with a coverage-guided engine.
#include <cstddef>
#include <cstdint>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "kesa/color/colorspaces.h"
#include "kesa/picture/exr_file.h"
#include "kesa/picture/jpeg_file.h"
#include "kesa/picture/png_file.h"
#include "kesa/picture/tiff_file.h"
#include "kesa/video/tga_file.h"

namespace {

/// An in-memory file that the readers open by path.
class memory_file {
public:
    memory_file() : fd_(memfd_create("fuzz_picture", 0)), path_("/proc/self/fd/" + std::to_string(fd_)) {}

    const std::string& set(const std::uint8_t* data, std::size_t size)
    {
        if (ftruncate(fd_, 0) != 0 || pwrite(fd_, data, size, 0) != static_cast<ssize_t>(size))
            _exit(3);
        return path_;
    }

private:
    int fd_;
    std::string path_;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    static memory_file file;
    // Selector 7 is the TGA reader; the others keep the mapping of their seeds.
    const int reader = data[0] == 7 ? 7 : data[0] % 7;
    const std::string& path = file.set(data + 1, size - 1);
    switch (reader) {
    case 0: {
        kesa::picture_rgba8 p;
        kesa::load_png(path, p, true);
        break;
    }
    case 1: {
        kesa::picture_rgb8 p;
        kesa::load_png_rgb(path, p, false);
        break;
    }
    case 2: {
        kesa::picture_rgb8 p;
        kesa::load_jpeg(path, p);
        break;
    }
    case 3: {
        kesa::picture_grey8 stream;
        stream.set_aligned(data + 1, static_cast<std::int64_t>(size - 1), static_cast<std::int32_t>(size - 1), 1, 1);
        kesa::picture_grey8 p;
        kesa::decode_jpeg(stream, p);
        break;
    }
    case 4: {
        kesa::picture_rgba8 p;
        kesa::load_tiff(path, p);
        break;
    }
    case 5: {
        kesa::picture_rgba16f p;
        kesa::chromaticities chroma;
        kesa::load_exr(path, p, chroma, 2);
        break;
    }
    case 6: {
        kesa::image_info info;
        kesa::read_png_info(path, info);
        break;
    }
    case 7: {
        kesa::picture_rgba8 p;
        kesa::video::load_tga(path, p);
        break;
    }
    }
    return 0;
}
