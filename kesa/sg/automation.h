// The stage-automation input of the scene: the axis values that its
// receiver writes and the flag that says whether they apply, both under the
// automation's mutex; and the process-wide table of the automation protocol
// plug-ins (".vap" libraries).
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/sg/automation_channel.h"

namespace kesa::sg {

/// The channels of the automation input by axis id.
using automation_axis_values = std::map<std::int32_t, automation_channel>;

class automation {
public:
    /// Held by the scene update only to read the flag and copy the values.
    std::mutex& mutex() { return mutex_; }

    /// Unloads the plug-ins, then loads every ".vap" library below `folder`
    /// (any depth) that exports "get_name" and "process_packet" and names a
    /// protocol; a later library of the same name replaces the earlier one.
    static void load_plugins(const std::string& folder);
    /// Frees every plug-in library; no entry point is called afterwards.
    static void unload_plugins();
    /// The protocol names of the loaded plug-ins, in byte order.
    static std::vector<std::string> plugin_names();
    /// Hands a packet to the plug-in of that protocol; false when none is
    /// loaded under the name or it refused the packet. The call runs under
    /// the plug-in table's mutex, so no library is unloaded while one of its
    /// entry points runs.
    static bool process_packet(const std::string& protocol, const unsigned char* data, std::uint64_t length,
                               unsigned char* out, std::uint64_t* out_length);

    bool is_active()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return active_;
    }
    void set_active(bool active)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        active_ = active;
    }
    /// The receiver's side.
    void set_axis_values(automation_axis_values values)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        axis_values_ = std::move(values);
    }
    /// A copy taken under the mutex.
    automation_axis_values copy_axis_values()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return axis_values_;
    }

private:
    std::mutex mutex_;
    bool active_ = false;
    automation_axis_values axis_values_;
};

} // namespace kesa::sg
