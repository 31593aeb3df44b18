#include "app/remote_connexion.h"

#include <string>

#include "kesa/socket/tcp_server.h"

namespace kesa {

remote_connexion::remote_connexion() = default;

remote_connexion::~remote_connexion()
{
    pending_.clear();
    cue_filters_.clear();
    tcp_server_.reset();
    callback_ = nullptr;
}

void remote_connexion::start_tcp_server(const std::string& local_address)
{
    if (tcp_server_)
        return;
    tcp_server_ = std::make_unique<socket::tcp_server>(tcp_port, local_address);
    tcp_server_->start_tcp_server();
}

std::int32_t remote_connexion::get_client_count() const
{
    return tcp_server_ ? tcp_server_->get_client_count() : 0;
}

void remote_connexion::register_cue_filter()
{
    if (cue_filter_registered_)
        return;
    cue_filter_registered_ = true;
    cue_filters_.push_back([](std::int32_t control_event) { return control_event == calibration_control_event; });
}

bool remote_connexion::accepts_cue_event(std::int32_t control_event) const
{
    for (const cue_event_validator& accepts : cue_filters_)
        if (accepts(control_event))
            return true;
    return false;
}

void remote_connexion::update(double now_ms)
{
    for (auto it = pending_.begin(); it != pending_.end();)
        it = now_ms - it->second >= pending_timeout_ms ? pending_.erase(it) : std::next(it);
}

} // namespace kesa
