// ZIP archive writer: local headers with the deflated data, the central
// directory and its end record, all little-endian.
#include "kesa/system/zip_writer.h"

#include <fstream>
#include <iterator>
#include <set>

#include <zlib.h>

#include "kesa/log_stream.h"
#include "kesa/system/compression.h"

namespace kesa::system {

namespace {

constexpr std::uint32_t local_header_signature = 0x04034b50;
constexpr std::uint32_t central_header_signature = 0x02014b50;
constexpr std::uint32_t end_record_signature = 0x06054b50;
constexpr std::uint16_t version_20 = 20;
// DOS time and date of the entries' fixed time (year 1 reads as 1 January 1981).
constexpr std::uint16_t dos_time = 0x0000;
constexpr std::uint16_t dos_date = 0x0221;
constexpr std::uint64_t max_field = 0xFFFFFFFFu; // the ZIP64 marker value itself is not usable
constexpr std::size_t max_entries = 0xFFFF;
constexpr std::size_t local_header_size = 30;
constexpr std::size_t central_header_size = 46;

class le_writer {
public:
    explicit le_writer(std::ostream& os) : os_(os) {}
    le_writer& u16(std::uint32_t v)
    {
        const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
        os_.write(b, 2);
        return *this;
    }
    le_writer& u32(std::uint32_t v)
    {
        u16(v & 0xFFFF);
        return u16(v >> 16);
    }
    le_writer& bytes(const std::string& s)
    {
        os_.write(s.data(), static_cast<std::streamsize>(s.size()));
        return *this;
    }

private:
    std::ostream& os_;
};

// Header fields shared by the local and the central header, from "version
// needed" to the extra field length.
void write_common_fields(le_writer& w, const zip_entry& e)
{
    w.u16(version_20)
        .u16(0)
        .u16(static_cast<std::uint32_t>(e.method))
        .u16(dos_time)
        .u16(dos_date)
        .u32(e.crc)
        .u32(e.compressed_size)
        .u32(e.uncompressed_size)
        .u16(static_cast<std::uint32_t>(e.name.size()))
        .u16(0);
}

std::uint32_t file_crc(std::istream& in)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    char buffer[compression_chunk_size];
    while (in) {
        in.read(buffer, sizeof buffer);
        const auto got = in.gcount();
        if (got > 0)
            crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer), static_cast<uInt>(got));
    }
    return static_cast<std::uint32_t>(crc);
}

enum class add_result { added, skipped, refused };

add_result add_entry(std::ofstream& archive, zip_entry& e)
{
    std::ifstream in(e.path, std::ios::binary | std::ios::ate);
    if (!in)
        return add_result::skipped;
    const std::streamoff header_offset = archive.tellp();
    const std::streamoff file_size = in.tellg();
    if (file_size < 0)
        return add_result::skipped;
    if (static_cast<std::uint64_t>(file_size) >= max_field) {
        log_error("system.zip") << "Cannot add " << e.path << " to the ZIP archive: " << file_size
                                << " bytes do not fit its 32-bit size fields.";
        return add_result::refused;
    }
    in.seekg(0);
    e.crc = file_crc(in);
    in.clear();
    in.seekg(0);

    std::string data;
    if (e.method == 0) {
        data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return add_result::skipped;
    } else if (compress_stream(in, data, -1, nullptr, compression_chunk_size, true) != 0) {
        return add_result::skipped;
    }
    if (data.size() >= max_field ||
        static_cast<std::uint64_t>(header_offset) + local_header_size + e.name.size() + data.size() >= max_field) {
        log_error("system.zip") << "Cannot add " << e.path
                                << " to the ZIP archive: the archive would pass the 4 GiB its offsets can address.";
        return add_result::refused;
    }

    e.header_offset = static_cast<std::uint32_t>(header_offset);
    e.uncompressed_size = static_cast<std::uint32_t>(file_size);
    e.compressed_size = static_cast<std::uint32_t>(data.size());
    le_writer w(archive);
    w.u32(local_header_signature);
    write_common_fields(w, e);
    w.bytes(e.name).bytes(data);
    return add_result::added;
}

} // namespace

std::int32_t default_zip_method()
{
    return 8;
}

std::string zip_entry_name(const std::string& path)
{
    std::string rest = path;
    if (rest.size() >= 3 && rest[1] == ':' && (rest[2] == '\\' || rest[2] == '/'))
        rest.erase(0, 3);
    std::string name;
    std::size_t start = 0;
    while (start <= rest.size()) {
        std::size_t end = rest.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = rest.size();
        const std::string part = rest.substr(start, end - start);
        if (!part.empty() && part != "." && part != "..") {
            if (!name.empty())
                name += '/';
            name += part;
        }
        start = end + 1;
    }
    return name;
}

bool write_zip(std::int32_t method, const std::string& archive_path, const std::vector<std::string>& paths)
{
    if (method != 0 && method != 8) {
        log_error("system.zip") << "Unsupported ZIP compression method " << method << " for " << archive_path;
        return false;
    }
    const std::set<std::string> sources(paths.begin(), paths.end());
    std::ofstream archive(archive_path, std::ios::binary | std::ios::trunc);
    if (!archive)
        return false;

    bool complete = true;
    std::vector<zip_entry> entries;
    for (const std::string& path : sources) {
        zip_entry e;
        e.path = path;
        e.method = method;
        e.name = zip_entry_name(path);
        if (e.name.empty()) {
            log_error("system.zip") << "Cannot add " << path << " to the ZIP archive: it names no file.";
            complete = false;
            continue;
        }
        if (e.name.size() > 0xFFFF) {
            log_error("system.zip") << "Cannot add " << path << " to the ZIP archive: its name is too long.";
            complete = false;
            continue;
        }
        if (entries.size() == max_entries) {
            log_error("system.zip") << "Cannot add " << path << " to the ZIP archive: it holds at most "
                                    << max_entries << " entries.";
            complete = false;
            continue;
        }
        switch (add_entry(archive, e)) {
        case add_result::added:
            entries.push_back(std::move(e));
            break;
        case add_result::refused:
            complete = false;
            break;
        case add_result::skipped:
            break;
        }
        if (!archive)
            return false;
    }

    const std::streamoff directory_offset = archive.tellp();
    le_writer w(archive);
    for (const zip_entry& e : entries) {
        w.u32(central_header_signature).u16(version_20);
        write_common_fields(w, e);
        w.u16(0).u16(0).u16(0).u32(0).u32(e.header_offset).bytes(e.name);
        if (!archive)
            return false;
    }
    const std::streamoff directory_end = archive.tellp();
    if (static_cast<std::uint64_t>(directory_end) >= max_field) {
        log_error("system.zip") << "The ZIP archive " << archive_path
                                << " passes the 4 GiB its central directory can address.";
        return false;
    }
    w.u32(end_record_signature)
        .u16(0)
        .u16(0)
        .u16(static_cast<std::uint32_t>(entries.size()))
        .u16(static_cast<std::uint32_t>(entries.size()))
        .u32(static_cast<std::uint32_t>(directory_end - directory_offset))
        .u32(static_cast<std::uint32_t>(directory_offset))
        .u16(0);
    archive.flush();
    return archive.good() && complete;
}

} // namespace kesa::system
