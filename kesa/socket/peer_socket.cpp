#include "kesa/socket/peer_socket.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/timing/clock.h"

namespace kesa::socket {

namespace {

const char* const peer_channel = "network.peer_socket";

/// How long one frame may wait for a peer that takes nothing.
constexpr std::int64_t frame_timeout_ms = 1000;

/// Buffers a dropped connection may leave in the allocator's free lists.
constexpr std::size_t large_buffer = 4u << 20;

/// One time stamp for the send-overflow report of every connection.
throttle_site g_send_overflow_site;
throttle_site g_receive_overflow_site;

} // namespace

peer_socket::peer_socket(accepted_handle handle)
    : socket(handle), splitter_(std::string(message_delimiter)), writer_(*this)
{
    splitter_.set_max_partial(default_max_message_bytes);
    // Servers hold a thread per connection at the rate clients come and go:
    // pooled threads keep that cheap.
    if (!thread_.start([this] { run(); })) {
        log_error(peer_channel) << "(" << get_peer_address() << ") : the connection's thread could not be started.";
        drop_connection();
    }
}

void peer_socket::request_stop()
{
    stopping_.store(true);
    wake_.signal();
}

peer_socket::~peer_socket()
{
    request_stop();
    if (thread_.joinable())
        thread_.join();
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    if (budget_)
        budget_->give(accounted_);
    accounted_ = 0;
}

void peer_socket::send(std::shared_ptr<const std::string> frame)
{
    bool was_empty = false;
    {
        std::lock_guard<std::recursive_mutex> lock(send_mutex_);
        was_empty = packets_to_send_.empty();
        packets_to_send_.push_back(std::move(frame));
        const std::size_t bound = static_cast<std::size_t>(std::max(0, get_max_messages()));
        while (packets_to_send_.size() > bound) {
            packets_to_send_.pop_front();
            log_throttled(g_send_overflow_site, 5000, log_level_warning, peer_channel,
                          "(" + get_peer_address() + ") : send - internal buffer stack overflow. Data will be lost.");
        }
    }
    // A queue that held frames already has a wake-up on its way, or a
    // writer that takes it as soon as the frame before is out.
    if (was_empty)
        wake_.signal();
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
    {
        std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
        max_messages_ = max_messages;
    }
    wake_.signal();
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

void peer_socket::set_unfinished_budget(std::shared_ptr<unfinished_budget> budget)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    if (budget_)
        budget_->give(accounted_);
    accounted_ = 0;
    budget_ = std::move(budget);
}

void peer_socket::set_unfinished_timeout_ms(std::int64_t timeout_ms)
{
    {
        std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
        unfinished_timeout_ms_ = timeout_ms;
    }
    wake_.signal();
}

void peer_socket::set_activity_event(const wake_event* event)
{
    std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
    activity_ = event;
}

std::list<std::string> peer_socket::take_received(std::size_t max_count)
{
    std::list<std::string> taken;
    {
        std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
        if (max_count >= received_messages_.size()) {
            taken.swap(received_messages_);
        } else {
            auto end = received_messages_.begin();
            std::advance(end, static_cast<std::ptrdiff_t>(max_count));
            taken.splice(taken.end(), received_messages_, received_messages_.begin(), end);
        }
    }
    // Room again: a connection that stopped reading goes on.
    if (!taken.empty() && reading_paused_.exchange(false))
        wake_.signal();
    return taken;
}

std::size_t peer_socket::received_count() const
{
    std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
    return received_messages_.size();
}

std::size_t peer_socket::get_send_queue_size() const
{
    std::lock_guard<std::recursive_mutex> lock(send_mutex_);
    return packets_to_send_.size();
}

bool peer_socket::is_valid()
{
    const bool valid = writer_.probe();
    // A keep-alive the socket took only in part is finished by the thread.
    if (!writer_.idle())
        wake_.signal();
    return valid;
}

void peer_socket::drop_connection()
{
    {
        std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
        connection_lost_ = true;
    }
    notify_owner();
}

void peer_socket::notify_owner()
{
    std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
    if (activity_)
        activity_->signal();
}

void peer_socket::run()
{
    // A lost connection has nothing left to do: its thread goes back to the
    // pool for the next connection instead of waiting to be destroyed.
    for (;;) {
        // Cleared before the stop is looked at and before the work: a stop
        // or a frame signalled after the clear wakes the next wait at once,
        // while one cleared after the look would leave the wait for ever.
        wake_.clear();
        if (stopping_.load() || is_connection_lost())
            return;
        update();
        wait_for_work();
    }
}

void peer_socket::wait_for_work()
{
    platform::wait_entry socket_entry;
    std::int64_t deadline = INT64_MAX;
    if (!is_connection_lost()) {
        socket_entry.handle = get_handle();
        socket_entry.read = !reading_paused_.load();
        socket_entry.write = write_waiting_.load();
        if (socket_entry.write)
            deadline = writer_.deadline_ms(frame_timeout_ms);
        std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
        if (unfinished_since_ms_ >= 0 && unfinished_timeout_ms_ > 0)
            deadline = std::min(deadline, unfinished_since_ms_ + unfinished_timeout_ms_);
    }
    wake_.wait(socket_entry, deadline);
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
    const auto on_failure = [this](bool, std::int32_t e) {
        log("peer_socket::process_packets_to_send_async() Failed, packet will be lost.\nIP : " + get_peer_address() +
                "\nError : " + socket_error_name(e),
            log_level_error);
        mark_connection_lost(e);
        return !is_connection_lost() && !stopping_.load();
    };
    for (;;) {
        if (writer_.idle()) {
            {
                std::lock_guard<std::recursive_mutex> lock(send_mutex_);
                taken_frames_.swap(packets_to_send_);
            }
            if (taken_frames_.empty())
                break;
            for (auto& frame : taken_frames_)
                writer_.add(std::move(frame));
            taken_frames_.clear();
        }
        const frame_writer::result r = writer_.write_pending(timing::get_monotonic_ms(), frame_timeout_ms, on_failure);
        if (r == frame_writer::result::waiting) {
            write_waiting_.store(true);
            return;
        }
        if (r == frame_writer::result::broken) {
            // Half a frame is on the wire (or the connection is gone):
            // whatever followed would be read as part of it.
            drop_connection();
            break;
        }
    }
    write_waiting_.store(false);
}

void peer_socket::receive()
{
    std::size_t room = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
        const auto bound = static_cast<std::size_t>(std::max(0, get_max_messages()));
        room = bound > received_messages_.size() ? bound - received_messages_.size() : 0;
    }
    std::list<std::string> messages;
    bool closed = false;
    std::string reason;
    {
        std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
        read_and_cut(room, messages, closed);
        reason = check_unfinished(!messages.empty(), timing::get_monotonic_ms());
    }
    // The messages read are queued before the connection is marked lost:
    // the server removes a lost connection that has none waiting, and a
    // peer that sends its last message and closes must not lose it.
    std::size_t dropped = 0;
    if (!messages.empty()) {
        std::lock_guard<std::recursive_mutex> lock(receive_mutex_);
        received_messages_.splice(received_messages_.end(), messages);
        // Only a bound lowered while messages waited can be passed here.
        const auto bound = static_cast<std::size_t>(std::max(0, get_max_messages()));
        while (received_messages_.size() > bound) {
            received_messages_.pop_front();
            ++dropped;
        }
        if (activity_)
            activity_->signal();
    }
    if (dropped > 0)
        log_throttled(g_receive_overflow_site, 5000, log_level_info, peer_channel,
                      "(" + get_peer_address() + ") : receive - internal buffer stack overflow. Data will be lost.");
    if (!reason.empty()) {
        log_error(peer_channel) << "(" << get_peer_address() << ") : receive - " << reason
                                << ". The connection is dropped.";
        drop_connection();
    } else if (closed) {
        // The peer ended its stream: nothing more can complete a message,
        // and a connection that only half closed must not be kept for ever.
        drop_connection();
    }
}

