// Shared by the benchmark programs: a private logs folder, removed at exit
// after the log writer has stopped.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "kesa/config_singleton.h"
#include "kesa/log_manager.h"

namespace kesa::bench {

/// Points the logs folder at a fresh temporary folder and turns console
/// output off; call before the first log call of the program.
inline void use_temp_log_folder()
{
    struct folder {
        folder()
        {
            std::string templ = "/tmp/kesa_bench_XXXXXX";
            if (mkdtemp(templ.data()))
                path = templ;
        }
        // Runs after the log writer's own exit handler: the manager is
        // created (and registers it) after this object.
        ~folder()
        {
            std::error_code ec;
            if (!path.empty())
                std::filesystem::remove_all(path, ec);
        }
        std::string path;
    };
    static folder logs;
    kesa::set_allow_console_output(false);
    kesa::log_manager::set_log_folder(logs.path);
    kesa::log_manager::instance();
}

} // namespace kesa::bench
