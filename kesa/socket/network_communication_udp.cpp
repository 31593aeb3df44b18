// The datagram side of the cluster link: cluster datagrams by multicast or
// broadcast, the show-control channel and the Host Keeper channel.
#include <exception>
#include <list>

#include "kesa/config_singleton.h"
#include "kesa/log_stream.h"
#include "kesa/socket/network_adapter_manager.h"
#include "kesa/socket/network_communication.h"
#include "kesa/socket/socket_udp.h"
#include "kesa/socket/tcp_server.h"

namespace kesa::socket {

namespace {

using guard = std::lock_guard<std::recursive_mutex>;

throttle_site g_no_adapter_site;

/// Logs an exception that escaped a datagram operation; the link goes on.
void log_exception(const char* operation, const std::exception* e)
{
    std::string text = std::string("Exception during network_communication::") + operation + "()";
    if (e)
        text += std::string(" : ") + e->what();
    log_error() << text;
}

std::uint16_t to_port(std::int32_t port)
{
    return static_cast<std::uint16_t>(port);
}

} // namespace

void network_communication::create_udp_sockets()
{
    guard lock(udp_mutex_);
    udp_send_socket_ = std::make_unique<socket_udp>(1);
    auto receive = std::make_unique<socket_udp>(1);
    receive->set_socket_shared(true);
    udp_receive_socket_ = std::move(receive);
    auto show_control = std::make_unique<socket_udp>(1);
    show_control->set_socket_shared(true);
    show_control_udp_socket_ = std::move(show_control);
}

void network_communication::apply_udp_mode(bool multicast)
{
    // One lock order for every thread: the datagram lock, then the state lock.
    guard udp(udp_mutex_);
    guard lock(state_mutex_);
    auto& adapters = network_adapter_manager::instance();
    network_adapter adapter;
    const bool found =
        network_id_ != 0 ? adapters.find_by_network_id(network_id_, adapter) : adapters.get_default_adapter(adapter);
    if (!found) {
        log_throttled(g_no_adapter_site, 5000, log_level_error, std::string(),
                      "network_communication : failed to find a network adapter for network id : " +
                          std::to_string(network_id_) + ". Expect connection problems");
        return;
    }
    create_udp_sockets();
    if (!multicast) {
        udp_destination_ = adapter.broadcast;
        return;
    }
    udp_destination_ = cluster_multicast_group;
    udp_send_socket_->set_multicast_interface(adapter.ip);
    // Bound first: binding opens a fresh handle, which would lose the options.
    udp_receive_socket_->bind(to_port(cluster_udp_port_), "");
    udp_receive_socket_->set_multicast_interface(adapter.ip);
    udp_receive_socket_->join_multicast_group(cluster_multicast_group, adapter.ip);
}

void network_communication::check_udp_mode()
{
    guard lock(udp_mutex_);
    const std::int32_t wanted = config_singleton::get_toggle(menu_cs_multicast_udp_data) ? 1 : 0;
    if (wanted == multicast_mode_.load())
        return;
    apply_udp_mode(wanted == 1);
    // Stored even when no adapter was found, so that it is not tried again
    // until the option changes or the link is reset.
    multicast_mode_.store(wanted);
}

std::string network_communication::get_udp_destination() const
{
    guard lock(state_mutex_);
    return udp_destination_;
}

void network_communication::send_udp_message(const std::string& text)
{
    if (suspended_.load())
        return;
    try {
        guard lock(udp_mutex_);
        check_udp_mode();
        udp_send_socket_->send(text, to_port(cluster_udp_port_), get_udp_destination());
    } catch (const std::exception& e) {
        log_exception("send_udp_message", &e);
    } catch (...) {
        log_exception("send_udp_message", nullptr);
    }
}

std::string network_communication::get_udp_message()
{
    std::string message;
    try {
        guard lock(udp_mutex_);
        check_udp_mode();
        if (udp_receive_socket_->receive(message, to_port(cluster_udp_port_), "", 0, "") <= 0 || suspended_.load())
            message.clear();
    } catch (const std::exception& e) {
        log_exception("get_udp_message", &e);
    } catch (...) {
        log_exception("get_udp_message", nullptr);
    }
    return message;
}

std::vector<std::string> network_communication::get_show_control_udp_message()
{
    std::vector<std::string> messages;
    try {
        std::list<std::string> lines;
        show_control_server_->take_received(lines);
        messages.assign(std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
        std::int32_t port = 0;
        {
            guard lock(state_mutex_);
            port = udp_show_control_port_;
        }
        guard lock(udp_mutex_);
        std::string datagram;
        if (show_control_udp_socket_->receive(datagram, to_port(port), "", 0, "") > 0)
            messages.push_back(std::move(datagram));
    } catch (const std::exception& e) {
        log_exception("get_show_control_udp_message", &e);
    } catch (...) {
        log_exception("get_show_control_udp_message", nullptr);
    }
    return messages;
}

void network_communication::send_to_all_hosts(const std::string& text)
{
    {
        guard lock(udp_mutex_);
        show_control_udp_socket_->send(text, to_port(get_udp_show_control_port()), get_udp_destination());
    }
    show_control_server_->send_to_all(text);
}

std::vector<std::string> network_communication::get_host_keeper_messages()
{
    std::vector<std::string> messages;
    try {
        // The Host Keeper runs on this machine: the channel listens on the
        // loopback address only, never on the network.
        std::string datagram;
        if (host_keeper_socket_->receive(datagram, host_keeper_receive_port, "", 0, "127.0.0.1") <= 0)
            datagram.clear();
        {
            guard lock(udp_mutex_);
            host_keeper_sender_ = datagram.empty() ? std::string() : host_keeper_socket_->get_sender_address();
        }
        messages.push_back(std::move(datagram));
    } catch (const std::exception& e) {
        log_exception("get_host_keeper_messages", &e);
    } catch (...) {
        log_exception("get_host_keeper_messages", nullptr);
    }
    return messages;
}

std::string network_communication::get_host_keeper_sender() const
{
    guard lock(udp_mutex_);
    return host_keeper_sender_;
}

void network_communication::send_to_host_keeper(const std::string& text)
{
    host_keeper_socket_->send(text, host_keeper_send_port, "127.0.0.1");
}

} // namespace kesa::socket
