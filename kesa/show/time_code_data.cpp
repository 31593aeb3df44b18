#include <limits>
#include <vector>

#include "kesa/log_stream.h"
#include "kesa/show/show_types.h"

namespace kesa::show::type {

time_code_data::time_code_data() : mutex_(std::make_shared<std::recursive_mutex>()) {}

std::int32_t time_code_data::add_observer(observer_callback callback)
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    const std::int32_t key = next_observer_key_++;
    observers_.emplace(key, std::move(callback));
    return key;
}

void time_code_data::remove_observer(std::int32_t key)
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    observers_.erase(key);
}

std::size_t time_code_data::observer_count() const
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    return observers_.size();
}

std::shared_ptr<time_code_parameters> time_code_data::add_parameters()
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    if (next_id_ == std::numeric_limits<std::int32_t>::max()) {
        log_error("show") << "time_code_data::add_parameters : no time code id left";
        return nullptr;
    }
    auto p = std::make_shared<time_code_parameters>();
    p->id = ++next_id_;
    p->name = "Time Code " + std::to_string(p->id);
    parameters_[p->id] = p;
    notify();
    return p;
}

void time_code_data::clear()
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    parameters_.clear();
    notify();
}

std::size_t time_code_data::size() const
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    return parameters_.size();
}

std::int32_t time_code_data::next_id() const
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    return next_id_;
}

void time_code_data::set_next_id(std::int32_t value)
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    next_id_ = value;
}

std::shared_ptr<time_code_parameters> time_code_data::find(std::int32_t id) const
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    auto it = parameters_.find(id);
    return it == parameters_.end() ? nullptr : it->second;
}

bool time_code_data::remove(std::int32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    if (!parameters_.erase(id))
        return false;
    notify();
    return true;
}

bool time_code_data::insert(std::shared_ptr<time_code_parameters> source)
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    if (!source || parameters_.count(source->id))
        return false;
    parameters_[source->id] = std::move(source);
    notify();
    return true;
}

std::map<std::int32_t, std::shared_ptr<time_code_parameters>> time_code_data::snapshot() const
{
    std::lock_guard<std::recursive_mutex> lock(*mutex_);
    return parameters_;
}

void time_code_data::notify()
{
    // A snapshot: an observer may remove itself while being told.
    std::vector<observer_callback> callbacks;
    for (const auto& [key, cb] : observers_)
        callbacks.push_back(cb);
    for (const auto& cb : callbacks)
        if (cb)
            cb();
}

} // namespace kesa::show::type