void peer_socket::read_and_cut(std::size_t room, std::list<std::string>& messages, bool& closed)
{
    const bool framed = !splitter_.get_delimiter().empty();
    const read_end end = read_frames(*this, splitter_, read_size_, room, [&](std::string&& m) {
        if (framed && m == keep_alive_payload)
            return false;
        messages.push_back(std::move(m));
        return true;
    });
    if (end == read_end::full)
        reading_paused_.store(true);
    // The end of the peer's stream, or a read that failed for good.
    closed = end == read_end::ended;
}

std::string peer_socket::check_unfinished(bool progress, std::int64_t now_ms)
{
    const std::uint64_t held = splitter_.held();
    std::string reason;
    if (splitter_.past_bound()) {
        reason = "more than " + std::to_string(splitter_.get_max_partial()) + " bytes without a delimiter";
    } else if (budget_ && held > accounted_ && !budget_->take(held - accounted_)) {
        reason = "more than " + std::to_string(budget_->limit()) +
                 " bytes without a delimiter on all connections together";
    } else if (budget_ && held < accounted_) {
        budget_->give(accounted_ - held);
    }
    if (reason.empty()) {
        accounted_ = held;
        if (held == 0 || progress)
            unfinished_since_ms_ = held == 0 ? -1 : now_ms;
        else if (unfinished_since_ms_ < 0)
            unfinished_since_ms_ = now_ms;
        if (unfinished_timeout_ms_ > 0 && unfinished_since_ms_ >= 0 &&
            now_ms - unfinished_since_ms_ >= unfinished_timeout_ms_)
            reason = "a message unfinished for more than " + std::to_string(unfinished_timeout_ms_) + " ms";
        else {
            splitter_.release_unused();
            return reason;
        }
    }
    // The connection goes: its bytes and their memory with it.
    if (budget_)
        budget_->give(accounted_);
    accounted_ = 0;
    unfinished_since_ms_ = -1;
    const bool large = held >= large_buffer;
    splitter_.clear();
    if (large)
        platform::return_free_memory();
    return reason;
}

} // namespace kesa::socket
