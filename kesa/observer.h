// Change notification between components by subject name.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa {

/// The object a subject hands to its observers; its kind is the sender's business.
class notification {
public:
    virtual ~notification() = default;
};

/// A subject: carries the name its observers registered for.
class observable {
public:
    explicit observable(std::string subject_name) : subject_name_(std::move(subject_name)) {}
    virtual ~observable() = default;
    const std::string& subject_name() const { return subject_name_; }

private:
    std::string subject_name_;
};

class observer {
public:
    /// Registers for `subject_name`.
    explicit observer(const std::string& subject_name);
    observer();
    virtual ~observer();
    observer(const observer&) = delete;
    observer& operator=(const observer&) = delete;

    virtual void on_notification(const observable* /*subject*/, std::shared_ptr<notification> /*n*/) {}
    virtual void on_message(const observable* /*subject*/, const std::string& /*text*/) {}
};

/// Queues what it receives; the handlers run inside `process_notifications`
/// on the thread that calls it.
class single_thread_observer : public observer {
public:
    explicit single_thread_observer(const std::string& subject_name);
    ~single_thread_observer() override;

    void on_notification(const observable* subject, std::shared_ptr<notification> n) override;
    void on_message(const observable* subject, const std::string& text) override;

    /// Handles every queued message, then every queued notification.
    void process_notifications();

protected:
    virtual void handle_notification(const observable* /*subject*/, std::shared_ptr<notification> /*n*/) {}
    virtual void handle_message(const observable* /*subject*/, const std::string& /*text*/) {}

private:
    std::recursive_mutex queue_mutex_;
    std::vector<std::pair<const observable*, std::string>> pending_messages_;
    std::vector<std::pair<const observable*, std::shared_ptr<notification>>> pending_notifications_;
};

/// The process-wide registry of observers by subject name. It has no lock:
/// registration and notification must not race on different threads.
class observer_manager : public singleton<observer_manager>, public noncopyable {
public:
    void add_observer(const std::string& subject_name, observer* o);
    void remove_observer(observer* o);
    void notify(const observable* subject, std::shared_ptr<notification> n);
    void notify_message(const observable* subject, const std::string& text);

    /// Whether an entry exists for the name (test and diagnostic use).
    bool has_subject(const std::string& subject_name) const;

private:
    friend class singleton<observer_manager>;
    observer_manager() = default;
    ~observer_manager() = default;

    std::map<std::string, std::set<observer*>> observers_;
};

/// A result code with a message; code 0 is success.
class status_t {
public:
    status_t(int code = 0, std::string message = {}) : code(code), message(std::move(message)) {}
    virtual ~status_t() = default;
    virtual bool ok() const { return code == 0; }

    int code;
    std::string message;
};

class base_visitor {
public:
    virtual ~base_visitor() = default;
};

template <class R = void>
class visitable;

template <>
class visitable<void> {
public:
    virtual ~visitable() = default;
    virtual void accept(base_visitor& visitor) = 0;
};

} // namespace kesa
