#include "kesa/socket/tcp_server.h"

#include <algorithm>

#include <chrono>
#include <thread>

#include "kesa/kesa_utils.h"
#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/socket/message_framing.h"
#include "kesa/socket/peer_socket.h"
#include "kesa/socket/socket_client.h"
#include "kesa/timing/clock.h"

namespace kesa::socket {

namespace {

void sleep_ms(std::int64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::shared_ptr<socket_server> make_listener(std::int32_t port, const std::string& local_address)
{
    return std::make_shared<socket_server>(static_cast<std::uint16_t>(port), platform::largest_backlog(), 1,
                                           local_address);
}

/// Unfinished bytes all connections of one server may hold together.
constexpr std::uint64_t default_max_unfinished_bytes = 256ull * 1024 * 1024;

/// How long the listener is left alone after accepting failed for want of
/// resources (no handles left), instead of finding it ready again at once.
constexpr std::int64_t accept_retry_ms = 100;

} // namespace

tcp_server::tcp_server(std::int32_t port, const std::string& local_address)
    : threading::thread("tcp_server"),
      port_(port),
      local_address_(local_address),
      delimiter_(message_delimiter),
      max_message_bytes_(default_max_message_bytes),
      max_gathered_messages_(100000),
      max_gathered_bytes_(256ull * 1024 * 1024),
      budget_(std::make_shared<unfinished_budget>(default_max_unfinished_bytes)),
      listener_(make_listener(port, local_address))
{
    if (port == 0)
        port_ = get_listening_port();
    start_tcp_server();
}

tcp_server::~tcp_server()
{
    stop();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    close_all_connections();
    listener_.reset();
}

void tcp_server::start_tcp_server()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (running_) {
        log_error() << "tcp_server::start_tcp_server() : thread already running.";
        return;
    }
    running_ = true;
    stop_requested_ = false;
    start();
}

void tcp_server::stop()
{
    bool was_running = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        was_running = running_;
        stop_requested_ = true;
    }
    activity_.signal();
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (!running_)
                break;
        }
        sleep_ms(10);
    }
    if (was_running)
        wait();
}

void tcp_server::reopen(std::int32_t port)
{
    stop();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    close_all_connections();
    // The old listener goes first: while it listens, the port cannot be
    // bound again, and reopening on the same port would accept nothing.
    listener_.reset();
    listener_ = make_listener(port, local_address_);
    port_ = port == 0 ? get_listening_port() : port;
    start_tcp_server();
}

void tcp_server::set_port(std::int32_t port)
{
    if (port == get_port())
        return;
    reopen(port);
}

std::shared_ptr<const std::string> tcp_server::make_frame(const std::string& text) const
{
    auto frame = std::make_shared<std::string>();
    frame->reserve(text.size() + delimiter_.size());
    frame->append(text).append(delimiter_);
    return frame;
}

void tcp_server::send_to_all(const std::string& text)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (peers_.empty())
        return;
    const auto frame = make_frame(text);
    for (auto& peer : peers_)
        peer->send(frame);
}

void tcp_server::send_to_client(const std::string& text, const std::string& address)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (auto& peer : peers_) {
        if (peer->get_peer_address() == address) {
            peer->send(make_frame(text));
            return;
        }
    }
}

void tcp_server::set_delimiter(const std::string& delimiter)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    delimiter_ = delimiter;
    for (auto& peer : peers_)
        peer->set_delimiter(delimiter);
}

std::string tcp_server::get_delimiter() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return delimiter_;
}

void tcp_server::take_received(std::list<std::string>& out)
{
    std::lock_guard<std::recursive_mutex> lock(received_mutex_);
    out.clear();
    out.swap(received_messages_);
    received_bytes_ = 0;
    // Gathering stopped at the bound: go on now that there is room.
    if (!out.empty() && gather_blocked_.exchange(false))
        activity_.signal();
}

std::vector<std::string> tcp_server::get_clients() const
{
    std::lock_guard<std::recursive_mutex> lock(clients_mutex_);
    return client_addresses_;
}

std::int32_t tcp_server::get_client_count() const
{
    std::lock_guard<std::recursive_mutex> lock(clients_mutex_);
    return static_cast<std::int32_t>(client_addresses_.size());
}

std::int32_t tcp_server::get_max_queue_size() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::size_t largest = 0;
    for (const auto& peer : peers_)
        largest = std::max(largest, peer->get_send_queue_size());
    return static_cast<std::int32_t>(largest);
}

