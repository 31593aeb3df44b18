#include "kesa/system/save_file_dialog.h"

#include <filesystem>
#include <mutex>

namespace kesa::system {

namespace {

struct save_dialog_state {
    std::mutex mutex;
    save_file_dialog_handler handler;
};

save_dialog_state& state()
{
    static save_dialog_state s;
    return s;
}

} // namespace

void set_save_file_dialog_handler(save_file_dialog_handler handler)
{
    auto& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.handler = std::move(handler);
}

std::string save_file_dialog(const files_dialog_request& request)
{
    save_file_dialog_handler handler;
    {
        auto& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        handler = s.handler;
    }
    if (!handler)
        return std::string();
    // A dialog may browse by changing folders; the caller's relative paths must not move.
    std::error_code ec;
    const std::filesystem::path working_directory = std::filesystem::current_path(ec);
    std::string path = handler(request);
    if (!ec)
        std::filesystem::current_path(working_directory, ec);
    return path;
}

} // namespace kesa::system
