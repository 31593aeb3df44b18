// Named worker threads: the base every background activity derives from.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "kesa/noncopyable.h"

namespace kesa::threading {

class semaphore;

/// The operating system's id of the calling thread.
std::uint32_t get_current_thread_id();

/// The interface of a named thread; it has no logic of its own.
class thread_base : public noncopyable {
public:
    explicit thread_base(std::string name) : name_(std::move(name)) {}
    virtual ~thread_base() = default;

    virtual void start(void* argument = nullptr) = 0;
    virtual void wait() = 0;
    virtual bool join() = 0;
    virtual void on_start() = 0;
    virtual void run(void* argument) = 0;
    virtual void thread_main(void* argument) = 0;

    /// The OS id of the last run; 0 before the first start.
    std::uint32_t get_thread_id() const { return thread_id_.load(); }
    const std::string& get_name() const { return name_; }

protected:
    std::atomic<std::uint32_t> thread_id_{0};
    std::string name_;
};

/// A named worker thread. `start` runs `on_start` then `run` on a new thread
/// inside `thread_main`, which logs the start and end and turns an escaping
/// exception into an ERROR report (and a relaunch of the program when the
/// advanced option `restart_on_thread_crash` is set).
///
/// Controlled from one owning thread: start, wait, join and the destructor
/// must not race each other. A derived class whose `run` may still be running
/// stops it and joins in its own destructor, before its members go.
class thread : public thread_base {
public:
    explicit thread(std::string name);
    ~thread() override;

    /// Joins a previous run first, then starts a new one with `argument`.
    void start(void* argument = nullptr) override;
    /// Waits until the OS thread has ended; changes nothing.
    void wait() override;
    /// False when no thread was started (or when called from the thread
    /// itself, which would wait forever); otherwise waits for the run to end
    /// and releases the thread.
    bool join() override;
    void thread_main(void* argument) final;

    /// True from `start` until `join` or destruction.
    bool is_running() const { return running_.load(); }
    /// True while a started thread has not been joined.
    bool has_handle() const { return thread_handle_ != nullptr; }

private:
    void close_handle();

    void* argument_ = nullptr;
    std::atomic<bool> running_{false};
    std::unique_ptr<std::thread> thread_handle_;
    std::unique_ptr<semaphore> done_;
};

/// What a thread does after it has reported an escaping exception. The
/// defaults call the platform's relaunch and event log; tests replace them.
struct crash_actions {
    /// Relaunches the program through the default restart launcher; ends the process.
    std::function<void()> relaunch;
    /// Adds an information entry to the system's event log.
    std::function<void(const std::string& source, const std::string& text)> write_event_log;
};

/// Replaces the crash actions; an empty member keeps the default. Returns the previous ones.
crash_actions set_crash_actions(crash_actions actions);

} // namespace kesa::threading
