// The stage-automation input of the scene, and the process-wide table of the
// automation protocol plug-ins (".vap" libraries).
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace kesa::sg {

class automation {
public:
    /// Held by the scene update only to copy the axis values.
    std::mutex& mutex() { return mutex_; }

    /// Unloads the plug-ins, then loads every ".vap" library below `folder`
    /// (any depth) that exports "get_name" and "process_packet" and names a
    /// protocol; a later library of the same name replaces the earlier one.
    static void load_plugins(const std::string& folder);
    /// Frees every plug-in library; no entry point is called afterwards.
    static void unload_plugins();
    /// The protocol names of the loaded plug-ins, in byte order.
    static std::vector<std::string> plugin_names();

private:
    std::mutex mutex_;
};

} // namespace kesa::sg
