// A thread that keeps one outgoing TCP connection to a host and port alive,
// writes the framed texts that callers queue and cuts what arrives into
// messages; and the collector that deletes clients nobody needs any more.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"
#include "kesa/socket/message_framing.h"
#include "kesa/socket/socket_client.h"
#include "kesa/socket/wake_event.h"
#include "kesa/threading/thread.h"
#include "kesa/timing/timer.h"

namespace kesa::socket {

/// The client side of the framed message format. Constructed running: it
/// connects on its first pass and reconnects after every loss; texts queued
/// while there is no connection are dropped.
class tcp_client : public threading::thread {
public:
    /// An empty host never connects; an empty delimiter sends plain texts
    /// and delivers every read as one message. A dotted `local_address`
    /// makes every connection start from that address.
    tcp_client(const std::string& host, std::int32_t port, const std::string& delimiter, const std::string& name,
               const std::string& local_address = std::string());
    /// Stops and joins the thread (printing how long that took).
    ~tcp_client() override;

    /// Queues the text followed by the delimiter. Never waits for the network.
    void send(const std::string& text);
    /// The received messages, oldest first; `take` empties the list.
    std::vector<std::string> get_received(bool take);
    /// Swaps the received messages into `out` (its content is discarded).
    void take_received(std::vector<std::string>& out);

    /// A new host or port resets the connection; ignored while a connect
    /// is under way unless `force`.
    void set_host(const std::string& host, bool force = false);
    void set_port(std::int32_t port, bool force = false);
    /// Every frame is followed by a line feed (on by default).
    void set_line_mode(bool on);
    /// The socket mode applied at the next connect.
    void set_non_blocking(bool on);
    /// Attempts after which the thread gives up; 0 or less: never.
    void set_max_attempts(std::int32_t attempts);
    /// Bound of the bytes received after the last delimiter; a server that
    /// passes it is disconnected (and connected to again). 0 = no bound.
    void set_max_message_bytes(std::uint64_t bytes);
    /// Bounds of the received messages nobody has taken: at them the client
    /// stops reading until the owner takes messages, and TCP slows the
    /// server down.
    void set_max_received(std::size_t messages, std::uint64_t bytes);

    bool is_connecting() const;
    bool is_connected() const;
    /// Connected, and a keep-alive probe did not find the connection dead.
    bool is_connected_and_valid();
    /// The peer's dotted address; empty while connecting.
    std::string get_address() const;
    const std::string& get_client_name() const { return client_name_; }
    std::int32_t outgoing_count() const;
    std::int32_t get_attempts() const;

    /// Ends the thread; with `wait`, returns once it has ended.
    void stop(bool wait);
    /// Stops, forgets host, queues and state, and starts again: the client
    /// connects once a new host is set.
    void restart();

protected:
    /// Nothing: `running` is raised before the thread starts, so that a stop
    /// coming before the new thread runs still ends it.
    void on_start() override {}
    void run(void* argument) override;

private:
    void pass();
    /// Sleeps until bytes arrive, the socket takes more, a text is queued,
    /// the owner makes room, a stop or a new host comes or a frame times out.
    void wait_for_work();
    void write_frames(std::vector<std::string>& frames);
    void read_messages();
    void check_lost_connection();
    void start_running();

    mutable std::recursive_mutex connect_mutex_;
    mutable std::recursive_mutex mutex_;
    socket_client socket_;
    frame_writer writer_;
    std::string host_;
    std::string delimiter_;
    frame_splitter splitter_;
    std::size_t read_size_ = 64 * 1024;
    wake_event wake_;
    std::atomic<bool> read_paused_{false};
    std::atomic<bool> write_waiting_{false};
    std::string client_name_;
    std::vector<std::string> outgoing_;
    std::deque<std::string> received_;
    std::uint64_t received_bytes_ = 0;
    std::size_t max_received_messages_ = 100000;
    std::uint64_t max_received_bytes_ = 256ull * 1024 * 1024;
    std::int32_t port_;
    std::int32_t attempts_ = 0;
    std::int32_t max_attempts_ = -1;
    bool connecting_ = false;
    bool connected_ = false;
    bool line_mode_ = true;
    bool non_blocking_ = false;
    bool running_ = false;
    bool finished_ = false;
    bool stop_pending_ = false;
};

/// Takes over clients that their owner no longer needs, lets each finish its
/// queue and deletes it on its own 100 ms timer thread, one per tick.
class tcp_client_garbage_collector : public singleton<tcp_client_garbage_collector>, public noncopyable {
public:
    ~tcp_client_garbage_collector();

    /// The collector owns `client` from now on; null is ignored.
    void add(tcp_client* client);
    /// Clients waiting to be deleted.
    std::size_t pending() const;

    /// One tick: deletes the oldest client once its queue is written (or
    /// after about 500 ms).
    void collect();

private:
    friend class singleton<tcp_client_garbage_collector>;
    tcp_client_garbage_collector();

    mutable std::recursive_mutex mutex_;
    std::deque<tcp_client*> clients_;
    timer timer_;
};

} // namespace kesa::socket
