// The file-backed registry. Every call reads its hive file afresh, as every
// registry call opens its key afresh; writes replace the file atomically
// (temporary file, then rename) under a lock file, so that concurrent
// writers, in this process or others, never lose each other's values and a
// crash never leaves half a file.
#include "kesa/system/registry.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/string_utils.h"
#include "kesa/system/path.h"
#include "kesa/xml_utils.h"

namespace kesa::system {

namespace {

struct value_entry {
    std::string name;
    std::uint32_t type = reg_sz;
    std::string data; // the bytes as stored: text with its terminating zero
};

struct key_entry {
    std::string path; // as first created, parts joined by '\'
    std::vector<value_entry> values;
};

struct hive {
    std::vector<key_entry> keys;
};

// "a\\b/c\" -> "a\b\c": one '\' between parts, none at the ends.
std::string normalise_key(const std::string& key)
{
    std::string out;
    for (const std::string& part : string_utils::split(string_utils::replace_all(key, "/", "\\"), '\\')) {
        if (!out.empty())
            out += '\\';
        out += part;
    }
    return out;
}

bool same_key(const std::string& a, const std::string& b)
{
    return string_utils::to_lower(a) == string_utils::to_lower(b);
}

key_entry* find_key(hive& h, const std::string& key)
{
    for (key_entry& k : h.keys)
        if (same_key(k.path, key))
            return &k;
    return nullptr;
}

// A key exists when it was created, or as the parent of one that was; the
// hive's root always exists.
bool key_exists(hive& h, const std::string& key)
{
    if (key.empty() || find_key(h, key))
        return true;
    const std::string prefix = string_utils::to_lower(key) + '\\';
    for (const key_entry& k : h.keys)
        if (string_utils::to_lower(k.path).rfind(prefix, 0) == 0)
            return true;
    return false;
}

std::string dword_bytes(std::uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value), static_cast<char>(value >> 8), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 24)};
    return std::string(bytes, 4);
}

// The first four bytes of `data`, which must hold them, little-endian.
std::uint32_t dword_value(const std::string& data)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(data[static_cast<std::size_t>(i)]);
    return value;
}

bool is_text_type(std::uint32_t type)
{
    return type == reg_sz || type == reg_expand_sz || type == reg_multi_sz;
}

