// The stage-automation input of the scene: the axis values that its
// receiver writes and the flag that says whether they apply, both under the
// automation's mutex.
#pragma once

#include <array>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kesa::sg {

/// One axis of the automation input: its name and its three value lists.
struct automation_axis_value {
    std::string name;
    std::array<std::vector<double>, 3> lists;
};

using automation_axis_values = std::map<std::string, automation_axis_value>;

class automation {
public:
    /// Held by the scene update only to read the flag and copy the values.
    std::mutex& mutex() { return mutex_; }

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
