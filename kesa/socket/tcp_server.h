// A thread that listens on one TCP port, serves every accepted client with a
// framed connection, probes them, forgets lost ones and gathers what they
// send into one list of messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/socket/socket.h"
#include "kesa/socket/wake_event.h"
#include "kesa/threading/thread.h"

namespace kesa::socket {

class peer_socket;
class socket_server;
class unfinished_budget;

/// Callers never see a client object: they send texts to all clients or to
/// one address and take the gathered messages as plain texts.
class tcp_server : public threading::thread {
public:
    /// Listens on `port` (0: a free port, which becomes the port) and
    /// starts the thread. A port that cannot be bound leaves a server that
    /// accepts nothing. A dotted `local_address` listens on that address
    /// only, for this and every later port.
    explicit tcp_server(std::int32_t port, const std::string& local_address = std::string());
    ~tcp_server() override;

    void start_tcp_server();
    /// Asks the thread to end and waits for it; connections stay open.
    void stop();
    /// Stops, closes every connection, listens on `port` and starts again.
    void reopen(std::int32_t port);
    /// Reopens unless `port` is the current one.
    void set_port(std::int32_t port);

    /// Queues the text and the delimiter, built once, on every connection.
    void send_to_all(const std::string& text);
    /// The same, to the first connection whose peer has `address`.
    void send_to_client(const std::string& text, const std::string& address);
    void set_delimiter(const std::string& delimiter);
    std::string get_delimiter() const;

    /// Moves every gathered message into `out` (its content is replaced).
    void take_received(std::list<std::string>& out);
    /// The dotted address of every live connection, in order of acceptance.
    std::vector<std::string> get_clients() const;
    std::int32_t get_client_count() const;
    /// The longest outgoing queue of any connection, in frames.
    std::int32_t get_max_queue_size() const;

    /// Keep-alive period in ms; 0 or less turns probing off.
    void set_probe_period_ms(std::int64_t period_ms);
    /// Given to connections accepted afterwards as their queue bound.
    void set_max_messages(std::int32_t max_messages);
    /// New connections get TCP_NODELAY.
    void set_tcp_no_delay(bool on);
    /// Bound of one connection's unfinished message (bytes after its last
    /// delimiter); a client that passes it is dropped. For connections
    /// accepted afterwards; 0 = no bound.
    void set_max_message_bytes(std::uint64_t bytes);
    /// Bound of the unfinished messages of all connections together, in
    /// bytes: the connection whose bytes pass it is dropped. 0 = no bound.
    void set_max_unfinished_bytes(std::uint64_t bytes);
    /// How long one connection's message may stay unfinished before the
    /// connection is dropped; for connections accepted afterwards; 0 = for ever.
    void set_unfinished_timeout_ms(std::int64_t timeout_ms);
    /// The unfinished bytes all connections hold now, and the most they ever held.
    std::uint64_t get_unfinished_bytes() const;
    std::uint64_t get_peak_unfinished_bytes() const;
    /// Bounds of the gathered messages that nobody has taken yet: at them
    /// the server stops gathering, its connections stop reading once their
    /// own queues are full, and TCP slows the clients down.
    void set_max_gathered(std::size_t messages, std::uint64_t bytes);

    std::int32_t get_port() const;
    /// The port the listening socket is bound to; 0 when it is not.
    std::int32_t get_listening_port() const;
    bool is_server_running() const;

protected:
    void on_start() override {}
    void run(void* argument) override;

private:
    void accept_clients();
    /// Sleeps until a client connects, a connection has news, the owner
    /// made room, a stop is asked for or the next probe is due.
    void wait_for_work(std::int64_t probe_period);
    void add_client(socket_handle handle);
    void probe_clients();
    /// Deletes the connection at `index` with the two log lines; under `mutex_`.
    void remove_peer(std::size_t index);
    void close_all_connections();
    void rebuild_client_addresses();
    void remove_lost_connections();
    void gather_received();
    std::shared_ptr<const std::string> make_frame(const std::string& text) const;

    std::int64_t last_probe_ms_ = 0;
    std::int64_t probe_period_ms_ = 1000;
    std::int32_t port_;
    std::string local_address_;
    std::int32_t max_messages_ = 1000;
    bool running_ = false;
    bool stop_requested_ = false;
    bool tcp_no_delay_ = false;
    std::string delimiter_;
    std::uint64_t max_message_bytes_;
    std::size_t max_gathered_messages_;
    std::uint64_t max_gathered_bytes_;
    std::int64_t unfinished_timeout_ms_ = 60000;
    std::shared_ptr<unfinished_budget> budget_;
    std::int64_t accept_paused_until_ms_ = 0;
    std::atomic<bool> gather_blocked_{false};
    /// Declared before the connections, which signal it until they go.
    wake_event activity_;
    std::shared_ptr<socket_server> listener_;
    std::vector<std::unique_ptr<peer_socket>> peers_;
    std::vector<std::string> client_addresses_;
    std::list<std::string> received_messages_;
    std::uint64_t received_bytes_ = 0;
    mutable std::recursive_mutex mutex_;
    mutable std::recursive_mutex received_mutex_;
    mutable std::recursive_mutex clients_mutex_;
};

} // namespace kesa::socket
