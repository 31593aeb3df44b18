// The cluster link: the thread that keeps a framed TCP connection open
// towards every other server of the cluster, with the hosts and their
// connection states, and the datagram channels through which the cluster,
// outside show controllers and the local Host Keeper reach this server.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/signal.h"
#include "kesa/threading/thread.h"

namespace kesa::socket {

class socket_udp;
class tcp_client;
class tcp_server;

/// Who this server is on the cluster network.
struct network_identity {
    /// Empty: the computer's host name.
    std::string host_name;
    /// Empty: the chosen adapter's address, with the servers listening on
    /// every interface. A dotted address: the cluster and show-control
    /// servers listen on it only and the cluster connections start from it,
    /// so that several servers can share one machine, each on its own
    /// address (127.0.0.1, 127.0.0.2...).
    std::string local_address;
};

/// The link between the servers of a cluster. The application model owns
/// one, enables it once the network id is chosen, and each frame takes what
/// arrived: cluster TCP messages, one cluster datagram, the show-control
/// messages and the Host Keeper commands.
///
/// Host names are compared in lower case. While suspended the link keeps
/// still: the cluster channels send nothing and drop what they receive;
/// show control and the Host Keeper go on.
class network_communication : public threading::thread {
public:
    /// Called for a typed cluster message with (payload, host name, host address).
    using message_handler =
        std::function<void(const std::string& payload, const std::string& host, const std::string& address)>;

    static constexpr const char* cluster_multicast_group = "236.11.11.8";
    static constexpr std::int32_t default_tcp_port = 55501;
    static constexpr std::int32_t default_udp_port = 55502;
    static constexpr std::int32_t default_show_control_port = 55503;
    static constexpr std::int32_t initial_cluster_server_port = 55506;
    static constexpr std::uint16_t host_keeper_receive_port = 56503;
    static constexpr std::uint16_t host_keeper_send_port = 56504;
    /// The hosts file, relative to the working directory.
    static constexpr const char* hosts_file_path = "config/network_config.dat";

    /// Starts both servers, makes the datagram sockets, reads the hosts
    /// file and moves to the default adapter. The thread is not started.
    explicit network_communication(std::int32_t cluster_udp_port, network_identity identity = {});
    /// Stops the thread, then closes every connection.
    ~network_communication() override;

    /// Starts the thread on first use, then lets it work (or idle).
    void set_enabled(bool enabled);
    bool is_enabled() const { return enabled_.load(); }
    /// The thread has run its start-up (hosts file read again).
    bool is_started() const;
    void set_suspended(bool suspended) { suspended_.store(suspended); }
    bool is_suspended() const { return suspended_.load(); }

    /// Moves the link to the adapter with that network id: new address,
    /// reopened servers, new datagram sockets, fresh connections. An id of 0
    /// or that no adapter has changes nothing.
    void set_network_id(std::int32_t network_id);
    std::int32_t get_network_id() const;

    /// The configured hosts: lower case, no duplicates, in order of addition.
    void add_host(const std::string& name);
    void remove_host(const std::string& name);
    void clear_hosts();
    std::vector<std::string> get_host_list() const;
    /// Hosts whose outgoing connection passed the last probe.
    std::vector<std::string> get_hosts() const;
    /// Hosts with a live connection to this server's cluster server.
    std::vector<std::string> get_incoming_hosts() const;
    /// Hosts registered within the last 2 s (kept while the link is idle).
    std::vector<std::string> get_discovered_hosts() const;
    /// A host announced its address and label.
    void register_host(const std::string& name, const std::string& address, const std::string& label);
    std::string get_host_address(const std::string& name) const;
    /// The label registered for exactly this name (no case change), else the name.
    std::string get_host_label(const std::string& name) const;

    void set_tcp_port(std::int32_t port, bool keep_clients);
    void set_udp_show_control_port(std::int32_t port);
    std::int32_t get_tcp_port() const;
    /// Kept in the hosts file for the show clock's time sync; the link
    /// itself never uses it.
    std::int32_t get_udp_port() const;
    void set_udp_port(std::int32_t port);
    std::int32_t get_udp_show_control_port() const;
    std::int32_t get_cluster_udp_port() const { return cluster_udp_port_; }
    /// This server's host name (lower case) and address on the cluster.
    std::string get_local_host_name() const;
    std::string get_local_address() const;

