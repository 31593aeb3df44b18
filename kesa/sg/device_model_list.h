// The catalogue of device models (the meshes drawn for projectors, cameras
// and moving lights), as the scene core looks entries up in it. The model
// import fills the catalogue; until one is installed every lookup answers
// the default entry.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kesa::sg {

/// An entry of the device-model lists.
struct device_model {
    std::int32_t device_type = 4;
    std::string model_name = "Projector";
    std::string model_file_name = "projector.obj";
};

/// Finds the entry of that device type and model name.
using device_model_finder = std::function<std::optional<device_model>(std::int32_t, const std::string&)>;

/// Installs the catalogue's lookup (an empty one removes it).
void set_device_model_finder(device_model_finder finder);
/// The entry of that type and name (type -1: the first of that name over
/// every type, in ascending type), else the default {4, "Projector",
/// "projector.obj"}.
device_model find_device_model(std::int32_t device_type, const std::string& name);

} // namespace kesa::sg
