#include "kesa/socket/tcp_client.h"

#include <chrono>
#include <thread>

#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/timing/clock.h"
#include "kesa/timing/measurement.h"

namespace kesa::socket {

namespace {

const char* const client_channel = "network.tcp_client";

/// How long one frame may wait for a server that takes nothing.
constexpr std::int64_t frame_timeout_ms = 1000;

/// Only the first failed connect of the whole process is logged.
std::atomic<bool> g_connect_failure_logged{false};


void sleep_ms(std::int64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string endpoint_text(const std::string& host, std::int32_t port)
{
    return "[" + host + ":" + std::to_string(port) + "]";
}

} // namespace

tcp_client::tcp_client(const std::string& host, std::int32_t port, const std::string& delimiter,
                       const std::string& name, const std::string& local_address)
    : threading::thread(name.empty() ? "tcp_client" : name),
      writer_(socket_),
      host_(host),
      delimiter_(delimiter),
      splitter_(delimiter),
      client_name_(name),
      port_(port)
{
    splitter_.set_max_partial(default_max_message_bytes);
    socket_.set_local_address(local_address);
    start_running();
    log_info(client_channel) << "Starting TCP client " << (name.empty() ? std::string("(anonymous)") : name) << " ["
                             << host << ":" << port << "]";
}

tcp_client::~tcp_client()
{
    std::string label;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        label = "~tcp_client( ) " + client_name_ + " " + endpoint_text(host_, port_);
    }
    timing::scoped_duration duration(label, 0);
    stop(true);
    join();
    std::lock_guard<std::recursive_mutex> lock(connect_mutex_);
    connecting_ = false;
}

void tcp_client::start_running()
{
    // Raised here rather than on the new thread, so that a stop that comes
    // before the thread has started still finds it running and ends it.
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        running_ = true;
        finished_ = false;
        stop_pending_ = false;
    }
    start();
}

void tcp_client::send(const std::string& text)
{
    bool was_empty = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        std::string frame;
        frame.reserve(text.size() + delimiter_.size() + 1);
        frame.append(text).append(delimiter_);
        was_empty = outgoing_.empty();
        outgoing_.push_back(std::move(frame));
    }
    if (was_empty)
        wake_.signal();
}

std::vector<std::string> tcp_client::get_received(bool take)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::string> out;
    out.reserve(received_.size());
    if (take) {
        for (std::string& m : received_)
            out.push_back(std::move(m));
        received_.clear();
        received_bytes_ = 0;
    } else {
        out.assign(received_.begin(), received_.end());
    }
    // Room again: a client that stopped reading goes on.
    if (take && !out.empty() && read_paused_.exchange(false))
        wake_.signal();
    return out;
}

void tcp_client::take_received(std::vector<std::string>& out)
{
    out = get_received(true);
}

void tcp_client::set_host(const std::string& host, bool force)
{
    if (!force && is_connecting())
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (host == host_)
        return;
    host_ = host;
    socket_.reset();
    connected_ = false;
    wake_.signal();
}

void tcp_client::set_port(std::int32_t port, bool force)
{
    if (!force && is_connecting())
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (port == port_)
        return;
    port_ = port;
    socket_.reset();
    connected_ = false;
    wake_.signal();
}

void tcp_client::set_line_mode(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    line_mode_ = on;
}

void tcp_client::set_non_blocking(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    non_blocking_ = on;
}

void tcp_client::set_max_attempts(std::int32_t attempts)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    max_attempts_ = attempts;
}

void tcp_client::set_max_message_bytes(std::uint64_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    splitter_.set_max_partial(bytes);
}

void tcp_client::set_max_received(std::size_t messages, std::uint64_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    max_received_messages_ = messages;
    max_received_bytes_ = bytes;
}

bool tcp_client::is_connecting() const
{
    std::lock_guard<std::recursive_mutex> lock(connect_mutex_);
    return connecting_;
}

bool tcp_client::is_connected() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return connected_;
}

bool tcp_client::is_connected_and_valid()
{
    if (is_connecting())
        return false;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!connected_)
        return false;
    return writer_.probe();
}

std::string tcp_client::get_address() const
{
    if (is_connecting())
        return std::string();
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return socket_.get_peer_address();
}

std::int32_t tcp_client::outgoing_count() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<std::int32_t>(outgoing_.size() + writer_.pending_count());
}

std::int32_t tcp_client::get_attempts() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return attempts_;
}

void tcp_client::stop(bool wait)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (running_) {
            stop_pending_ = true;
            running_ = false;
        }
    }
    wake_.signal();
    if (!wait)
        return;
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (finished_)
                break;
        }
        sleep_ms(2);
    }
    bool pending = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        pending = stop_pending_;
    }
    if (pending) {
        thread::wait();
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        stop_pending_ = false;
    }
}

void tcp_client::restart()
{
    stop(true);
    join();
    {
        std::lock_guard<std::recursive_mutex> lock(connect_mutex_);
        connecting_ = false;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        attempts_ = 0;
        connected_ = false;
        socket_.reset();
        outgoing_.clear();
        received_.clear();
        received_bytes_ = 0;
        host_.clear();
        splitter_.clear();
        writer_.clear();
    }
    start_running();
}

void tcp_client::run(void*)
{
    for (;;) {
        // Cleared before the stop is looked at and before the work, so that
        // a stop or a signal given after the clear wakes the next wait at once.
        wake_.clear();
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (!running_) {
                finished_ = true;
                return;
            }
        }
        pass();
        wait_for_work();
    }
}

