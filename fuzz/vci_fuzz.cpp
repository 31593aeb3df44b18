// Fuzz target for the own containers' readers. The first byte picks one:
// 0 the .vci info reader (either layout), 1 the H.264 frame table, 2 the
// .aci header through the player's open, 3 a whole .vci opened by the
// reader, the rest of the input split between its info and data file and
// a few frames read. The entry point has the common fuzzing signature, so
// the file builds with our own driver or a coverage-guided engine.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "fuzz/fuzz_temp_folder.h"
#include "kesa/audio/aci_media_file_decoder.h"
#include "kesa/config_singleton.h"
#include "kesa/system/file_stream.h"
#include "kesa/video/h264_frame_record.h"
#include "kesa/video/vci_info.h"
#include "kesa/video/vci_media_file_decoder.h"

namespace {

/// A private folder for the files the readers open by path, removed at exit.
const std::string& folder() { return kesa::fuzz::temp_folder("vci"); }

void write_file(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out)
        _exit(3);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t kind = data[0] % 5;
    ++data;
    --size;
    const std::string text(reinterpret_cast<const char*>(data), size);
    switch (kind) {
    case 0: {
        std::istringstream in(text);
        kesa::video::vci_info info;
        info.read(in);
        if (info.is_valid()) {
            std::ostringstream out;
            info.write(out);
        }
        break;
    }
    case 1: {
        std::istringstream in(text);
        kesa::video::vci_h264_info h264;
        h264.read(in, size);
        break;
    }
    case 2: {
        // The header's text, then a data file of the remaining bytes.
        const std::size_t split = text.find('\0');
        const std::string stem = folder() + "/a";
        write_file(stem + ".aci", data, split == std::string::npos ? size : split);
        const std::size_t rest = split == std::string::npos ? 0 : split + 1;
        write_file(stem + ".acd", data + rest, size - rest);
        kesa::audio::aci_media_file_decoder d;
        if (d.open_file(stem, false)) {
            std::shared_ptr<kesa::audio::audio_buffer> overview;
            bool is_float = false;
            d.read_audio_overview(stem, static_cast<std::int32_t>(size % 500), overview, is_float);
        }
        break;
    }
    case 4: {
        const std::string path = folder() + "/h.vcd";
        write_file(path, data, size);
        kesa::system::ifile_stream in;
        in.open(path, kesa::system::open_mode_in | kesa::system::open_mode_binary, 0);
        static kesa::video::h264_record_decoder decoder;
        std::string error;
        if (!decoder.is_open() && !decoder.open(error))
            _exit(4);
        std::vector<std::uint8_t> nv12;
        for (bool alpha : {false, true}) {
            kesa::video::h264_frame_record record;
            if (!kesa::video::read_h264_frame_record(in, 0, alpha, record).empty())
                continue;
            // The decode surface follows the record, kept small.
            const std::int32_t cw = 16 * std::clamp(record.pic_width_in_mbs, 1, 8);
            const std::int32_t ch = 16 * std::clamp(record.frame_height_in_mbs, 1, 8);
            decoder.decode(record, cw, ch, (size & 1) != 0, nv12);
        }
        break;
    }
    default: {
        const std::size_t split = text.find('\0');
        const std::string path = folder() + "/v.vci";
        write_file(path, data, split == std::string::npos ? size : split);
        const std::size_t rest = split == std::string::npos ? 0 : split + 1;
        write_file(kesa::video::vcd_file_path(path, 0), data + rest, size - rest);
        kesa::config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, false);
        kesa::video::vci_media_file_decoder d;
        if (d.open_read_file(path, false, false)) {
            std::vector<std::uint8_t> frame;
            d.set_region(0.0, 0.2, 1.0, 0.7);
            for (std::int64_t f : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1} << 40})
                d.get_frame_data(f, frame);
            d.wrap_frame(INT64_MIN, true);
        }
        break;
    }
    }
    return 0;
}
