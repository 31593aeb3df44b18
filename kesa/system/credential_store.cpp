#include "kesa/system/credential_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "kesa/log_stream.h"
#include "kesa/system/registry.h"
#include "kesa/xml_utils.h"

namespace kesa::system {

namespace {

std::string folder_of(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

bool write_all(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

credential_store& credential_store::instance()
{
    static credential_store store;
    return store;
}

std::string credential_store::file()
{
    return folder_of(get_registry_file(hkcu)) + "/credentials.xml";
}

void credential_store::load_if_moved()
{
    const std::string path = file();
    if (path == loaded_file_)
        return;
    loaded_file_ = path;
    secrets_.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    xml_utils::xml_reader r(in);
    r.read_element("credentials", [&] {
        r.on("credential", [&] {
            std::string key;
            std::string secret;
            r.on("key", key).on("secret", secret);
            r.parse();
            if (!key.empty())
                secrets_[key] = secret;
        });
    });
}

std::string credential_store::get(const std::string& key)
{
    std::lock_guard<std::mutex> lock(mutex_);
    load_if_moved();
    auto it = secrets_.find(key);
    return it == secrets_.end() ? std::string() : it->second;
}

bool credential_store::put(const std::string& key, const std::string& secret)
{
    std::lock_guard<std::mutex> lock(mutex_);
    load_if_moved();
    auto it = secrets_.find(key);
    if (secret.empty() ? it == secrets_.end() : (it != secrets_.end() && it->second == secret))
        return true;
    if (secret.empty())
        secrets_.erase(it);
    else
        secrets_[key] = secret;
    return save();
}

bool credential_store::save() const
{
    std::ostringstream text;
    xml_utils::xml_writer w(text);
    w.write("credentials", [&](xml_utils::xml_writer x) {
        for (const auto& [key, secret] : secrets_)
            x.write("credential", [&](xml_utils::xml_writer c) {
                c.write("key", key);
                c.write("secret", secret);
            });
    });
    const std::string folder = folder_of(loaded_file_);
    ::mkdir(folder.c_str(), 0700);
    const std::string temp = loaded_file_ + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        log_error("system") << "credential store: cannot write " << temp << ": " << std::strerror(errno);
        return false;
    }
    bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, text.str()) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok)
        ok = ::rename(temp.c_str(), loaded_file_.c_str()) == 0;
    if (!ok) {
        log_error("system") << "credential store: cannot replace " << loaded_file_ << ": " << std::strerror(errno);
        ::unlink(temp.c_str());
    }
    return ok;
}

} // namespace kesa::system
