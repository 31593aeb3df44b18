#include "app/module_api.h"

#include "kesa/log_stream.h"
#include "kesa/socket/tcp_server.h"

namespace kesa {

module_server::module_server(std::uint16_t port) : port_(port) {}

module_server::~module_server() = default;

void module_server::listen(const std::string& local_address)
{
    if (server_)
        return;
    server_ = std::make_unique<socket::tcp_server>(port_, local_address);
    server_->set_delimiter(delimiter);
    if (server_->get_listening_port() == 0)
        log_error() << "Module API - cannot listen on port " << port_ << "; no module can connect.";
}

bool module_server::is_listening() const { return server_ && server_->get_listening_port() != 0; }

std::int32_t module_server::get_listening_port() const { return server_ ? server_->get_listening_port() : 0; }

std::int32_t module_server::get_client_count() const { return server_ ? server_->get_client_count() : 0; }

std::list<std::string> module_server::update()
{
    std::list<std::string> received;
    if (server_)
        server_->take_received(received);
    return received;
}

void module_server::send(const std::string& text)
{
    if (server_)
        server_->send_to_all(text);
}

} // namespace kesa
