// The depth-sensor devices the scene shows, by device id. No sensor driver
// runs on this platform, so nothing finds or adds a device on its own: the
// manager answers "no device" for every id until a device is added, and a
// depth-sensor primitive then draws only its frustum.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace kesa::io {

/// One depth sensor: draws its latest points in the current GL frame.
class depth_sensor_device {
public:
    virtual ~depth_sensor_device() = default;
    /// Draws the points at `point_size`; the GL context must be current.
    virtual void draw_points(double point_size) = 0;
};

class depth_sensor_manager {
public:
    static depth_sensor_manager& get_instance();

    /// The device of an id, empty when there is none.
    std::shared_ptr<depth_sensor_device> get_device(std::int32_t id) const;
    /// Adds (or replaces) the device of an id; an empty pointer removes it.
    void set_device(std::int32_t id, std::shared_ptr<depth_sensor_device> device);

private:
    mutable std::mutex mutex_;
    std::map<std::int32_t, std::shared_ptr<depth_sensor_device>> devices_;
};

} // namespace kesa::io
