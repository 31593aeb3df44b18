#include "kesa/socket/mesh_network.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <istream>
#include <ostream>
#include <vector>

#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/socket/socket_udp.h"
#include "kesa/xml_utils.h"

namespace kesa::socket {

namespace {

constexpr std::uint64_t default_buffer_size = 32768;

// One time stamp for every mesh of the process, as the message says.
throttle_site g_too_big_site;

} // namespace

void message_queue::push(std::string message)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(std::move(message));
    }
    cv_.notify_one();
}

bool message_queue::pop(std::string& message, std::int64_t timeout_ms)
{
    message.clear();
    std::unique_lock<std::mutex> lock(mutex_);
    if (!cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [this] { return !messages_.empty(); }))
        return false;
    message = std::move(messages_.front());
    messages_.pop_front();
    return true;
}

std::size_t message_queue::size() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

void message_queue::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
}

/// The sender's addresses, recomputed by whichever thread changes the table.
struct mesh_network::destination_list {
    std::mutex mutex;
    std::vector<std::string> addresses;
};

/// The receiver's group membership.
struct mesh_network::membership_state {
    std::mutex mutex;
    socket_udp* socket = nullptr;
    bool joined = false;
};

mesh_network::mesh_network(std::uint16_t port) : port_(port) {}

mesh_network::~mesh_network()
{
    stop();
}

std::uint64_t mesh_network::effective_buffer_size() const
{
    const std::uint64_t size = buffer_size_.load();
    return size == 0 ? default_buffer_size : size;
}

void mesh_network::start()
{
    std::lock_guard<std::recursive_mutex> run(run_mutex_);
    if (sender_thread_.joinable())
        return;

    std::string group;
    std::string own_address;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        group = multicast_ip_;
        const auto own = servers_.find(own_name_);
        if (own != servers_.end())
            own_address = own->second.address;
    }
    const auto buffer = static_cast<std::int32_t>(std::min<std::uint64_t>(effective_buffer_size(), INT32_MAX));
    const std::uint16_t port = port_.load();

    send_socket_ = std::make_unique<socket_udp>(1);
    // Datagrams leave from the own server's address, so that in multicast
    // mode the receivers can tell the servers of one machine apart.
    if (!own_address.empty())
        send_socket_->bind(0, own_address);
    send_socket_->set_socket_mode(1);
    send_socket_->set_send_buffer_size(buffer);
    sender_thread_ = std::thread([this] { sender_thread(); });

    // Options after the binding: binding opens a fresh handle.
    receive_socket_ = std::make_unique<socket_udp>(0);
    receive_socket_->set_socket_shared(true);
    receive_socket_->bind(port, group.empty() ? own_address : std::string());
    receive_socket_->set_receive_buffer_size(buffer);
    if (!group.empty())
        receive_socket_->join_multicast_group(group, "");
    receiver_thread_ = std::thread([this] { receiver_thread(); });
}

bool mesh_network::stop()
{
    std::lock_guard<std::recursive_mutex> run(run_mutex_);
    const bool was_started = sender_thread_.joinable();
    if (was_started) {
        stop_requested_.store(true);
        queue_.push(std::string());
        sender_thread_.join();
        send_socket_->close();
        send_socket_.reset();
        queue_.clear();
        // Nothing is sent while stopped: sends are dropped instead of
        // piling up for a start that may never come.
        has_destinations_.store(false);
        stop_requested_.store(false);
    }
    if (receiver_thread_.joinable()) {
        receiver_stopping_.store(true);
        receive_socket_->close();
        receiver_thread_.join();
        receiver_stopping_.store(false);
        receive_socket_.reset();
    }
    return was_started;
}

bool mesh_network::is_started() const
{
    std::lock_guard<std::recursive_mutex> run(run_mutex_);
    return sender_thread_.joinable();
}

void mesh_network::send(const void* data, std::uint64_t size)
{
    if (!has_destinations_.load() || (!data && size > 0))
        return;
    queue_.push(std::string(static_cast<const char*>(data), static_cast<std::size_t>(size)));
}