void tcp_client::wait_for_work()
{
    platform::wait_entry socket_entry;
    std::int64_t deadline = INT64_MAX;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        const bool up = connected_ && socket_.is_connected() && !socket_.is_connection_lost();
        // Not connected to a known host: the next pass connects at once.
        if (!up && !host_.empty())
            return;
        if (up) {
            socket_entry.handle = socket_.get_handle();
            socket_entry.read = !read_paused_.load();
            socket_entry.write = write_waiting_.load();
            if (socket_entry.write)
                deadline = writer_.deadline_ms(frame_timeout_ms);
        }
    }
    wake_.wait(socket_entry, deadline);
}

void tcp_client::pass()
{
    std::string host;
    std::int32_t port = 0;
    bool up = false;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        host = host_;
        port = port_;
        up = connected_ && socket_.is_connected();
    }

    if (!up && !host.empty()) {
        std::int32_t attempts = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(connect_mutex_);
            connecting_ = true;
        }
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            attempts = ++attempts_;
        }
        const bool ok = socket_.connect(host, port, false);
        if (ok) {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            attempts_ = 0;
            socket_.set_socket_mode(non_blocking_ ? 1 : 0);
            socket_.enable_tcp_no_delay(false);
            splitter_.clear();
        } else {
            const std::string text = "tcp_client : connection to " + endpoint_text(host, port) +
                                     " failed with error : " + socket_error_name(get_last_socket_error());
            if (!g_connect_failure_logged.exchange(true))
                log_error() << text << "\n" << throttle_note;
        }
        {
            std::lock_guard<std::recursive_mutex> lock(connect_mutex_);
            connecting_ = false;
        }
        std::int32_t max_attempts = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            max_attempts = max_attempts_;
        }
        if (max_attempts > 0 && attempts > max_attempts) {
            log_error() << "Connection to " << endpoint_text(host, port)
                        << " has been failing for too long. Stopping client thread";
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (running_) {
                stop_pending_ = true;
                running_ = false;
            }
            return;
        }
        sleep_ms(100);
        up = ok;
    }

    std::vector<std::string> frames;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        frames.swap(outgoing_);
        connected_ = up;
    }

    if (up) {
        write_frames(frames);
        check_lost_connection();
        read_messages();
    } else {
        writer_.clear();
        write_waiting_.store(false);
        check_lost_connection();
    }
    check_lost_connection();
}

void tcp_client::write_frames(std::vector<std::string>& frames)
{
    bool line_mode = true;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        line_mode = line_mode_;
    }
    for (std::string& frame : frames) {
        if (line_mode)
            frame.push_back('\n');
        writer_.add(std::make_shared<const std::string>(std::move(frame)));
    }
    const auto on_failure = [this](bool broken, std::int32_t e) {
        if (e == error::timed_out)
            KESA_LOG_THROTTLED(5000, log_level_warning, client_channel,
                               "tcp_client : the server " << socket_.get_peer_address()
                                                          << " takes no data; frames are lost.");
        if (broken)
            socket_.mark_connection_lost(error::conn_aborted);
        return !socket_.is_connection_lost();
    };
    const frame_writer::result r = writer_.write_pending(timing::get_monotonic_ms(), frame_timeout_ms, on_failure);
    write_waiting_.store(r == frame_writer::result::waiting);
    if (r == frame_writer::result::broken)
        socket_.mark_connection_lost(error::conn_aborted);
}

void tcp_client::read_messages()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::size_t room = 0;
    if (received_.size() < max_received_messages_ && received_bytes_ < max_received_bytes_)
        room = max_received_messages_ - received_.size();
    const bool framed = !delimiter_.empty();
    const read_end end = read_frames(socket_, splitter_, read_size_, room, [&](std::string&& message) {
        if (framed && (message.empty() || message == keep_alive_payload))
            return false;
        received_bytes_ += message.size();
        received_.push_back(std::move(message));
        return true;
    });
    if (end == read_end::full)
        read_paused_.store(true);
    if (end == read_end::ended) {
        // The server ended its stream (or the read failed for good): connect again.
        socket_.mark_connection_lost(error::shut_down);
    }
    if (end == read_end::past_bound) {
        log_error(client_channel) << "tcp_client " << client_name_ << " " << endpoint_text(host_, port_)
                                  << " : more than " << splitter_.get_max_partial()
                                  << " bytes without a delimiter. The connection is dropped.";
        splitter_.clear();
        socket_.mark_connection_lost(error::conn_aborted);
    }
    splitter_.release_unused();
}

void tcp_client::check_lost_connection()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!socket_.is_connection_lost())
        return;
    connected_ = false;
    socket_.reset();
    socket_.clear_connection_lost();
    splitter_.clear();
    writer_.clear();
    write_waiting_.store(false);
    read_paused_.store(false);
}

tcp_client_garbage_collector::tcp_client_garbage_collector() : timer_(100)
{
    timer_.callback = [this] { collect(); };
    timer_.start_timer();
}

tcp_client_garbage_collector::~tcp_client_garbage_collector()
{
    timing::scoped_duration duration("~tcp_client_garbage_collector()", 0);
    timer_.stop();
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        for (tcp_client* client : clients_)
            client->stop(false);
    }
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (tcp_client* client : clients_)
        delete client;
    clients_.clear();
}

void tcp_client_garbage_collector::add(tcp_client* client)
{
    if (!client)
        return;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    clients_.push_back(client);
}

std::size_t tcp_client_garbage_collector::pending() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return clients_.size();
}

void tcp_client_garbage_collector::collect()
{
    tcp_client* client = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (clients_.empty())
            return;
        client = clients_.front();
        clients_.pop_front();
    }
    for (int i = 0; i < 500 && client->outgoing_count() > 0; ++i)
        sleep_ms(1);
    delete client;
}

} // namespace kesa::socket