std::string to_hex(const std::string& bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool from_hex(const std::string& text, std::string& bytes)
{
    auto nibble = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    if (text.size() % 2)
        return false;
    bytes.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

// A text that reads back exactly as written: no zero inside and no CR.
bool is_plain_text(const std::string& data)
{
    if (data.empty() || data.back() != '\0')
        return false;
    const std::string text = data.substr(0, data.size() - 1);
    return text.find('\0') == std::string::npos && text.find('\r') == std::string::npos;
}

void write_hive(std::ostream& os, const hive& h)
{
    xml_utils::xml_writer w(os);
    w.write("registry", [&h](xml_utils::xml_writer r) {
        for (const key_entry& k : h.keys) {
            r.write("key", [&k](xml_utils::xml_writer kw) {
                kw.write("path", k.path);
                for (const value_entry& v : k.values) {
                    kw.write("value", [&v](xml_utils::xml_writer vw) {
                        vw.write("name", v.name).write("type", v.type);
                        if (is_text_type(v.type) && is_plain_text(v.data))
                            vw.write("text", std::string_view(v.data).substr(0, v.data.size() - 1));
                        else if (v.type == reg_dword && v.data.size() == 4)
                            vw.write("number", dword_value(v.data));
                        else
                            vw.write("data", to_hex(v.data));
                    });
                }
            });
        }
    });
}

bool parse_hive(std::istream& is, hive& h)
{
    xml_utils::xml_reader r(is);
    bool values_ok = true;
    r.on("registry", [&] {
        r.on("key", [&] {
            h.keys.emplace_back();
            r.on("path", [&] {
                xml_utils::read_text(r.stream(), h.keys.back().path);
                h.keys.back().path = normalise_key(h.keys.back().path);
            });
            r.on("value", [&] {
                h.keys.back().values.emplace_back();
                auto current = [&h]() -> value_entry& { return h.keys.back().values.back(); };
                r.on("name", [&r, current] { xml_utils::read_text(r.stream(), current().name); });
                r.on("type", [&r, current] {
                    std::int32_t type = 0;
                    if (xml_utils::read_number(r.stream(), type))
                        current().type = static_cast<std::uint32_t>(type);
                });
                r.on("text", [&r, current] {
                    xml_utils::read_text(r.stream(), current().data);
                    current().data += '\0';
                });
                r.on("number", [&r, current, &values_ok] {
                    std::string text;
                    xml_utils::read_text(r.stream(), text);
                    char* end = nullptr;
                    const unsigned long n = std::strtoul(text.c_str(), &end, 10);
                    values_ok = values_ok && end != text.c_str() && n <= 0xFFFFFFFFul;
                    current().data = dword_bytes(static_cast<std::uint32_t>(n));
                });
                r.on("data", [&r, current, &values_ok] {
                    std::string text;
                    xml_utils::read_text(r.stream(), text);
                    values_ok = from_hex(text, current().data) && values_ok;
                });
            });
        });
    });
    return r.parse() && values_ok;
}

std::string hive_folder_or_file(registry_root root, bool file)
{
    const std::string dir = get_environment_variable("KESA_REGISTRY_DIR");
    if (!dir.empty())
        return file ? join_path(dir, root == hklm ? "local_machine.xml" : "current_user.xml", "") : dir;
    std::string folder;
    if (root == hklm) {
        folder = "/etc/ostrel";
    } else {
        std::string config = get_environment_variable("XDG_CONFIG_HOME");
        if (config.empty())
            config = join_path(get_environment_variable("HOME"), ".config", "");
        folder = join_path(config, "ostrel", "");
    }
    return file ? join_path(folder, "registry.xml", "") : folder;
}

enum class load_result { ok, missing, unreadable };

load_result load_hive(const std::string& file, hive& h)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return errno == ENOENT ? load_result::missing : load_result::unreadable;
    std::stringstream text;
    text << in.rdbuf();
    // A hive is written whole: one that stops before its last line was cut.
    std::string all = text.str();
    while (!all.empty() && std::isspace(static_cast<unsigned char>(all.back())))
        all.pop_back();
    if (all.empty())
        return load_result::ok; // an empty file holds no keys yet
    std::istringstream whole(all);
    if (!all.ends_with("</registry>") || !parse_hive(whole, h)) {
        KESA_LOG_THROTTLED(1000, log_level_error, "system.registry",
                           "The registry file '" << file << "' cannot be read; its values are ignored and it is left unchanged.");
        h.keys.clear();
        return load_result::unreadable;
    }
    return load_result::ok;
}

// Read-modify-write of one hive under the process lock and the hive's lock
// file. `change` returns false to leave the hive as it is; the result is
// false when the hive cannot be opened for writing (reported to nobody, as a
// key that cannot be opened), or when `change` refused. `status` becomes
// non-zero when the replacement file could not be written or put in place.
template <class F>
bool update_hive(registry_root root, F&& change, long& status)
{
    static std::mutex process_lock;
    std::lock_guard<std::mutex> guard(process_lock);
    status = 0;

    const std::string folder = hive_folder_or_file(root, false);
    const std::string file = hive_folder_or_file(root, true);
    // A first write creates the hive's folder.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return false;
    const int lock_fd = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd < 0)
        return false;
    ::flock(lock_fd, LOCK_EX);
    struct closer {
        int fd;
        ~closer() { ::close(fd); } // also releases the flock
    } close_lock{lock_fd};

    hive h;
    if (load_hive(file, h) == load_result::unreadable)
        return false; // never replace what could not be read
    if (!change(h))
        return false;

    const std::string temp = file + ".tmp" + std::to_string(::getpid());
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    write_hive(out, h);
    out.flush();
    const bool written = static_cast<bool>(out);
    out.close();
    if (!written || out.fail() || ::rename(temp.c_str(), file.c_str()) != 0) {
        std::remove(temp.c_str());
        status = 1;
        return false;
    }
    return true;
}

