// A private folder for the files a fuzz target's readers open by path,
// made on first use and removed when the process ends.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace kesa::fuzz {

/// The folder "/tmp/kesa_fuzz_<tag>_XXXXXX" of this process; the first
/// call's tag names it.
inline const std::string& temp_folder(const char* tag)
{
    struct folder {
        explicit folder(const char* tag)
        {
            std::string name = std::string("/tmp/kesa_fuzz_") + tag + "_XXXXXX";
            const char* made = mkdtemp(name.data());
            if (!made)
                _exit(3);
            path = made;
        }
        ~folder()
        {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
        std::string path;
    };
    static const folder dir(tag);
    return dir.path;
}

} // namespace kesa::fuzz
