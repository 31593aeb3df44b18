#include "kesa/video/mp4_probe.h"

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>

#include "kesa/kesa_utils.h"

namespace kesa::video {

namespace {

constexpr std::uint32_t fourcc(const char (&s)[5])
{
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
           (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

std::uint32_t be32(const std::uint8_t* p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

std::uint64_t be64(const std::uint8_t* p) { return (std::uint64_t(be32(p)) << 32) | be32(p + 4); }

bool valid_type_char(std::uint8_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
}

bool is_container(std::uint32_t type)
{
    switch (type) {
    case fourcc("moov"): case fourcc("trak"): case fourcc("mdia"): case fourcc("minf"):
    case fourcc("dinf"): case fourcc("stbl"): case fourcc("gmin"): case fourcc("alis"):
        return true;
    default:
        return false;
    }
}

/// A file opened "rb", closed with its holder.
struct file_closer {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, file_closer>;

mp4_byte_source file_source(std::FILE* f)
{
    mp4_byte_source source;
    if (fseeko(f, 0, SEEK_END) == 0) {
        const off_t end = ftello(f);
        source.size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    }
    source.read = [f](std::uint64_t offset, void* out, std::size_t count) {
        return fseeko(f, static_cast<off_t>(offset), SEEK_SET) == 0 && std::fread(out, 1, count, f) == count;
    };
    return source;
}

/// Reads the whole content of a box, at most `limit` bytes.
std::vector<std::uint8_t> read_content(const mp4_byte_source& source, const mp4_box& box, std::uint64_t limit)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(box.content_size, limit)));
    if (!bytes.empty() && !source.read(box.content, bytes.data(), bytes.size()))
        bytes.clear();
    return bytes;
}

} // namespace

mp4_byte_source mp4_memory_source(const std::uint8_t* data, std::size_t size)
{
    mp4_byte_source source;
    source.size = size;
    source.read = [data, size](std::uint64_t offset, void* out, std::size_t count) {
        if (offset > size || count > size - offset)
            return false;
        std::memcpy(out, data + offset, count);
        return true;
    };
    return source;
}

void walk_mp4_boxes(const mp4_byte_source& source, const std::function<bool(const mp4_box&)>& visit)
{
    const std::uint64_t end = source.size;
    std::uint64_t pos = 0;
    // The end of the last box entered as a container, while no other box
    // came after it: where a walk resumes when that box held no boxes.
    std::uint64_t entered_end = 0;
    bool entered = false;
    while (end >= 8 && pos <= end - 8) {
        std::uint8_t header[16];
        if (!source.read(pos, header, 8))
            return;
        std::uint64_t size = be32(header);
        const std::uint32_t type = be32(header + 4);
        std::uint64_t header_size = 8;
        if (size == 1) {
            if (pos > end - 16 || !source.read(pos + 8, header + 8, 8))
                return;
            size = be64(header + 8);
            header_size = 16;
        }
        if (!std::all_of(header + 4, header + 8, valid_type_char)) {
            // The box entered last held data, not boxes: go past it. A walk
            // that would not move forward (or a bad first header) ends.
            if (!entered || entered_end <= pos)
                return;
            pos = entered_end;
            entered = false;
            continue;
        }
        if (size == 0)
            size = end - pos; // the box runs to the end of the file
        if (size < header_size)
            return; // a box smaller than its own header: nothing after it can be trusted
        const std::uint64_t box_end = size > end - pos ? end : pos + size;
        mp4_box box;
        box.type = type;
        box.start = pos;
        box.content = pos + header_size;
        box.content_size = box_end - box.content;
        box.container = is_container(type);
        if (!visit(box))
            return;
        if (box.container) {
            entered = true;
            entered_end = box_end;
            pos = box.content;
        } else {
            entered = false;
            pos = box_end;
        }
    }
}

std::int32_t parse_mp4_sample_description(const std::uint8_t* data, std::size_t size, std::uint32_t& width,
                                          std::uint32_t& height)
{
    if (size >= 53) {
        const std::uint32_t w = data[48] * 256u + data[49];
        const std::uint32_t h = data[50] * 256u + data[51];
        if (w >= 9 && w <= 65536 && h >= 9 && h <= 65536) {
            width = w;
            height = h;
            std::cout << "Parsed MP4 resolution :  " << w << " x " << h << std::endl;
        }
    }
    if (size < 100)
        return 0;
    const std::int32_t depth = data[99];
    std::cout << "bit depth : " << depth << std::endl;
    return depth;
}

bool parse_mp4_metadata(const std::string& path, std::uint32_t& frame_width, std::uint32_t& frame_height)
{
    file_ptr f(std::fopen(path.c_str(), "rb"));
    if (!KESA_ASSERT(f != nullptr, "wmf_media_source != 0"))
        return false;
    std::cout << "Parsing Mp4-metadata" << std::endl;
    const mp4_byte_source source = file_source(f.get());
    std::int32_t depth = 0;
    std::uint32_t handler = 0;
    walk_mp4_boxes(source, [&](const mp4_box& box) {
        if (box.type == fourcc("trak"))
            handler = 0;
        else if (box.type == fourcc("hdlr")) {
            // The media handler comes first in a track; the data handler
            // after it ('alis', 'url ') does not name the track's kind.
            const auto bytes = read_content(source, box, 12);
            if (bytes.size() == 12 && handler == 0)
                handler = be32(bytes.data() + 8);
        } else if (box.type == fourcc("stsd") && handler == fourcc("vide")) {
            // The description as the platform hands it: from the stsd header on.
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(
                box.content - box.start + box.content_size, 4096)));
            if (source.read(box.start, bytes.data(), bytes.size()))
                depth = parse_mp4_sample_description(bytes.data(), bytes.size(), frame_width, frame_height);
        }
        return depth == 0;
    });
    std::cout << "Parsing Mp4-metadata - done" << std::endl;
    return depth == 32;
}

