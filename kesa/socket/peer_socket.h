// One accepted TCP connection of a server: its own thread writes the queued
// frames and cuts what arrives into delimiter-framed messages, waking when
// bytes arrive, a frame is queued, the owner makes room or a time-out falls.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <string>

#include "kesa/socket/message_framing.h"
#include "kesa/socket/socket.h"
#include "kesa/socket/wake_event.h"
#include "kesa/threading/pooled_thread.h"

namespace kesa::socket {

/// The server side of one framed connection. Producers only queue shared
/// frames and the owner only collects finished messages; the network is
/// touched by the connection's own thread alone. While `max_messages`
/// messages wait for the owner the connection reads nothing more, so that
/// TCP slows the peer down instead of messages being dropped.
class peer_socket : public socket {
public:
    /// Starts serving the accepted handle at once (blocking mode; the server
    /// switches it to non-blocking right after).
    explicit peer_socket(accepted_handle handle);
    /// Stops and joins the thread first; messages still queued are discarded.
    ~peer_socket() override;
    /// Asks the connection's thread to end without waiting for it, so that
    /// an owner dropping many connections has their threads end together
    /// rather than one after the other as each is destroyed.
    void request_stop();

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
    /// The budget of unfinished bytes this connection shares with others;
    /// the connection whose bytes pass it is dropped.
    void set_unfinished_budget(std::shared_ptr<unfinished_budget> budget);
    /// How long a message may stay unfinished before the connection is
    /// dropped; 0 = for ever.
    void set_unfinished_timeout_ms(std::int64_t timeout_ms);
    /// Signalled whenever messages arrive or the connection is lost.
    void set_activity_event(const wake_event* event);

    /// Moves the received messages out, oldest first, at most `max_count`.
    std::list<std::string> take_received(std::size_t max_count = SIZE_MAX);
    /// Messages waiting for the owner.
    std::size_t received_count() const;

    /// Frames waiting in the outgoing queue.
    std::size_t get_send_queue_size() const;

    /// The keep-alive probe of `socket::is_valid`, passed through this
    /// connection's writer so that it never lands inside a frame.
    bool is_valid();

    /// One pass of the connection's thread: write, then read.
    void update();
    void process_packets_to_send_async();
    void receive();

    /// Raises the lost flag for a reason the socket layer does not see.
    void drop_connection();

private:
    void run();
    void wait_for_work();
    void notify_owner();
    /// Reads and cuts at most `room` messages; under the socket lock.
    void read_and_cut(std::size_t room, std::list<std::string>& messages, bool& closed);
    /// Checks the unfinished bytes against the bounds; under the socket lock.
    /// The text of the reason when the connection must go.
    std::string check_unfinished(bool progress, std::int64_t now_ms);

    mutable std::recursive_mutex send_mutex_;
    mutable std::recursive_mutex receive_mutex_;
    // Deques, not lists: a frame queued costs no allocation of its own, and
    // the two swap so that their blocks serve pass after pass.
    std::deque<std::shared_ptr<const std::string>> packets_to_send_;
    /// The frames taken for the writer; the connection's thread only.
    std::deque<std::shared_ptr<const std::string>> taken_frames_;
    std::list<std::string> received_messages_;
    std::int32_t max_messages_ = 1000;
    frame_splitter splitter_;
    frame_writer writer_;
    std::shared_ptr<unfinished_budget> budget_;
    std::uint64_t accounted_ = 0;
    std::int64_t unfinished_timeout_ms_ = 0;
    std::int64_t unfinished_since_ms_ = -1;
    std::size_t read_size_ = 64 * 1024;
    const wake_event* activity_ = nullptr;
    wake_event wake_;
    std::atomic<bool> reading_paused_{false};
    std::atomic<bool> write_waiting_{false};
    std::atomic<bool> stopping_{false};
    threading::pooled_thread thread_;
};

} // namespace kesa::socket
