#include "kesa/sg/device_model_list.h"

#include <mutex>

namespace kesa::sg {

namespace {

struct finder_slot {
    std::mutex mutex;
    device_model_finder finder;
};

finder_slot& slot()
{
    static finder_slot s;
    return s;
}

} // namespace

void set_device_model_finder(device_model_finder finder)
{
    std::lock_guard<std::mutex> lock(slot().mutex);
    slot().finder = std::move(finder);
}

device_model find_device_model(std::int32_t device_type, const std::string& name)
{
    device_model_finder finder;
    {
        std::lock_guard<std::mutex> lock(slot().mutex);
        finder = slot().finder;
    }
    if (finder)
        if (auto entry = finder(device_type, name))
            return *entry;
    return device_model{};
}

} // namespace kesa::sg