void mp4_track_probe(const mp4_byte_source& source, std::uint32_t handler_type, std::uint32_t sample_format,
                     mp4_track_probe_result& result)
{
    std::uint32_t track_handler = 0;
    bool wanted = false;
    bool done = false; // the wanted track's boxes were read: a later track ends the walk
    walk_mp4_boxes(source, [&](const mp4_box& box) {
        switch (box.type) {
        case fourcc("trak"):
            if (done)
                return false;
            track_handler = 0;
            wanted = false;
            return true;
        case fourcc("hdlr"): {
            // The first handler of a track is its media handler; a later
            // data handler ('alis', or the 'url ' that FFmpeg writes) is not.
            const auto b = read_content(source, box, 12);
            if (b.size() == 12 && track_handler == 0 && be32(b.data() + 8) != fourcc("alis")) {
                track_handler = be32(b.data() + 8);
                wanted = track_handler == handler_type;
            }
            return true;
        }
        case fourcc("mvhd"):
        case fourcc("mdhd"): {
            const auto b = read_content(source, box, 32);
            if (b.empty())
                return true;
            // Version 1 has 64-bit times before the scale, and a 64-bit duration.
            std::uint32_t scale = 0, duration = 0;
            if (b[0] == 1 && b.size() >= 32) {
                scale = be32(b.data() + 20);
                const std::uint64_t d = be64(b.data() + 24);
                duration = d > 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(d);
            } else if (b[0] != 1 && b.size() >= 20) {
                scale = be32(b.data() + 12);
                duration = be32(b.data() + 16);
            }
            if (box.type == fourcc("mvhd")) {
                result.movie_time_scale = scale;
                result.movie_duration = duration;
            } else {
                result.media_time_scale = scale;
                result.media_duration = duration;
            }
            return true;
        }
        case fourcc("stsd"): {
            if (!wanted)
                return true;
            const auto b = read_content(source, box, 16);
            wanted = b.size() == 16 && be32(b.data() + 12) == sample_format;
            if (wanted) {
                result.found = true;
                result.time_scale = result.media_time_scale;
                result.duration = result.media_duration;
                if (result.time_scale > 0)
                    result.total_seconds = static_cast<float>(result.duration) / result.time_scale;
            }
            return true;
        }
        default:
            break;
        }
        if (!wanted)
            return true;
        // Tables: the entry count is checked against the box before anything is allocated.
        const auto head = read_content(source, box, 12);
        if (head.size() < 8)
            return true;
        const std::uint64_t available = box.content_size;
        auto table = [&](std::uint64_t first, std::uint64_t count, std::uint64_t entry_size)
            -> std::vector<std::uint8_t> {
            if (first > available || count > (available - first) / entry_size)
                return {};
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count * entry_size));
            if (!bytes.empty() && !source.read(box.content + first, bytes.data(), bytes.size()))
                bytes.clear();
            return bytes;
        };
        switch (box.type) {
        case fourcc("stts"): {
            const std::uint64_t count = be32(head.data() + 4);
            const auto entries = table(8, count, 8);
            result.time_scale = result.media_time_scale;
            std::uint64_t before = 0;
            for (std::size_t i = 0; i + 8 <= entries.size(); i += 8) {
                const std::uint32_t n = be32(entries.data() + i);
                const std::uint32_t delta = be32(entries.data() + i + 4);
                if (n > 1) {
                    result.sample_duration = delta;
                    result.duration_before = before;
                }
                before += static_cast<std::uint64_t>(n) * delta;
            }
            done = true;
            return true;
        }
        case fourcc("stsz"): {
            if (head.size() < 12)
                return true;
            const std::uint32_t fixed = be32(head.data() + 4);
            const std::uint64_t count = be32(head.data() + 8);
            if (fixed != 0) {
                if (count <= available) // one size for every sample: bounded by the box all the same
                    result.sample_sizes.assign(static_cast<std::size_t>(count), fixed);
                return true;
            }
            const auto entries = table(12, count, 4);
            result.sample_sizes.clear();
            for (std::size_t i = 0; i + 4 <= entries.size(); i += 4)
                result.sample_sizes.push_back(be32(entries.data() + i));
            return true;
        }
        case fourcc("stco"):
        case fourcc("co64"): {
            const std::uint64_t entry = box.type == fourcc("co64") ? 8 : 4;
            const auto entries = table(8, be32(head.data() + 4), entry);
            result.chunk_offsets.clear();
            for (std::size_t i = 0; i + entry <= entries.size(); i += entry)
                result.chunk_offsets.push_back(entry == 8 ? be64(entries.data() + i) : be32(entries.data() + i));
            return true;
        }
        case fourcc("stsc"): {
            const auto entries = table(8, be32(head.data() + 4), 12);
            result.sample_to_chunk.clear();
            for (std::size_t i = 0; i + 4 <= entries.size(); i += 4)
                result.sample_to_chunk.push_back(be32(entries.data() + i));
            return true;
        }
        default:
            return true;
        }
    });
}

std::unique_ptr<mp4_track_probe_result> mp4_track_probe(const std::string& path, std::uint32_t handler_type,
                                                        std::uint32_t sample_format)
{
    file_ptr f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        std::printf("Could not open %s for input\n", path.c_str());
        std::fflush(stdout);
        return nullptr;
    }
    auto result = std::make_unique<mp4_track_probe_result>();
    mp4_track_probe(file_source(f.get()), handler_type, sample_format, *result);
    return result;
}

} // namespace kesa::video
