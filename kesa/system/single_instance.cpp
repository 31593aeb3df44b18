// Single instance through flock: the lock ends with the process, however it
// ends, so a crashed instance never blocks the next start.
#include "kesa/system/single_instance.h"

#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace kesa::system {

namespace {

std::string lock_file_path(const std::string& name)
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime && *runtime ? runtime : "/tmp";
    // The name is a key, not a path: no separator may take it elsewhere.
    std::string file = name;
    for (char& c : file)
        if (c == '/' || c == '\\')
            c = '_';
    if (file.empty() || file == "." || file == "..")
        file = "_" + file;
    return folder + "/" + file + ".lock";
}

} // namespace

bool single_instance_lock(const char* name)
{
    if (!name)
        return false;
    const std::string path = lock_file_path(name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    // flock belongs to the open file: a second open in this process conflicts
    // with the first, as a second creation of a named mutex reports it exists.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The descriptor stays open, and the lock held, until the process ends.
    return true;
}

} // namespace kesa::system