bool read_value(const std::string& key, const std::string& name, registry_root root, value_entry& found)
{
    hive h;
    if (load_hive(hive_folder_or_file(root, true), h) != load_result::ok)
        return false;
    key_entry* k = find_key(h, normalise_key(key));
    if (!k)
        return false;
    for (const value_entry& v : k->values) {
        if (v.name == name) {
            found = v;
            return true;
        }
    }
    return false;
}

bool write_value(const std::string& key, const std::string& name, std::uint32_t type, const std::string& data,
                 registry_root root)
{
    const std::string path = normalise_key(key);
    long status = 0;
    const bool ok = update_hive(root, [&](hive& h) {
        if (!key_exists(h, path))
            return false;
        key_entry* k = find_key(h, path);
        if (!k) {
            h.keys.push_back({path, {}});
            k = &h.keys.back();
        }
        for (value_entry& v : k->values) {
            if (v.name == name) {
                v.type = type;
                v.data = data;
                return true;
            }
        }
        k->values.push_back({name, type, data});
        return true;
    }, status);
    KESA_ASSERT(status == 0L);
    return ok;
}

} // namespace

std::string get_registry_file(registry_root root)
{
    return hive_folder_or_file(root, true);
}

bool create_registry_key(const std::string& key, registry_root root)
{
    if (root == hkcu_else_hklm) {
        KESA_ASSERT(false, "create_registry_key() doesn't support hcku_else_hklm");
        return false;
    }
    const std::string path = normalise_key(key);
    long status = 0;
    bool existed = false;
    const bool ok = update_hive(root, [&](hive& h) {
        if (key_exists(h, path)) {
            existed = true;
            return false;
        }
        h.keys.push_back({path, {}});
        return true;
    }, status);
    return ok || existed;
}

bool get_registry_value(const std::string& key, const std::string& name, std::string& value, registry_root root)
{
    if (root == hkcu_else_hklm)
        return get_registry_value(key, name, value, hkcu) || get_registry_value(key, name, value, hklm);
    value_entry v;
    if (!read_value(key, name, root, v))
        return false;
    std::size_t size = v.data.size();
    if (is_text_type(v.type) && size > 0)
        --size;
    value.assign(v.data, 0, size);
    return true;
}

bool get_registry_value(const std::string& key, const std::string& name, std::int32_t& value, registry_root root)
{
    if (root == hkcu_else_hklm)
        return get_registry_value(key, name, value, hkcu) || get_registry_value(key, name, value, hklm);
    std::string data;
    if (!get_registry_value(key, name, data, root) || data.size() < 4)
        return false;
    value = static_cast<std::int32_t>(dword_value(data));
    return true;
}

bool set_registry_value(const std::string& key, const std::string& name, const std::string& value,
                        registry_root root)
{
    if (root == hkcu_else_hklm) {
        KESA_ASSERT(false, "set_registry_value() doesn't support hcku_else_hklm");
        return false;
    }
    return write_value(key, name, reg_sz, value + '\0', root);
}

bool set_registry_value(const std::string& key, const std::string& name, std::int32_t value, registry_root root)
{
    if (root == hkcu_else_hklm) {
        KESA_ASSERT(false, "set_registry_value() doesn't support hcku_else_hklm");
        return false;
    }
    return write_value(key, name, reg_dword, dword_bytes(static_cast<std::uint32_t>(value)), root);
}

} // namespace kesa::system
