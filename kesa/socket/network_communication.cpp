#include "kesa/socket/network_communication.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/network_log_manager.h"
#include "kesa/socket/mesh_network.h"
#include "kesa/socket/network_adapter_manager.h"
#include "kesa/socket/socket_udp.h"
#include "kesa/socket/tcp_client.h"
#include "kesa/socket/tcp_server.h"
#include "kesa/string_utils.h"
#include "kesa/system/system_info.h"
#include "kesa/timing/clock.h"
#include "kesa/timing/measurement.h"

namespace kesa::socket {

namespace {

using guard = std::lock_guard<std::recursive_mutex>;

bool contains(const std::vector<std::string>& names, const std::string& name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

network_communication::network_communication(std::int32_t cluster_udp_port, network_identity identity)
    : threading::thread("network_communication"), identity_(std::move(identity)), cluster_udp_port_(cluster_udp_port)
{
    host_keeper_socket_ = std::make_unique<socket_udp>(1);
    host_keeper_socket_->set_socket_shared(true);

    show_control_server_ = std::make_unique<tcp_server>(default_show_control_port, identity_.local_address);
    cluster_server_ = std::make_unique<tcp_server>(initial_cluster_server_port, identity_.local_address);

    create_udp_sockets();
    read_hosts();

    network_adapter adapter;
    if (network_adapter_manager::instance().get_default_adapter(adapter)) {
        set_network_id(adapter.network_id);
        const std::string name = own_host_name();
        register_host(name, identity_.local_address.empty() ? adapter.ip : identity_.local_address, name);
    }

    {
        guard lock(server_mutex_);
        // Each cluster connection keeps at most 100 queued messages; the
        // server has no connection yet.
        cluster_server_->set_max_messages(100);
    }
    show_control_server_->set_delimiter("\n");
    show_control_server_->set_probe_period_ms(1000);
}

network_communication::~network_communication()
{
    const std::int64_t start_ms = timing::get_monotonic_ms();
    timing::scoped_duration duration("network_com::destructor", 0);
    log_info() << "Network Communication V3 : shutting down\n";

    bool launched = false;
    {
        guard lock(state_mutex_);
        running_ = false;
        stop_requested_ = true;
        launched = launched_;
    }
    wake_.notify_all();
    for (;;) {
        {
            guard lock(state_mutex_);
            if (stopped_)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (launched)
        join();

    log_info() << "Network Communication V3 : closing all TCP connection\n";
    {
        guard lock(client_map_mutex_);
        for (auto& [name, client] : clients_)
            client->stop(false);
        clients_.clear();
    }
    log_info() << "Network Communication V3 : TCP connection closed\n";
    log_info() << "network_com::destructor duration: "
               << static_cast<double>(timing::get_monotonic_ms() - start_ms) / 1000.0 << " sec\n";
}

std::string network_communication::own_host_name() const
{
    return string_utils::to_lower(identity_.host_name.empty() ? system::get_host_name() : identity_.host_name);
}

void network_communication::set_enabled(bool enabled)
{
    bool launch = false;
    {
        guard lock(state_mutex_);
        if (!launched_ && !stop_requested_) {
            launched_ = true;
            stopped_ = false;
            launch = true;
        }
    }
    if (launch) {
        start();
        // Until the thread has read the hosts file again, at most a while.
        for (int i = 0; i < 500 && !is_started(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    enabled_.store(enabled);
}

bool network_communication::is_started() const
{
    guard lock(state_mutex_);
    return started_;
}

bool network_communication::is_working() const
{
    guard lock(state_mutex_);
    return enabled_.load() && running_;
}

void network_communication::on_start()
{
    read_hosts();
    update_clients();
    guard lock(state_mutex_);
    started_ = true;
}

void network_communication::run(void*)
{
    {
        std::unique_lock<std::recursive_mutex> lock(state_mutex_);
        // A stop that came before the thread got here ends it at once.
        if (stop_requested_) {
            stopped_ = true;
            return;
        }
        running_ = true;
    }
    for (;;) {
        {
            std::unique_lock<std::recursive_mutex> lock(state_mutex_);
            if (!running_) {
                stopped_ = true;
                return;
            }
            wake_.wait_for(lock, std::chrono::milliseconds(cycle_period_ms_), [this] { return !running_; });
            if (!running_) {
                stopped_ = true;
                return;
            }
        }
        if (enabled_.load() && !suspended_.load()) {
            update_clients();
            check_connections();
            dispatch_messages();
            expire_discovered_hosts();
        }
    }
}

void network_communication::set_network_id(std::int32_t network_id)
{
    bool changed = false;
    {
        guard lock(state_mutex_);
        if (network_id == network_id_)
            return;
        auto& adapters = network_adapter_manager::instance();
        network_adapter adapter;
        if (network_id != 0 && adapters.find_by_network_id(network_id, adapter)) {
            local_address_ = identity_.local_address.empty() ? adapter.ip : identity_.local_address;
            udp_destination_ = adapter.broadcast;
            for (const network_adapter& a : adapters.get_adapters()) {
                if (a.ip == local_address_) {
                    udp_destination_ = a.broadcast;
                    break;
                }
            }
            local_host_name_ = own_host_name();
            network_id_ = network_id;
            changed = true;
        }
    }
    if (changed)
        reset_link();
}

std::int32_t network_communication::get_network_id() const
{
    guard lock(state_mutex_);
    return network_id_;
}

void network_communication::reset_link()
{
    {
        guard lock(client_map_mutex_);
        for (auto& [name, client] : clients_)
            tcp_client_garbage_collector::instance().add(client.release());
        clients_.clear();
    }
    std::int32_t tcp_port = 0;
    std::int32_t show_control_port = 0;
    {
        guard lock(state_mutex_);
        tcp_port = tcp_port_;
        show_control_port = udp_show_control_port_;
    }
    {
        guard lock(server_mutex_);
        cluster_server_->reopen(tcp_port);
        show_control_server_->reopen(show_control_port);
    }
    apply_udp_mode(multicast_mode_.load() == 1);
    guard lock(state_mutex_);
    incoming_hosts_.clear();
    connected_hosts_.clear();
    publish_host_states();
}

void network_communication::add_host(const std::string& name)
{
    guard lock(state_mutex_);
    const std::string host = string_utils::to_lower(name);
    if (contains(hosts_, host))
        return;
    hosts_.push_back(host);
    publish_host_states();
}

void network_communication::remove_host(const std::string& name)
{
    guard lock(state_mutex_);
    const auto it = std::find(hosts_.begin(), hosts_.end(), string_utils::to_lower(name));
    if (it == hosts_.end())
        return;
    hosts_.erase(it);
    publish_host_states();
}

void network_communication::clear_hosts()
{
    guard lock(state_mutex_);
    hosts_.clear();
    publish_host_states();
}

std::vector<std::string> network_communication::get_host_list() const
{
    guard lock(state_mutex_);
    return hosts_;
}

std::vector<std::string> network_communication::get_hosts() const
{
    guard lock(state_mutex_);
    return suspended_.load() ? std::vector<std::string>() : connected_hosts_;
}

std::vector<std::string> network_communication::get_incoming_hosts() const
{
    guard lock(state_mutex_);
    return suspended_.load() ? std::vector<std::string>() : incoming_hosts_;
}

std::vector<std::string> network_communication::get_discovered_hosts() const
{
    guard lock(state_mutex_);
    std::vector<std::string> names;
    for (const auto& entry : last_seen_)
        names.push_back(entry.first);
    return names;
}

void network_communication::register_host(const std::string& name, const std::string& address,
                                          const std::string& label)
{
    guard lock(state_mutex_);
    const std::string host = string_utils::to_lower(name);
    host_addresses_[host] = address;
    host_names_[address] = host;
    host_labels_[host] = label;
    last_seen_[host] = timing::get_monotonic_ms();
}

std::string network_communication::get_host_address(const std::string& name) const
{
    guard lock(state_mutex_);
    const auto it = host_addresses_.find(string_utils::to_lower(name));
    return it == host_addresses_.end() ? std::string() : it->second;
}

std::string network_communication::get_host_label(const std::string& name) const
{
    guard lock(state_mutex_);
    const auto it = host_labels_.find(name);
    return it == host_labels_.end() ? name : it->second;
}

void network_communication::set_tcp_port(std::int32_t port, bool keep_clients)
{
    {
        guard lock(state_mutex_);
        tcp_port_ = port;
    }
    {
        guard lock(server_mutex_);
        cluster_server_->set_port(port);
    }
    guard lock(client_map_mutex_);
    if (keep_clients) {
        for (auto& [name, client] : clients_)
            client->set_port(port, false);
        return;
    }
    for (auto& [name, client] : clients_)
        tcp_client_garbage_collector::instance().add(client.release());
    clients_.clear();
}

void network_communication::set_udp_show_control_port(std::int32_t port)
{
    {
        guard lock(state_mutex_);
        udp_show_control_port_ = port;
    }
    guard lock(server_mutex_);
    show_control_server_->set_port(port);
}

std::int32_t network_communication::get_tcp_port() const
{
    guard lock(state_mutex_);
    return tcp_port_;
}

std::int32_t network_communication::get_udp_port() const
{
    guard lock(state_mutex_);
    return udp_port_;
}

void network_communication::set_udp_port(std::int32_t port)
{
    guard lock(state_mutex_);
    udp_port_ = port;
}

std::int32_t network_communication::get_udp_show_control_port() const
{
    guard lock(state_mutex_);
    return udp_show_control_port_;
}

std::string network_communication::get_local_host_name() const
{
    guard lock(state_mutex_);
    return local_host_name_;
}

std::string network_communication::get_local_address() const
{
    guard lock(state_mutex_);
    return local_address_;
}

void network_communication::update_clients()
{
    std::vector<std::string> hosts;
    {
        guard lock(state_mutex_);
        hosts = hosts_;
    }
    {
        guard lock(client_map_mutex_);
        for (auto it = clients_.begin(); it != clients_.end();) {
            if (contains(hosts, it->first)) {
                ++it;
                continue;
            }
            tcp_client_garbage_collector::instance().add(it->second.release());
            it = clients_.erase(it);
        }
    }
    for (const std::string& name : hosts) {
        if (!is_working())
            return;
        guard lock(client_map_mutex_);
        const std::string address = get_host_address(name);
        std::string local_host_name;
        std::int32_t port = 0;
        {
            guard state(state_mutex_);
            local_host_name = local_host_name_;
            port = tcp_port_;
        }
        if (name == local_host_name || address.empty() || clients_.count(name) != 0)
            continue;
        auto client = std::make_unique<tcp_client>(address, port, std::string(message_delimiter),
                                                   "network_communication::update_clients", identity_.local_address);
        client->set_line_mode(false);
        clients_[name] = std::move(client);
    }
}

void network_communication::check_connections()
{
    std::vector<std::string> addresses;
    {
        guard lock(server_mutex_);
        addresses = cluster_server_->get_clients();
    }
    std::vector<std::string> incoming;
    for (const std::string& address : addresses) {
        guard lock(state_mutex_);
        const auto it = host_names_.find(address);
        if (it != host_names_.end())
            incoming.push_back(it->second);
    }
    std::vector<std::string> connected;
    {
        guard lock(client_map_mutex_);
        for (auto& [name, client] : clients_) {
            if (!is_working())
                return;
            if (client->is_connected_and_valid())
                connected.push_back(name);
        }
    }
    guard lock(state_mutex_);
    const bool changed = connected != connected_hosts_ || incoming != incoming_hosts_;
    connected_hosts_ = std::move(connected);
    incoming_hosts_ = std::move(incoming);
    if (changed)
        publish_host_states();
}

void network_communication::dispatch_messages()
{
    guard lock(client_map_mutex_);
    for (auto& [name, client] : clients_) {
        std::vector<std::string> messages;
        client->take_received(messages);
        if (suspended_.load())
            continue;
        for (std::string& message : messages) {
            if (message.size() < 5) {
                received_messages_.push_back(std::move(message));
                continue;
            }
            const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
            const std::uint32_t type = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                       static_cast<std::uint32_t>(bytes[2]) << 16 |
                                       static_cast<std::uint32_t>(bytes[3]) << 24;
            const auto handler = message_handlers_.find(type);
            if (handler == message_handlers_.end()) {
                received_messages_.push_back(std::move(message));
                continue;
            }
            handler->second(message.substr(4), name, get_host_address(name));
        }
    }
}

void network_communication::expire_discovered_hosts()
{
    guard lock(state_mutex_);
    const std::int64_t oldest = timing::get_monotonic_ms() - 20 * static_cast<std::int64_t>(cycle_period_ms_);
    for (auto it = last_seen_.begin(); it != last_seen_.end();)
        it = it->second < oldest ? last_seen_.erase(it) : std::next(it);
}

void network_communication::publish_host_states()
{
    guard lock(state_mutex_);
    std::vector<mesh_server_entry> servers;
    servers.reserve(hosts_.size());
    for (const std::string& name : hosts_) {
        mesh_server_entry entry;
        entry.name = name;
        entry.address = get_host_address(name);
        entry.inactive = name != local_host_name_ && !(contains(connected_hosts_, name) && contains(incoming_hosts_, name));
        servers.push_back(std::move(entry));
    }
    log_manager::instance().get_network_log().get_network().set_servers(local_host_name_, servers);
    monitoring::profiler_manager::instance().set_mesh_servers(local_host_name_, servers);
    hosts_changed.emit();
}

void network_communication::send_tcp_message(const std::string& text)
{
    guard lock(server_mutex_);
    if (!suspended_.load())
        cluster_server_->send_to_all(text);
}

void network_communication::send_typed_message(std::int32_t type, const std::string& text)
{
    const auto value = static_cast<std::uint32_t>(type);
    std::string message;
    message.reserve(4 + text.size());
    for (int shift = 0; shift < 32; shift += 8)
        message.push_back(static_cast<char>((value >> shift) & 0xFFu));
    message += text;
    send_tcp_message(message);
}

std::vector<std::string> network_communication::get_tcp_messages()
{
    guard lock(client_map_mutex_);
    dispatch_messages();
    std::vector<std::string> messages;
    messages.swap(received_messages_);
    return messages;
}

void network_communication::add_message_handler(std::uint32_t type, message_handler handler)
{
    guard lock(client_map_mutex_);
    message_handlers_[type] = std::move(handler);
}

void network_communication::remove_message_handler(std::uint32_t type)
{
    guard lock(client_map_mutex_);
    message_handlers_.erase(type);
}

} // namespace kesa::socket
