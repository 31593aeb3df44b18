#include "kesa/observer.h"

namespace kesa {

observer::observer() = default;

observer::observer(const std::string& subject_name)
{
    observer_manager::instance().add_observer(subject_name, this);
}

observer::~observer()
{
    if (observer_manager::has_instance())
        observer_manager::instance().remove_observer(this);
}

single_thread_observer::single_thread_observer(const std::string& subject_name) : observer(subject_name) {}

single_thread_observer::~single_thread_observer()
{
    std::lock_guard<std::recursive_mutex> lock(queue_mutex_);
    pending_messages_.clear();
    pending_notifications_.clear();
}

void single_thread_observer::on_notification(const observable* subject, std::shared_ptr<notification> n)
{
    std::lock_guard<std::recursive_mutex> lock(queue_mutex_);
    pending_notifications_.emplace_back(subject, std::move(n));
}

void single_thread_observer::on_message(const observable* subject, const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(queue_mutex_);
    pending_messages_.emplace_back(subject, text);
}

void single_thread_observer::process_notifications()
{
    std::vector<std::pair<const observable*, std::string>> messages;
    std::vector<std::pair<const observable*, std::shared_ptr<notification>>> notifications;
    {
        std::lock_guard<std::recursive_mutex> lock(queue_mutex_);
        messages.swap(pending_messages_);
        notifications.swap(pending_notifications_);
    }
    for (const auto& [subject, text] : messages)
        handle_message(subject, text);
    for (auto& [subject, n] : notifications)
        handle_notification(subject, n);
}

void observer_manager::add_observer(const std::string& subject_name, observer* o)
{
    if (!o)
        return;
    observers_[subject_name].insert(o);
}

void observer_manager::remove_observer(observer* o)
{
    for (auto& [name, set] : observers_)
        set.erase(o);
}

void observer_manager::notify(const observable* subject, std::shared_ptr<notification> n)
{
    if (!subject)
        return;
    const std::set<observer*> copy = observers_[subject->subject_name()];
    for (observer* o : copy)
        o->on_notification(subject, n);
}

void observer_manager::notify_message(const observable* subject, const std::string& text)
{
    if (!subject)
        return;
    const std::set<observer*> copy = observers_[subject->subject_name()];
    for (observer* o : copy)
        o->on_message(subject, text);
}

bool observer_manager::has_subject(const std::string& subject_name) const
{
    return observers_.count(subject_name) != 0;
}

} // namespace kesa
