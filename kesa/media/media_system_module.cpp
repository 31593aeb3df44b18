#include "kesa/media/media_system_module.h"

#include "kesa/media/media_system.h"

#include "kesa/log_stream.h"

namespace kesa::media {

void media_system_module::reset_p2p()
{
    log_info("media.p2p") << "Reset P2P initiated. Canceling all import tasks.";
    std::lock_guard<std::mutex> lock(mutex_);
    import_tasks_.clear();
}

void media_system_module::add_import_task(const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    import_tasks_.push_back(path);
}

std::size_t media_system_module::import_task_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return import_tasks_.size();
}

bool media_system_module::playlist_name_taken(const std::string& name) const
{
    return system_ && system_->playlist_name_taken(name);
}

media_system_preferences media_system_module::get_preferences() const
{
    std::lock_guard lock(mutex_);
    return preferences_;
}

void media_system_module::set_preferences(const media_system_preferences& preferences)
{
    std::lock_guard lock(mutex_);
    preferences_ = preferences;
}

media_system_configuration media_system_module::get_configuration() const
{
    std::lock_guard lock(mutex_);
    return configuration_;
}

void media_system_module::set_configuration(const media_system_configuration& configuration)
{
    std::lock_guard lock(mutex_);
    configuration_ = configuration;
}

} // namespace kesa::media