void mesh_network::update_destinations(destination_list& list)
{
    std::lock_guard<std::mutex> list_lock(list.mutex);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    list.addresses.clear();
    const auto own = servers_.find(own_name_);
    if (own != servers_.end()) {
        for (const std::string& name : own->second.destinations) {
            if (name == own_name_)
                continue;
            const auto server = servers_.find(name);
            if (server != servers_.end() && !server->second.inactive)
                list.addresses.push_back(server->second.address);
        }
    }
    has_destinations_.store(!list.addresses.empty());
}

void mesh_network::sender_thread()
{
    destination_list list;
    auto token = topology_changed_.connect([this, &list] { update_destinations(list); });
    update_destinations(list);

    std::string group;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        group = multicast_ip_;
    }
    const std::uint16_t port = port_.load();
    std::string message;
    while (queue_.pop(message) && !stop_requested_.load()) {
        std::lock_guard<std::mutex> list_lock(list.mutex);
        const auto size = static_cast<std::int32_t>(std::min<std::size_t>(message.size(), INT32_MAX));
        if (!group.empty()) {
            send_socket_->send(message.data(), size, port, group);
            continue;
        }
        for (const std::string& address : list.addresses)
            send_socket_->send(message.data(), size, port, address);
    }
    token.reset();
}

void mesh_network::update_membership(membership_state& state)
{
    std::lock_guard<std::mutex> state_lock(state.mutex);
    std::string group;
    bool subscribed = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        group = multicast_ip_;
        for (const auto& [name, server] : servers_) {
            if (name != own_name_ && !server.inactive && server.destinations.count(own_name_) != 0) {
                subscribed = true;
                break;
            }
        }
    }
    if (group.empty())
        return;
    if (!subscribed && state.joined) {
        state.socket->leave_multicast_group(group, "");
        state.joined = false;
    } else if (subscribed && !state.joined) {
        state.socket->join_multicast_group(group, "");
        state.joined = true;
    }
}

void mesh_network::receiver_thread()
{
    std::string group;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        group = multicast_ip_;
    }
    const std::string label =
        "mesh_network::receiver_thread() - " + group + ":" + std::to_string(static_cast<unsigned>(port_.load()));
    socket_udp& socket = *receive_socket_;

    membership_state membership;
    membership.socket = &socket;
    // start joined the group before this thread existed.
    membership.joined = !group.empty();
    auto token = topology_changed_.connect([this, &membership] { update_membership(membership); });
    update_membership(membership);

    const std::uint64_t buffer_size = effective_buffer_size();
    std::vector<char> buffer(static_cast<std::size_t>(buffer_size), 0);
    const auto capacity = static_cast<std::int32_t>(std::min<std::uint64_t>(buffer_size, INT32_MAX));

    for (;;) {
        const std::int32_t received = socket.receive_from(buffer.data(), capacity);
        if (received == 0)
            continue; // an empty datagram carries nothing; the mesh goes on
        if (received < 0) {
            const std::int32_t e = get_last_socket_error();
            if (e == error::msg_size) {
                log_throttled(g_too_big_site, 5000, log_level_error, std::string(),
                              label + " - Packet is too big (>" + std::to_string(buffer_size) + ") - Dropped.");
                continue;
            }
            // The socket may be closed before this thread first waits on it.
            if (e != error::intr && !receiver_stopping_.load())
                log_error() << label << " - Network reception error: " << socket_error_name(e);
            break;
        }
        if (!group.empty()) {
            const std::string source = socket.get_sender_address();
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            const auto name = names_by_address_.find(source);
            const auto server = servers_.find(name == names_by_address_.end() ? std::string() : name->second);
            if (server == servers_.end() || server->second.destinations.count(own_name_) == 0)
                continue;
        }
        data_received.emit(buffer.data(), static_cast<std::uint64_t>(received));
    }
    token.reset();
}

