// The process-wide table of the program's folders by numeric id.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa {

/// The folder ids registered at start-up.
enum directory_id : std::uint32_t {
    dir_program = 0,
    dir_bin32 = 1,
    dir_skin = 2,
    dir_fonts = 3,
    dir_fx = 4,
    dir_project = 5,
    dir_config = 6,
    dir_content = 7,
    dir_logs = 8,
    dir_models = 9,
    dir_plugins = 10,
    dir_tmp = 11,
    dir_slac = 12,
    dir_assets = 13,
    dir_data = 16,
    dir_monitoring = 17,
    dir_doc = 20,
};

/// Folder paths by id, stored exactly as registered. Safe to use from any
/// thread: media tasks register folders while others look them up.
class directory_manager : public singleton<directory_manager>, public noncopyable {
public:
    virtual ~directory_manager();

    /// The path of the id, or an empty string when it is not registered. A
    /// copy: another thread may replace the path meanwhile.
    std::string get_directory(std::uint32_t id) const;

    /// Registers or replaces the path of an id.
    void set_directory(std::uint32_t id, const std::string& path);

    /// An id not yet in use: 0 when empty, else the largest plus 1.
    std::uint32_t next_id() const;

    /// Registers `path` under `next_id` in one step, so that two threads
    /// never receive the same fresh id; returns the id.
    std::uint32_t add_directory(const std::string& path);

    /// Registers the start-up folders: the program's own (0 to 4, 13, 20)
    /// from `program_folder`, with the KESA_SKINS_DIR, KESA_FONTS_DIR and
    /// KESA_ASSETS_DIR overrides used as they are set, and the project's
    /// (5 to 12, 16, 17) from `project_folder`. Each ends with a separator
    /// except the skin and fonts overrides.
    void register_startup_directories(const std::string& program_folder, const std::string& project_folder);

private:
    friend class singleton<directory_manager>;
    directory_manager() = default;

    mutable std::mutex mutex_;
    std::map<std::uint32_t, std::string> directories_;
};

} // namespace kesa
