#include "kesa/io/depth_sensor_manager.h"

namespace kesa::io {

depth_sensor_manager& depth_sensor_manager::get_instance()
{
    static depth_sensor_manager manager;
    return manager;
}

std::shared_ptr<depth_sensor_device> depth_sensor_manager::get_device(std::int32_t id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = devices_.find(id);
    return it == devices_.end() ? nullptr : it->second;
}

void depth_sensor_manager::set_device(std::int32_t id, std::shared_ptr<depth_sensor_device> device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (device)
        devices_[id] = std::move(device);
    else
        devices_.erase(id);
}

} // namespace kesa::io