void mesh_network::set_servers(const std::string& own_name, const std::vector<mesh_server_entry>& servers)
{
    {
        std::lock_guard<std::recursive_mutex> run(run_mutex_);
        const bool was_started = stop();
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            std::map<std::string, mesh_server> table;
            for (const mesh_server_entry& entry : servers) {
                mesh_server& server = table[entry.name];
                server.name = entry.name;
                server.address = entry.address;
                server.inactive = entry.inactive;
            }
            for (auto& [name, server] : table) {
                const auto old = servers_.find(name);
                if (old == servers_.end())
                    continue;
                for (const std::string& destination : old->second.destinations)
                    if (table.count(destination) != 0)
                        server.destinations.insert(destination);
            }
            names_by_address_.clear();
            for (const auto& [name, server] : table)
                names_by_address_[server.address] = name;
            servers_ = std::move(table);
            own_name_ = own_name;
        }
        if (was_started)
            start();
    }
    changed.emit();
}

void mesh_network::set_subscription(const std::string& server, const std::string& destination, bool add)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        const auto it = servers_.find(server);
        if (it == servers_.end())
            return;
        if (add)
            it->second.destinations.insert(destination);
        else
            it->second.destinations.erase(destination);
    }
    // Emitted without the mesh lock: the recompute slots take their own
    // thread's lock first and the mesh lock second.
    topology_changed_.emit();
}

void mesh_network::set_multicast_ip(const std::string& ip)
{
    std::lock_guard<std::recursive_mutex> run(run_mutex_);
    const bool was_started = stop();
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        multicast_ip_ = ip;
    }
    if (was_started)
        start();
}

void mesh_network::set_port(std::uint16_t port)
{
    std::lock_guard<std::recursive_mutex> run(run_mutex_);
    const bool was_started = stop();
    port_.store(port);
    if (was_started)
        start();
}

void mesh_network::set_buffer_size(std::uint64_t size)
{
    buffer_size_.store(size);
}

std::string mesh_network::get_own_name() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return own_name_;
}

std::string mesh_network::get_multicast_ip() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return multicast_ip_;
}

std::vector<std::string> mesh_network::get_server_names() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::string> names;
    names.reserve(servers_.size());
    for (const auto& entry : servers_)
        names.push_back(entry.first);
    return names;
}

bool mesh_network::is_inactive(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto it = servers_.find(name);
    return it == servers_.end() || it->second.inactive;
}

bool mesh_network::is_subscribed(const std::string& server, const std::string& destination) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto it = servers_.find(server);
    return it != servers_.end() && it->second.destinations.count(destination) != 0;
}

void mesh_network::write_xml(std::ostream& os) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    xml_utils::xml_writer writer(os);
    writer.begin("mesh_network");
    for (const auto& [name, server] : servers_) {
        writer.write("server", [&](xml_utils::xml_writer w) {
            w.write("name", name);
            for (const std::string& destination : server.destinations)
                w.write("destinations", destination);
        });
    }
    writer.write("port", static_cast<std::int32_t>(port_.load()));
    writer.write("multicast_ip", multicast_ip_);
    writer.end("mesh_network");
}

void mesh_network::read_xml(std::istream& is)
{
    {
        std::lock_guard<std::recursive_mutex> run(run_mutex_);
        const bool was_started = stop();
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            xml_utils::xml_reader reader(is);
            reader.read_element("mesh_network", [&] {
                std::int32_t port = 0;
                reader.on("server", [&] {
                    std::string name;
                    std::vector<std::string> destinations;
                    reader.on("name", name);
                    reader.on("destinations", [&] {
                        std::string destination;
                        xml_utils::read_text(reader.stream(), destination);
                        destinations.push_back(std::move(destination));
                    });
                    reader.parse();
                    mesh_server& server = servers_[name];
                    server.name = name;
                    server.destinations = std::set<std::string>(destinations.begin(), destinations.end());
                });
                reader.on("multicast_ip", multicast_ip_);
                reader.on("port", port);
                reader.parse();
                port_.store(static_cast<std::uint16_t>(port));
            });
        }
        changed.emit();
        topology_changed_.emit();
        if (was_started)
            start();
    }
}

} // namespace kesa::socket