void tcp_server::set_probe_period_ms(std::int64_t period_ms)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    probe_period_ms_ = period_ms;
}

void tcp_server::set_max_messages(std::int32_t max_messages)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    max_messages_ = max_messages;
}

void tcp_server::set_tcp_no_delay(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    tcp_no_delay_ = on;
}

void tcp_server::set_max_message_bytes(std::uint64_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    max_message_bytes_ = bytes;
}

void tcp_server::set_max_gathered(std::size_t messages, std::uint64_t bytes)
{
    {
        std::lock_guard<std::recursive_mutex> lock(received_mutex_);
        max_gathered_messages_ = messages;
        max_gathered_bytes_ = bytes;
    }
    activity_.signal();
}

void tcp_server::set_max_unfinished_bytes(std::uint64_t bytes)
{
    budget_->set_limit(bytes);
}

void tcp_server::set_unfinished_timeout_ms(std::int64_t timeout_ms)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    unfinished_timeout_ms_ = timeout_ms;
}

std::uint64_t tcp_server::get_unfinished_bytes() const
{
    return budget_->used();
}

std::uint64_t tcp_server::get_peak_unfinished_bytes() const
{
    return budget_->peak();
}

std::int32_t tcp_server::get_port() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return port_;
}

std::int32_t tcp_server::get_listening_port() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    platform::endpoint local;
    if (!listener_ || listener_->get_handle() == invalid_socket_handle ||
        platform::get_local(listener_->get_handle(), local) < 0)
        return 0;
    return local.port;
}

bool tcp_server::is_server_running() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return running_;
}

void tcp_server::run(void*)
{
    for (;;) {
        // Cleared before the stop is looked at and before the work, so that
        // a stop or news arriving after the clear wakes the next wait at once.
        activity_.clear();
        std::int64_t probe_period = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (stop_requested_)
                break;
            probe_period = probe_period_ms_;
        }
        const std::int64_t now = timing::get_monotonic_ms();
        accept_clients();
        if (probe_period > 0 && now - last_probe_ms_ > probe_period) {
            probe_clients();
            last_probe_ms_ = now;
        }
        // A lost connection's last messages are gathered before it goes;
        // the addresses are listed after, as the pass leaves them until the
        // next wake-up.
        gather_received();
        remove_lost_connections();
        rebuild_client_addresses();
        wait_for_work(probe_period);
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    running_ = false;
}

void tcp_server::wait_for_work(std::int64_t probe_period)
{
    const std::int64_t now = timing::get_monotonic_ms();
    platform::wait_entry listener_entry;
    std::int64_t deadline = INT64_MAX;
    if (probe_period > 0)
        deadline = last_probe_ms_ + probe_period + 1;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (listener_ && now >= accept_paused_until_ms_) {
            listener_entry.handle = listener_->get_handle();
            listener_entry.read = true;
        } else if (listener_) {
            deadline = std::min(deadline, accept_paused_until_ms_);
        }
    }
    activity_.wait(listener_entry, deadline);
}

void tcp_server::accept_clients()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!listener_ || timing::get_monotonic_ms() < accept_paused_until_ms_)
        return;
    // Every connection that waits is taken in one pass: clients that come
    // and go fast must not keep a well-behaved one waiting in the backlog.
    for (;;) {
        socket_handle handle = invalid_socket_handle;
        {
            std::lock_guard<std::recursive_mutex> listener_lock(listener_->get_mutex());
            const socket_handle listening = listener_->get_handle();
            if (listening == invalid_socket_handle)
                return;
            handle = platform::accept(listening);
        }
        if (handle == invalid_socket_handle) {
            const std::int32_t e = get_last_socket_error();
            if (e != error::would_block && e != error::intr && e != error::conn_aborted)
                accept_paused_until_ms_ = timing::get_monotonic_ms() + accept_retry_ms;
            return;
        }
        add_client(handle);
    }
}

