// The process-wide entry point for named timing sections.
#pragma once

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "kesa/monitoring/repository_version.h"
#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::monitoring {

class profiler_repository_v1;
class profiler_repository_v2;

/// Forwards section brackets to the current section store. While profiling
/// is disabled a begin or an end costs a load and a test: no lock, no
/// allocation. Every operation may be called from any thread.
class profiler_manager : public singleton<profiler_manager>, private noncopyable {
public:
    /// Opens a section named `name` in the calling thread's current section;
    /// with `gpu` it is timed on the GPU as well when opened on the thread of
    /// the main GL context (fixed when the section is first created). Returns
    /// the id of the section entered by an id-keeping store, else 0.
    std::uint32_t begin(const std::string& name, bool gpu = false)
    {
        repository_version* current = current_.load(std::memory_order_acquire);
        if (!current->is_enabled())
            return 0;
        return current->begin_section(name, gpu);
    }
    /// The same; the name is only copied while profiling is enabled.
    std::uint32_t begin(const char* name, bool gpu = false)
    {
        repository_version* current = current_.load(std::memory_order_acquire);
        if (!current->is_enabled() || !name)
            return 0;
        return current->begin_section(std::string(name), gpu);
    }
    /// Closes the calling thread's current section when its name is `name`.
    void end(const std::string& name)
    {
        repository_version* current = current_.load(std::memory_order_acquire);
        if (current->is_enabled())
            current->end_section(name);
    }
    void end(const char* name)
    {
        repository_version* current = current_.load(std::memory_order_acquire);
        if (current->is_enabled() && name)
            current->end_section(std::string(name));
    }

    bool is_enabled() const { return current_.load(std::memory_order_acquire)->is_enabled(); }
    void set_enabled(bool enabled);

    /// Called when a framework thread starts, with its OS thread id and name.
    void set_thread_name(std::uint32_t thread_id, const std::string& name);

    /// The cluster's servers and this server's name, from the cluster link.
    /// They always go to the version 2 store, current or not: it shares its
    /// sections with the servers.
    void set_mesh_servers(const std::string& own_name, const std::vector<socket::mesh_server_entry>& servers);

    /// Hands a toolkit event of the profiler panels to the current store.
    void handle_event(const kglui::event& event);

    /// Makes the version 1 store current; the other store is disabled and
    /// its view hidden first. The new store is not enabled by the switch.
    void use_repository_v1();
    /// Makes the version 2 store current, the same way.
    void use_repository_v2();

    /// The store that receives every forwarded call.
    repository_version* get_current() const { return current_.load(std::memory_order_acquire); }
    const std::shared_ptr<profiler_repository_v1>& get_repository_v1() const { return repository_v1_; }
    const std::shared_ptr<profiler_repository_v2>& get_repository_v2() const { return repository_v2_; }

    /// The profiler's part of the project's "<monitoring>" element: the
    /// version 2 store's mesh settings, whichever store is current, then the
    /// display thresholds.
    void write_xml(std::ostream& os) const;
    /// Reads what `write_xml` wrote; an element that is not there is not
    /// read and its settings keep their values.
    void read_xml(std::istream& is);

    /// Divisor of the millisecond values before the statistics panel colours them.
    double get_red_threshold() const { return red_threshold_.load(std::memory_order_relaxed); }
    void set_red_threshold(double value) { red_threshold_.store(value, std::memory_order_relaxed); }
    /// Middle point of the panel's colour ramp, in the same units before division.
    double get_yellow_threshold() const { return yellow_threshold_.load(std::memory_order_relaxed); }
    void set_yellow_threshold(double value) { yellow_threshold_.store(value, std::memory_order_relaxed); }

private:
    friend class singleton<profiler_manager>;

    profiler_manager();
    ~profiler_manager();

    void use_repository(repository_version* target);

    std::shared_ptr<profiler_repository_v2> repository_v2_;
    std::shared_ptr<profiler_repository_v1> repository_v1_;
    std::atomic<repository_version*> current_{nullptr};
    std::atomic<double> red_threshold_{1.0};
    std::atomic<double> yellow_threshold_{0.1};
};

/// Opens a section for the lifetime of the scope when profiling is enabled
/// at construction; a section it opened is always ended, even when profiling
/// was disabled in between.
class profile_scope {
public:
    explicit profile_scope(std::string name, bool gpu = false)
    {
        auto& manager = profiler_manager::instance();
        if (manager.is_enabled()) {
            name_ = std::move(name);
            active_ = true;
            manager.begin(name_, gpu);
        }
    }
    /// The name is only copied when the section is opened, so a scope costs
    /// no allocation while profiling is disabled.
    explicit profile_scope(const char* name, bool gpu = false)
    {
        auto& manager = profiler_manager::instance();
        if (name && manager.is_enabled()) {
            name_ = name;
            active_ = true;
            manager.begin(name_, gpu);
        }
    }
    ~profile_scope()
    {
        if (active_)
            profiler_manager::instance().end(name_);
    }
    profile_scope(const profile_scope&) = delete;
    profile_scope& operator=(const profile_scope&) = delete;

private:
    std::string name_;
    bool active_ = false;
};

} // namespace kesa::monitoring
