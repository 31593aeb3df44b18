// One accepted TCP connection of a server: its own 1 ms thread writes the
// queued frames and cuts what arrives into delimiter-framed messages.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "kesa/socket/message_framing.h"
#include "kesa/socket/socket.h"
#include "kesa/timing/timer.h"

namespace kesa::socket {

/// The server side of one framed connection. Producers only queue shared
/// frames and the owner only collects finished messages; the network is
/// touched by the connection's own timer thread alone.
class peer_socket : public socket {
public:
    /// Starts serving the accepted handle at once (blocking mode; the server
    /// switches it to non-blocking right after).
    explicit peer_socket(accepted_handle handle);
    /// Stops and joins the thread first; messages still queued are discarded.
    ~peer_socket() override;

    /// Queues a complete frame (payload and delimiter). Never waits for the
    /// network; a full queue drops its oldest frame.
    void send(std::shared_ptr<const std::string> frame);

    /// The delimiter that cuts received bytes; held bytes are cut with the
    /// new one from the next read on. Empty: every read is one message.
    void set_delimiter(const std::string& delimiter);
    std::string get_delimiter() const;

    /// Bound of both the outgoing queue and the unread messages (1000).
    void set_max_messages(std::int32_t max_messages);
    std::int32_t get_max_messages() const;

    /// Bound of the bytes received after the last delimiter; past it the
    /// connection is dropped. 0 = no bound.
    void set_max_message_bytes(std::uint64_t bytes);

    /// Moves every received message out, oldest first.
    std::list<std::string> take_received();

    /// Frames waiting in the outgoing queue.
    std::size_t get_send_queue_size() const;

    /// The keep-alive probe of `socket::is_valid`, passed through this
    /// connection's writer so that it never lands inside a frame.
    bool is_valid();

    /// One pass of the connection's thread: write, then read.
    void update();
    void process_packets_to_send_async();
    void receive();

private:
    /// Raises the lost flag for a reason the socket layer does not see.
    void drop_connection();

    mutable std::recursive_mutex send_mutex_;
    mutable std::recursive_mutex receive_mutex_;
    kesa::timer timer_;
    std::list<std::shared_ptr<const std::string>> packets_to_send_;
    std::list<std::string> received_messages_;
    std::int32_t max_messages_ = 1000;
    frame_splitter splitter_;
    frame_writer writer_;
    std::atomic<bool> stopping_{false};
};

} // namespace kesa::socket
