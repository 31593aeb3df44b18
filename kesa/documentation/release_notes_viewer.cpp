#include "kesa/documentation/release_notes_viewer.h"

#include <filesystem>

#include "kesa/install_paths.h"
#include "kesa/product_version_info.h"
#include "kesa/string_utils.h"
#include "kesa/system/registry.h"

namespace kesa {

namespace {
constexpr const char* value_show = "WhatsNewShow";
constexpr const char* value_last_version = "WhatsNewLastVersion";

bool has_entries(const std::string& folder)
{
    std::error_code ec;
    return std::filesystem::is_directory(folder, ec) && !std::filesystem::is_empty(folder, ec) && !ec;
}
} // namespace

release_notes_viewer::release_notes_viewer(std::string folder, std::string application_name)
    : folder_(std::move(folder)), registry_key_(get_registry_key(application_name))
{
}

bool release_notes_viewer::should_show_at_start()
{
    if (!has_entries(folder_))
        return false;
    const std::string running = string_utils::replace_all(get_application_version().get_version_tag(), "_installer", "");
    std::string stored;
    if (system::get_registry_value(registry_key_, value_last_version, stored, system::hkcu)) {
        product_version_info running_info;
        product_version_info stored_info;
        // Not newer than the version last offered: offered already. A text
        // that does not parse never keeps the notes closed.
        if (product_version_info::parse_name(running_info, running) &&
            product_version_info::parse_name(stored_info, stored) && !stored_info.less(running_info))
            return false;
    }
    if (system::create_registry_key(registry_key_, system::hkcu))
        system::set_registry_value(registry_key_, value_last_version, running, system::hkcu);
    std::int32_t show_flag = 1;
    if (!system::get_registry_value(registry_key_, value_show, show_flag, system::hkcu))
        return true;
    return show_flag > 0;
}

} // namespace kesa