void tcp_server::add_client(socket_handle handle)
{
    auto peer = std::make_unique<peer_socket>(accepted_handle{handle});
    if (tcp_no_delay_)
        peer->enable_tcp_no_delay(true);
    // The system grows the buffers far past 65535 bytes on a fast link,
    // unless a size is set; set it only where it would not grow that far.
    if (!platform::buffers_grow_to(65535)) {
        peer->set_receive_buffer_size(65535);
        peer->set_send_buffer_size(65535);
    }
    peer->set_max_messages(max_messages_);
    peer->set_delimiter(delimiter_);
    peer->set_max_message_bytes(max_message_bytes_);
    peer->set_unfinished_budget(budget_);
    peer->set_unfinished_timeout_ms(unfinished_timeout_ms_);
    peer->set_activity_event(&activity_);
    log_info() << "TCP-server  (" << port_ << ") - accepts new client " << peer->get_peer_address()
               << " - MAX_SND_BUFFER_SIZE : " << peer->get_send_buffer_size()
               << " - MAX_RCV_BUFFER_SIZE : " << peer->get_receive_buffer_size();
    peer->set_socket_mode(1);
    peers_.push_back(std::move(peer));
}

void tcp_server::probe_clients()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (std::size_t i = 0; i < peers_.size();) {
        if (peers_[i] && peers_[i]->is_valid()) {
            ++i;
            continue;
        }
        // Messages it received before it broke are gathered first.
        if (peers_[i] && peers_[i]->received_count() > 0) {
            peers_[i]->drop_connection();
            ++i;
            continue;
        }
        remove_peer(i);
    }
}

void tcp_server::remove_peer(std::size_t index)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::unique_ptr<peer_socket>& peer = peers_[index];
    report_assertion(peer != nullptr, "(*it) != 0", __FILE__, __LINE__);
    if (peer) {
        log_info() << "TCP_server : Client \"" << peer->get_peer_address() << "\" is shutting down - ";
        peer.reset();
        log_info() << "done\n";
    }
    peers_.erase(peers_.begin() + static_cast<std::ptrdiff_t>(index));
}

void tcp_server::close_all_connections()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    log_info() << "TCP-server (" << port_ << "): closing all connections ";
    for (auto& peer : peers_) {
        if (!peer)
            continue;
        log_info() << "TCP_server : Client \"" << peer->get_peer_address() << "\" is shutting down - ";
        peer.reset();
        log_info() << "done\n";
    }
    peers_.clear();
    std::lock_guard<std::recursive_mutex> clients_lock(clients_mutex_);
    client_addresses_.clear();
}

void tcp_server::rebuild_client_addresses()
{
    std::vector<std::string> addresses;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    addresses.reserve(peers_.size());
    for (const auto& peer : peers_)
        addresses.push_back(peer ? peer->get_peer_address() : std::string());
    std::lock_guard<std::recursive_mutex> clients_lock(clients_mutex_);
    client_addresses_.swap(addresses);
}

void tcp_server::remove_lost_connections()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A lost connection whose messages wait for room stays until they are
    // gathered.
    const auto lost = [](const std::unique_ptr<peer_socket>& peer) {
        return !peer || (peer->is_connection_lost() && peer->received_count() == 0);
    };
    // Every thread to end is told first: joined one by one, each would cost
    // a wake-up of its own, which on a busy machine kept clients that come
    // and go fast ahead of a well-behaved one for seconds.
    for (auto& peer : peers_) {
        if (peer && lost(peer))
            peer->request_stop();
    }
    for (auto& peer : peers_) {
        if (!lost(peer))
            continue;
        report_assertion(peer != nullptr, "(*it) != 0", __FILE__, __LINE__);
        if (peer) {
            log_info() << "TCP_server : Client \"" << peer->get_peer_address() << "\" is shutting down - ";
            peer.reset();
            log_info() << "done\n";
        }
    }
    peers_.erase(std::remove(peers_.begin(), peers_.end(), nullptr), peers_.end());
}

void tcp_server::gather_received()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::lock_guard<std::recursive_mutex> received_lock(received_mutex_);
    bool blocked = false;
    for (auto& peer : peers_) {
        if (!peer)
            continue;
        if (received_messages_.size() >= max_gathered_messages_ || received_bytes_ >= max_gathered_bytes_) {
            blocked = blocked || peer->received_count() > 0;
            continue;
        }
        std::list<std::string> messages = peer->take_received(max_gathered_messages_ - received_messages_.size());
        for (const std::string& m : messages)
            received_bytes_ += m.size();
        received_messages_.splice(received_messages_.end(), messages);
        blocked = blocked || peer->received_count() > 0;
    }
    gather_blocked_.store(blocked);
}

} // namespace kesa::socket
