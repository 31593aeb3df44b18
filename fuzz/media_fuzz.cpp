// Fuzz target for the parts of the video decoder that read a movie's bytes
// themselves: the MP4/QuickTime box walk with the track probe, the visual
// sample description, and the QuickTime Animation decoder. The first byte
// chooses the target; for the Animation decoder the next three choose the
// frame size and depth, and the frame is fenced by guard bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "kesa/video/mp4_probe.h"
#include "kesa/video/wmf_frame_paths.h"

namespace {

constexpr std::size_t guard = 64;
constexpr std::uint8_t guard_byte = 0xA5;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint8_t* body = data + 4;
    const std::size_t length = size - 4;
    switch (data[0] % 3) {
    case 0: {
        kesa::video::mp4_track_probe_result result;
        const auto source = kesa::video::mp4_memory_source(body, length);
        kesa::video::mp4_track_probe(source, 0x76696465, 0x43464844, result);
        // A walk that never ends is a bug: every step must move forward.
        std::size_t steps = 0;
        kesa::video::walk_mp4_boxes(source, [&](const kesa::video::mp4_box& box) {
            if (++steps > length + 1 || box.content > length)
                std::abort();
            return true;
        });
        break;
    }
    case 1: {
        std::uint32_t w = 0, h = 0;
        kesa::video::parse_mp4_sample_description(body, length, w, h);
        if ((w != 0 && (w < 9 || w > 65536)) || (h != 0 && (h < 9 || h > 65536)))
            std::abort();
        break;
    }
    default: {
        const int width = 1 + data[1] % 64;
        const int height = 1 + data[2] % 64;
        const int bpp = data[3] & 1 ? 32 : 24;
        const std::size_t frame = static_cast<std::size_t>(width) * height * (bpp / 8);
        std::vector<std::uint8_t> memory(frame + 2 * guard, guard_byte);
        kesa::video::decode_animation_sample(memory.data() + guard, width, height, bpp, body, length);
        for (std::size_t i = 0; i < guard; ++i)
            if (memory[i] != guard_byte || memory[memory.size() - 1 - i] != guard_byte)
                std::abort();
        break;
    }
    }
    return 0;
}
