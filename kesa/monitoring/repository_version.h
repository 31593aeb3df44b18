// The section store interface behind the profiler manager, with the state
// every store shares: its lock, enabled and paused flags, panel id and the
// start of the current statistics period.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/monitoring/thread_usage.h"
#include "kesa/noncopyable.h"

namespace kesa::kglui {
class container;
class event;
} // namespace kesa::kglui

namespace kesa::socket {
struct mesh_server_entry;
} // namespace kesa::socket

namespace kesa::monitoring {

/// What the stores need of the UI toolkit to reach their panels; the toolkit
/// installs it with `repository_version::set_panel_access`.
class panel_access {
public:
    virtual ~panel_access() = default;
    /// True when the toolkit holds the widget `id` and it is shown.
    virtual bool is_widget_shown(std::int32_t id) = 0;
    /// Shows or hides the widget `id`; nothing when the toolkit has none.
    virtual void set_widget_visible(std::int32_t id, bool visible) = 0;
};

/// A section store. Every operation that touches sections or the thread
/// tables takes the store's recursive lock; the enabled and paused flags are
/// read without it.
class repository_version : private noncopyable {
public:
    virtual ~repository_version();

    /// Sections are only measured while enabled.
    virtual void set_enabled(bool enabled);
    virtual void set_section_enabled(std::uint32_t thread_id, std::uint32_t section_id, bool enabled);
    /// Freezes sections and statistics.
    virtual void set_paused(bool paused);
    /// Enters a child of the calling thread's current section by id.
    virtual bool begin_section_by_id(std::uint32_t id) = 0;
    /// Enters a child of the calling thread's current section by name;
    /// returns the id of the entered section (0 for stores without ids).
    virtual std::uint32_t begin_section(const std::string& name, bool gpu) = 0;
    virtual void end_section_by_id(std::uint32_t id) = 0;
    virtual void end_section(const std::string& name) = 0;
    /// Ends the current statistics period.
    virtual void end_frame();
    /// Keeps the name of a thread for the store's reports.
    virtual void set_thread_name(std::uint32_t thread_id, const std::string& name);
    /// Logs the CPU time of every thread since the previous report; nothing
    /// while the store is disabled.
    virtual void get_thread_usage();
    /// True when the store's panel exists and is shown.
    virtual bool is_view_shown();
    virtual void set_view_visible(bool visible);
    /// Shows the store in a toolkit container.
    virtual void show_view(kglui::container& container);
    virtual void handle_event(const kglui::event& event);
    virtual void refresh_view();
    /// The cluster's servers for a store that shares its sections with
    /// other hosts; the others ignore them.
    virtual void set_mesh_servers(const std::string& own_name, const std::vector<socket::mesh_server_entry>& servers);
    /// The settings of that store's sharing as an XML element; nothing for
    /// the others.
    virtual void write_mesh_xml(std::ostream& os) const;
    /// Reads that element when it comes next; the others read nothing.
    virtual void read_mesh_xml(std::istream& is);

    bool is_enabled() const { return enabled_.load(std::memory_order_relaxed); }
    bool is_paused() const { return paused_.load(std::memory_order_relaxed); }
    /// Toolkit id of the container the store shows itself in.
    std::int32_t get_ui_id() const { return ui_id_.load(std::memory_order_relaxed); }
    void set_ui_id(std::int32_t id) { ui_id_.store(id, std::memory_order_relaxed); }
    /// Start of the current statistics period (whole milliseconds of the
    /// precise clock).
    double get_frame_start_ms() const { return frame_start_ms_.load(std::memory_order_relaxed); }
    std::recursive_mutex& get_mutex() const { return mutex_; }

    /// Installs the toolkit side of the panel operations; none means no
    /// panel is ever shown.
    static void set_panel_access(std::shared_ptr<panel_access> access);

protected:
    /// `class_name` names the store in its thread usage reports.
    explicit repository_version(const char* class_name) : class_name_(class_name) {}

    mutable std::recursive_mutex mutex_;
    std::atomic<std::int32_t> ui_id_{0};
    std::atomic<bool> enabled_{false};
    std::atomic<bool> paused_{false};
    std::atomic<double> frame_start_ms_{0.0};

private:
    const char* class_name_;
    thread_usage_table thread_usage_;
};

} // namespace kesa::monitoring
