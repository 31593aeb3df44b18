#include "kesa/monitoring/profiler_network_manager.h"

#include <sstream>

#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler_tree.h"
#include "kesa/monitoring/server_message.h"
#include "kesa/timing/clock.h"

namespace kesa::monitoring {

profiler_network_manager::profiler_network_manager(std::shared_ptr<profiler_trees> trees)
    : header_timer_(5000), reset_timer_(1000), trees_(std::move(trees)), mesh_(default_port)
{
    header_timer_.callback = [this] { publish_hierarchy(); };
    reset_timer_.callback = [this] { publish_frame_data(); };
    mesh_.set_multicast_ip(default_group);
    mesh_.set_buffer_size(buffer_size);
    data_connection_ =
        mesh_.data_received.connect([this](const char* data, std::uint64_t size) { on_datagram(data, size); });
}

profiler_network_manager::~profiler_network_manager()
{
    header_timer_.stop();
    reset_timer_.stop();
    mesh_.stop();
    data_connection_.reset();
}

bool profiler_network_manager::is_active() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return active_;
}

void profiler_network_manager::set_active(bool active)
{
    std::lock_guard<std::mutex> serial(activation_mutex_);
    bool was_active;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        was_active = active_;
        active_ = active;
    }
    // The timer and mesh threads take the manager's lock: they are waited
    // for outside it.
    if (!was_active && active) {
        reset_timer_.stop();
        reset_timer_.start_timer();
        header_timer_.stop();
        header_timer_.start_timer();
        mesh_.start();
    } else if (was_active && !active) {
        reset_timer_.stop();
        header_timer_.stop();
        mesh_.stop();
    }
}

profiler_network_manager::message_ptr profiler_network_manager::new_message(server_message_type type) const
{
    auto message = std::make_shared<server_message>();
    message->host = mesh_.get_own_name();
    message->timestamp = static_cast<std::int64_t>(timing::get_time_ms());
    message->msg_type = type;
    return message;
}

profiler_network_manager::message_ptr profiler_network_manager::make_frame_message()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    message_ptr message = new_message(smt_frame_data);
    std::lock_guard<std::recursive_mutex> trees_lock(trees_->mutex);
    trees_->for_each_tree([&message](const profiler_tree& tree) {
        for (const auto& [id, node] : tree.nodes)
            message->frame_profilers.push_back(std::make_shared<profiler>(node->get_profiler()));
    });
    return message;
}

profiler_network_manager::message_ptr profiler_network_manager::make_hierarchy_message()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    message_ptr message = new_message(smt_hierarchy);
    std::lock_guard<std::recursive_mutex> trees_lock(trees_->mutex);
    trees_->for_each_tree([&message](const profiler_tree& tree) { copy_hierarchy(*tree.root, message->root); });
    return message;
}

void profiler_network_manager::publish_frame_data()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!active_)
        return;
    frame_signal_.emit(make_frame_message());
    if (mesh_.has_destinations())
        send_json(write_frame_json);
    tick_count_ += 1;
    const bool prune = tick_count_ >= 10;
    if (prune)
        tick_count_ = 0;
    reset_signal_.emit(prune);
}

void profiler_network_manager::publish_hierarchy()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    hierarchy_signal_.emit(make_hierarchy_message());
    if (mesh_.has_destinations())
        send_json(write_hierarchy_json);
}

void profiler_network_manager::send_json(json_writer write)
{
    std::ostringstream text;
    bool written;
    {
        std::lock_guard<std::recursive_mutex> trees_lock(trees_->mutex);
        written = write(*trees_, mesh_.get_own_name(), text);
    }
    if (written) {
        const std::string payload = text.str();
        mesh_.send(payload.data(), payload.size());
    }
}

void profiler_network_manager::on_datagram(const char* data, std::uint64_t size)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto message = std::make_shared<server_message>();
    if (!parse_server_message(std::string_view(data, static_cast<std::size_t>(size)), *message))
        return;
    // Only this host speaks for itself: a received message under its name
    // would mix with the local data (a looped-back or forged datagram).
    if (message->host == mesh_.get_own_name()) {
        KESA_LOG_THROTTLED(5000, log_level_warning, "",
                           "Profiler: a received message names this host (" << message->host << "); dropped.");
        return;
    }
    if (message->msg_type == smt_hierarchy)
        hierarchy_signal_.emit(message);
    else if (message->msg_type == smt_frame_data)
        frame_signal_.emit(message);
}

} // namespace kesa::monitoring
