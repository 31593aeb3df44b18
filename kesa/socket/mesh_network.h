// The UDP mesh between the named servers of a cluster: every server chooses
// the servers it sends to, one queued message is one datagram and one
// accepted datagram is one notification. The log manager's network log and
// the profiler's data sharing each own a mesh; the cluster link supplies the
// servers and their addresses.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/signal.h"

namespace kesa::socket {

class socket_udp;

/// One server as a supplier of the server list hands it over.
struct mesh_server_entry {
    std::string name;
    /// Dotted IPv4 address; empty while unknown.
    std::string address;
    /// Neither sent to nor counted as a subscriber.
    bool inactive = false;
};

/// One entry of the server table.
struct mesh_server {
    std::string name;
    std::string address;
    bool inactive = false;
    /// Names of the servers this server sends to.
    std::set<std::string> destinations;
};

/// First-in first-out byte strings for one consuming thread. A pop takes a
/// message whenever one is queued and waits only while the queue is empty.
class message_queue : public noncopyable {
public:
    static constexpr std::int64_t default_timeout_ms = 2147483647;

    void push(std::string message);
    /// The oldest message; false (and `message` empty) when none came
    /// within the time-out.
    bool pop(std::string& message, std::int64_t timeout_ms = default_timeout_ms);
    std::size_t size() const;
    /// Discards every queued message.
    void clear();

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::string> messages_;
};

/// Exchanges datagrams with the servers of the table. Unicast (no multicast
/// group): one datagram per destination address, every datagram received
/// on the own address is accepted. Multicast: one datagram to the group,
/// and a received datagram is accepted only when its sender, found by its
/// address, lists this server as a destination.
class mesh_network : public noncopyable {
public:
    /// Stopped, with an empty table; nothing is opened.
    explicit mesh_network(std::uint16_t port);
    /// Stops first.
    virtual ~mesh_network();

    /// Opens the sockets and starts the sender and receiver threads; nothing
    /// when already started. Throws std::system_error when a thread cannot
    /// be created.
    void start();
    /// Ends both threads, closes the sockets and drops what is still queued;
    /// true when it was started. Never from a `data_received` slot.
    bool stop();
    bool is_started() const;

    /// Queues a copy while the own server has a destination; drops it
    /// otherwise. Never waits for the network.
    void send(const void* data, std::uint64_t size);

    /// Replaces the table (keeping the subscriptions of names that stay) and
    /// the own name; restarts a running mesh, then emits `changed`.
    void set_servers(const std::string& own_name, const std::vector<mesh_server_entry>& servers);
    /// Adds `destination` to (or removes it from) the destinations of a
    /// known `server`; an unknown server changes nothing.
    void set_subscription(const std::string& server, const std::string& destination, bool add);
    /// An empty group means unicast. Restarts a running mesh.
    void set_multicast_ip(const std::string& ip);
    /// Restarts a running mesh.
    void set_port(std::uint16_t port);
    /// Socket buffers and the largest accepted datagram (0: 32768); from the
    /// next start on.
    void set_buffer_size(std::uint64_t size);

    std::string get_own_name() const;
    std::string get_multicast_ip() const;
    std::uint16_t get_port() const { return port_.load(); }
    /// The sender's last look at the table found a server to send to.
    bool has_destinations() const { return has_destinations_.load(); }
    /// Every name of the table, in name order.
    std::vector<std::string> get_server_names() const;
    /// True for a name that is not in the table.
    bool is_inactive(const std::string& name) const;
    bool is_subscribed(const std::string& server, const std::string& destination) const;

    /// The "mesh_network" element: subscriptions, port and group.
    void write_xml(std::ostream& os) const;
    /// Reads that element when it comes next (otherwise leaves the stream
    /// where it was); restarts a running mesh either way.
    void read_xml(std::istream& is);

    /// The settings or the server list changed.
    signal<> changed;
    /// One accepted datagram, on the receiver thread. The bytes are only
    /// valid during the call.
    signal<const char*, std::uint64_t> data_received;

private:
    struct destination_list;
    struct membership_state;

    void sender_thread();
    void receiver_thread();
    void update_destinations(destination_list& list);
    void update_membership(membership_state& state);
    std::uint64_t effective_buffer_size() const;

    // Start and stop are serialised by this lock; the threads never take it.
    mutable std::recursive_mutex run_mutex_;
    // The mesh lock: table, own name, group and address table.
    mutable std::recursive_mutex mutex_;

    std::thread sender_thread_;
    std::unique_ptr<socket_udp> send_socket_;
    std::atomic<bool> stop_requested_{false};
    /// Raised while `stop` closes the receiving socket: the receiver's
    /// failing receive is then the stop, not an error.
    std::atomic<bool> receiver_stopping_{false};
    std::atomic<bool> has_destinations_{false};
    message_queue queue_;
    signal<> topology_changed_;
    std::thread receiver_thread_;
    std::unique_ptr<socket_udp> receive_socket_;
    std::atomic<std::uint16_t> port_;
    std::string multicast_ip_;
    std::string own_name_;
    std::map<std::string, mesh_server> servers_;
    std::map<std::string, std::string> names_by_address_;
    std::atomic<std::uint64_t> buffer_size_{0};
};

} // namespace kesa::socket
