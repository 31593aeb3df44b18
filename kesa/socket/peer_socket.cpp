#include "kesa/socket/peer_socket.h"

#include <utility>
#include <vector>

#include "kesa/log_manager.h"
#include "kesa/log_stream.h"

namespace kesa::socket {

namespace {

const char* const peer_channel = "network.peer_socket";

/// How long one frame may wait for a peer that takes nothing.
constexpr std::int64_t frame_timeout_ms = 1000;

/// One time stamp for the send-overflow report of every connection.
throttle_site g_send_overflow_site;

} // namespace

peer_socket::peer_socket(accepted_handle handle)
    : socket(handle), timer_(1), splitter_(std::string(message_delimiter)), writer_(*this)
{
    splitter_.set_max_partial(default_max_message_bytes);
    timer_.callback = [this] { update(); };
    timer_.start_timer();
}

peer_socket::~peer_socket()
{
    stopping_.store(true);
    timer_.stop();
}

void peer_socket::send(std::shared_ptr<const std::string> frame)
{
    std::lock_guard<std::recursive_mutex> lock(send_mutex_);
    packets_to_send_.push_back(std::move(frame));
    const std::size_t bound = static_cast<std::size_t>(std::max(0, get_max_messages()));
    while (packets_to_send_.size() > bound) {
        packets_to_send_.pop_front();
        log_throttled(g_send_overflow_site, 5000, log_level_warning, peer_channel,
                      "(" + get_peer_address() + ") : send - internal buffer stack overflow. Data will be lost.");
    }
}

void peer_socket::set_delimiter(const std::string& delimiter)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    splitter_.set_delimiter(delimiter);
}

std::string peer_socket::get_delimiter() const
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    return splitter_.get_delimiter();
}

void peer_socket::set_max_messages(std::int32_t max_messages)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    max_messages_ = max_messages;
}

std::int32_t peer_socket::get_max_messages() const
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    return max_messages_;
}

void peer_socket::set_max_message_bytes(std::uint64_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    splitter_.set_max_partial(bytes);
}

std::list<std::string> peer_socket::take_received()
{
    std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
    return std::exchange(received_messages_, {});
}

std::size_t peer_socket::get_send_queue_size() const
{
    std::lock_guard<std::recursive_mutex> lock(send_mutex_);
    return packets_to_send_.size();
}

bool peer_socket::is_valid()
{
    return writer_.probe();
}

void peer_socket::drop_connection()
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    connection_lost_ = true;
}

void peer_socket::update()
{
    if (is_connection_lost())
        return;
    process_packets_to_send_async();
    receive();
}

void peer_socket::process_packets_to_send_async()
{
    std::list<std::shared_ptr<const std::string>> taken;
    {
        std::lock_guard<std::recursive_mutex> lock(send_mutex_);
        taken.swap(packets_to_send_);
    }
    if (writer_.flush(frame_timeout_ms, &stopping_) != frame_writer::result::written) {
        drop_connection();
        return;
    }
    std::int64_t timeout = frame_timeout_ms;
    for (const auto& frame : taken) {
        if (!frame || frame->empty())
            continue;
        const frame_writer::result r = writer_.write(*frame, timeout, &stopping_);
        if (r == frame_writer::result::written)
            continue;
        const std::int32_t e = get_last_socket_error();
        log("peer_socket::process_packets_to_send_async() Failed, packet will be lost.\nIP : " + get_peer_address() +
                "\nError : " + socket_error_name(e),
            log_level_error);
        mark_connection_lost(e);
        // Half a frame is on the wire: whatever followed would be read as
        // part of it, so the connection cannot carry another frame.
        if (r == frame_writer::result::broken)
            drop_connection();
        if (is_connection_lost() || stopping_.load())
            break;
        // After a frame that timed out the rest of this pass gets one try
        // each, so that a stalled peer cannot hold the thread for long.
        timeout = 0;
    }
}

void peer_socket::receive()
{
    std::string data;
    if (receive_bytes(data, max_bytes_per_read_pass) < 0)
        mark_connection_lost(get_last_socket_error());
    if (data.empty())
        return;

    std::vector<std::string> messages;
    std::int32_t max_messages = 0;
    std::uint64_t overflow_bound = 0;
    bool overflow = false;
    {
        std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
        max_messages = max_messages_;
        const bool framed = !splitter_.get_delimiter().empty();
        overflow = splitter_.feed(data, [&](std::string&& message) {
            if (!framed || message != keep_alive_payload)
                messages.push_back(std::move(message));
        }) == frame_splitter::result::overflow;
        overflow_bound = splitter_.get_max_partial();
    }
    if (overflow) {
        log_error(peer_channel) << "(" << get_peer_address() << ") : receive - more than " << overflow_bound
                                << " bytes without a delimiter. The connection is dropped.";
        drop_connection();
    }

    std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
    for (std::string& m : messages)
        received_messages_.push_back(std::move(m));
    const std::size_t bound = static_cast<std::size_t>(std::max(0, max_messages));
    while (received_messages_.size() > bound) {
        received_messages_.pop_front();
        log_info(peer_channel) << "(" << get_peer_address()
                               << ") : receive - internal buffer stack overflow. Data will be lost.";
    }
}

} // namespace kesa::socket
