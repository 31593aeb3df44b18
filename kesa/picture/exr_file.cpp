// OpenEXR reading through the library's RGBA interface.
#include "kesa/picture/exr_file.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

#include <ImfChromaticitiesAttribute.h>
#include <ImfHeader.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>

#include "kesa/log_stream.h"
#include "kesa/system/directory_operations.h"

namespace kesa {

const char* const chromaticities_tag = "chromaticities";

namespace {

static_assert(sizeof(Imf::Rgba) == 4 * sizeof(kesa::half), "the picture's pixels are read as Imf::Rgba");

// OpenEXR's thread pool is process-wide. It is sized once, by the first read,
// and never resized while other threads may be decoding with it; each read
// passes its own thread count to the file instead.
void size_thread_pool_once(std::int32_t thread_count)
{
    static std::once_flag once;
    std::call_once(once, [thread_count] { Imf::setGlobalThreadCount(std::max(thread_count, 0)); });
}

void report_exception(const std::string& path, const std::string& message)
{
    log_warning() << "Opening the file " << path << " triggered an exception.\n"
                  << "The exception string was : " << (message.empty() ? std::string("'empty'") : message) << "\n"
                  << "The file has likely been damaged in some way. Try removing it.";
}

bool read_exr(const std::string& path, picture_rgba16f& picture, chromaticities& chroma, std::int32_t thread_count)
{
    size_thread_pool_once(thread_count);
    Imf::RgbaInputFile file(path.c_str(), std::max(thread_count, 0));
    const Imath::Box2i window = file.dataWindow();
    const Imf::Header header = file.header();

    if (const auto* attr = header.findTypedAttribute<Imf::ChromaticitiesAttribute>(chromaticities_tag)) {
        const Imf::Chromaticities& c = attr->value();
        chroma = {{c.red.x, c.red.y}, {c.green.x, c.green.y}, {c.blue.x, c.blue.y}, {c.white.x, c.white.y}};
    } else {
        chroma = color_correction::primaries_chromaticities(0);
    }

    const std::int64_t width = static_cast<std::int64_t>(window.max.x) - window.min.x + 1;
    const std::int64_t height = static_cast<std::int64_t>(window.max.y) - window.min.y + 1;
    if (width <= 0 || height <= 0)
        return false;
    if (!picture_rgba16f::size_fits(width, height))
        throw std::length_error("data window of " + std::to_string(width) + " x " + std::to_string(height) +
                                " pixels is too large");
    if (picture.width() != width || picture.height() != height)
        picture.resize(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height));

    // Pixel (min x, min y) of the file lands on element 0. The base pointer
    // is formed in unsigned arithmetic: for a window far from the origin it
    // points outside the buffer, and only the library adds the offsets back.
    const std::uintptr_t offset = (static_cast<std::uintptr_t>(static_cast<std::intptr_t>(window.min.x)) +
                                   static_cast<std::uintptr_t>(static_cast<std::intptr_t>(window.min.y)) *
                                       static_cast<std::uintptr_t>(width)) *
                                  sizeof(Imf::Rgba);
    auto* base = reinterpret_cast<Imf::Rgba*>(reinterpret_cast<std::uintptr_t>(picture.data()) - offset);
    file.setFrameBuffer(base, 1, static_cast<std::size_t>(width));
    file.readPixels(window.min.y, window.max.y);
    return true;
}

} // namespace

bool load_exr(const std::string& path, picture_rgba16f& picture, chromaticities& chroma, std::int32_t thread_count)
{
    if (!system::file_exists(path))
        return false;
    try {
        return read_exr(path, picture, chroma, thread_count);
    } catch (const std::exception& e) {
        const std::string what = e.what() ? e.what() : "";
        report_exception(path, what.empty() ? "Unknown exception" : what);
    } catch (...) {
        report_exception(path, "");
    }
    return false;
}

} // namespace kesa
