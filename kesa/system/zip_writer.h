// Writing a list of files into a new ZIP archive (deflate, single disk).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kesa/timing/date_time.h"

namespace kesa::system {

/// One archive entry as the writer builds it.
struct zip_entry {
    std::string name;
    std::string path;
    timing::date_time time{1, 1, 1};
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t uncompressed_size = 0;
    std::uint32_t header_offset = 0;
    std::int32_t method = 8;
};

/// 8, deflate.
std::int32_t default_zip_method();

/// The name a source path is stored under: a drive prefix ("C:\") and leading
/// separators removed, '\' turned into '/', and "." and ".." components left
/// out, so that unpacking never leaves the target folder. Empty when
/// nothing is left.
std::string zip_entry_name(const std::string& path);

/// Packs the files into a new archive at `archive_path` (replaced when it
/// exists), one entry per distinct path in ascending byte order: `method` 8
/// deflates, 0 stores the bytes. A file that cannot be read is left out.
/// Files of 4 GiB or more, archives that would pass 4 GiB and more than
/// 65535 entries do not fit the format's fields: such entries are left out
/// with an error in the log. True when every readable file was written and
/// the archive is complete.
bool write_zip(std::int32_t method, const std::string& archive_path, const std::vector<std::string>& paths);

} // namespace kesa::system
