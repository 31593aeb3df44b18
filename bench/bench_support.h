// Shared by the benchmark programs: a private logs folder, removed at exit
// after the log writer has stopped.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

/// Runs an `ffmpeg -benchmark` command line (its output joined to stdout)
/// and returns the real time it reports in seconds, or -1 when it reports none.
inline double ffmpeg_benchmark_rtime(const std::string& command)
{
    double rtime = -1.0;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char line[512];
        while (std::fgets(line, sizeof(line), pipe))
            if (const char* r = std::strstr(line, "rtime="))
                rtime = std::atof(r + 6);
        pclose(pipe);
    }
    return rtime;
}

} // namespace kesa::bench
