#include "kesa/monitoring/repository_version.h"

#include "kesa/timing/clock.h"

namespace kesa::monitoring {

namespace {

std::mutex g_panel_access_mutex;
std::shared_ptr<panel_access> g_panel_access;

std::shared_ptr<panel_access> get_panel_access()
{
    std::lock_guard<std::mutex> lock(g_panel_access_mutex);
    return g_panel_access;
}

} // namespace

repository_version::~repository_version() = default;

void repository_version::set_panel_access(std::shared_ptr<panel_access> access)
{
    std::lock_guard<std::mutex> lock(g_panel_access_mutex);
    g_panel_access = std::move(access);
}

void repository_version::set_enabled(bool enabled)
{
    enabled_.exchange(enabled);
}

void repository_version::set_section_enabled(std::uint32_t, std::uint32_t, bool) {}

void repository_version::set_paused(bool paused)
{
    paused_.exchange(paused);
}

void repository_version::end_frame()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    frame_start_ms_.store(static_cast<double>(timing::get_precise_time_ms()), std::memory_order_relaxed);
}

void repository_version::set_thread_name(std::uint32_t thread_id, const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    thread_usage_.set_thread_name(thread_id, name);
}

void repository_version::get_thread_usage()
{
    if (!is_enabled())
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    thread_usage_.report(class_name_);
}

bool repository_version::is_view_shown()
{
    std::shared_ptr<panel_access> access = get_panel_access();
    return access && access->is_widget_shown(get_ui_id());
}

void repository_version::set_view_visible(bool visible)
{
    if (std::shared_ptr<panel_access> access = get_panel_access())
        access->set_widget_visible(get_ui_id(), visible);
}

void repository_version::show_view(kglui::container&) {}

void repository_version::handle_event(const kglui::event&) {}

void repository_version::refresh_view() {}

void repository_version::set_mesh_servers(const std::string&, const std::vector<socket::mesh_server_entry>&) {}

void repository_version::write_mesh_xml(std::ostream&) const {}

void repository_version::read_mesh_xml(std::istream&) {}

} // namespace kesa::monitoring
