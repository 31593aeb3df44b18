// The catalogue of device body models: one entry per .bmi file of the
// program's "models" folder, naming the model, its mesh file and the kind of
// device it fits. Built once, on first use, and only read afterwards.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kesa/sg/device_model_list.h"

namespace kesa::sg {

using device_model_entry = device_model;

class device_model_list {
public:
    /// The process-wide catalogue, built from the folder of directory id 13
    /// followed by "models" on the first call.
    static const device_model_list& instance();

    /// A catalogue of the .bmi files of `folder` (any case of the
    /// extension), in the folder listing's order.
    explicit device_model_list(const std::string& folder);

    const std::map<std::int32_t, std::vector<device_model_entry>>& entries() const { return entries_; }

    /// The entry of that name within the device type; type -1 looks through
    /// every type in ascending order.
    std::optional<device_model_entry> find(std::int32_t device_type, const std::string& name) const;

private:
    std::map<std::int32_t, std::vector<device_model_entry>> entries_;
};

/// One .bmi text: the last "<model_name>", "<model_file_name>" and valid
/// "<device_type>" win; device type 4 and empty names when absent.
device_model_entry read_device_model(std::istream& is);

} // namespace kesa::sg