    /// Queues the text on every incoming cluster connection.
    void send_tcp_message(const std::string& text);
    /// The same with the type as 4 little-endian bytes in front.
    void send_typed_message(std::int32_t type, const std::string& text);
    /// Hands typed messages to their handlers and returns every other
    /// cluster message received since the last call, oldest first.
    std::vector<std::string> get_tcp_messages();
    /// Handlers run on the link thread or within `get_tcp_messages`.
    void add_message_handler(std::uint32_t type, message_handler handler);
    void remove_message_handler(std::uint32_t type);

    /// One datagram to all servers: the multicast group or the adapter's
    /// broadcast address, following the option "Multicast UDP data".
    void send_udp_message(const std::string& text);
    /// One cluster datagram, or an empty text.
    std::string get_udp_message();
    /// The show-control lines received over TCP, then one show-control
    /// datagram when there was one.
    std::vector<std::string> get_show_control_udp_message();
    /// Answers show control: one datagram to the cluster destination and
    /// one line to every show-control TCP client.
    void send_to_all_hosts(const std::string& text);
    /// One datagram of the Host Keeper (an empty text when none waited).
    std::vector<std::string> get_host_keeper_messages();
    /// The address the last Host Keeper datagram came from.
    std::string get_host_keeper_sender() const;
    void send_to_host_keeper(const std::string& text);
    /// Where cluster datagrams and show-control replies go.
    std::string get_udp_destination() const;
    /// -1 undetermined, 0 broadcast, 1 multicast.
    std::int32_t get_multicast_mode() const { return multicast_mode_.load(); }

    /// Reads the hosts file (creating it from the current values when missing).
    void read_hosts();
    /// Writes the hosts and ports to `path`; a file that cannot be created
    /// is silently not written.
    void write_hosts(const std::string& path) const;
    /// The hosts file's text.
    void write_hosts(std::ostream& out) const;

    /// The host states changed; emitted on the publishing thread with the
    /// link's state lock held.
    signal<> hosts_changed;

protected:
    void on_start() override;
    void run(void* argument) override;

private:
    void update_clients();
    void check_connections();
    void dispatch_messages();
    void expire_discovered_hosts();
    void publish_host_states();
    void reset_link();
    void create_udp_sockets();
    void apply_udp_mode(bool multicast);
    void check_udp_mode();
    bool is_working() const;
    std::string own_host_name() const;
    void apply_hosts_file(std::istream& in);

    std::unique_ptr<tcp_server> show_control_server_;
    std::unique_ptr<tcp_server> cluster_server_;
    std::unique_ptr<socket_udp> udp_send_socket_;
    std::unique_ptr<socket_udp> udp_receive_socket_;
    std::unique_ptr<socket_udp> show_control_udp_socket_;
    std::unique_ptr<socket_udp> host_keeper_socket_;
    std::string host_keeper_sender_;

    std::map<std::string, std::string> host_addresses_;
    std::map<std::string, std::string> host_names_;
    std::map<std::string, std::string> host_labels_;
    std::map<std::string, std::int64_t> last_seen_;
    std::map<std::string, std::unique_ptr<tcp_client>> clients_;
    std::vector<std::string> incoming_hosts_;
    std::vector<std::string> connected_hosts_;
    std::vector<std::string> hosts_;

    mutable std::recursive_mutex state_mutex_;
    mutable std::recursive_mutex server_mutex_;
    mutable std::recursive_mutex client_map_mutex_;
    mutable std::recursive_mutex udp_mutex_;

    const network_identity identity_;
    std::int32_t network_id_ = 0;
    std::string local_host_name_;
    std::string local_address_;
    std::string udp_destination_ = cluster_multicast_group;
    std::int32_t tcp_port_ = default_tcp_port;
    std::int32_t udp_port_ = default_udp_port;
    std::int32_t udp_show_control_port_ = default_show_control_port;
    const std::int32_t cluster_udp_port_;
    std::int32_t cycle_period_ms_ = 100;
    std::atomic<std::int32_t> multicast_mode_{-1};
    std::atomic<bool> enabled_{false};
    bool started_ = false;
    bool launched_ = false;
    bool running_ = false;
    bool stop_requested_ = false;
    bool stopped_ = true;
    std::atomic<bool> suspended_{false};
    // Wakes the thread's pause when it is asked to stop.
    std::condition_variable_any wake_;

    std::map<std::uint32_t, message_handler> message_handlers_;
    std::vector<std::string> received_messages_;
};

} // namespace kesa::socket
