#include "kesa/socket/socket.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"

namespace kesa::socket {

namespace {

std::recursive_mutex& global_socket_mutex()
{
    static auto* m = new std::recursive_mutex();
    return *m;
}

std::int32_t g_start_count = 0;

const char* const socket_channel = "network.socket";

void log_direct(const std::string& text, std::int32_t level)
{
    log_manager::instance().add_message(text, level, socket_channel, timing::date_time(), std::string());
}

bool is_connection_loss(std::int32_t code)
{
    switch (code) {
    case error::pipe:
    case error::not_sock:
    case error::op_not_supp:
    case error::addr_not_avail:
    case error::net_down:
    case error::net_unreach:
    case error::net_reset:
    case error::conn_aborted:
    case error::conn_reset:
    case error::not_conn:
    case error::shut_down:
    case error::not_initialised: return true;
    default: return false;
    }
}

std::int32_t clamp_to_int32(std::uint64_t n)
{
    return static_cast<std::int32_t>(std::min<std::uint64_t>(n, INT32_MAX));
}

} // namespace

socket::socket(std::int32_t kind) : socket_kind_(kind)
{
    std::lock_guard<std::recursive_mutex> global(global_socket_mutex());
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    receive_buffer_ = std::make_unique<char[]>(receive_buffer_size);
    start();
    open_handle();
}

socket::socket(accepted_handle handle) : handle_(handle.value), socket_kind_(0)
{
    std::lock_guard<std::recursive_mutex> global(global_socket_mutex());
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    receive_buffer_ = std::make_unique<char[]>(receive_buffer_size);
    start();
    connected_ = set_in_address();
}

socket::~socket()
{
    std::lock_guard<std::recursive_mutex> global(global_socket_mutex());
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    close();
    // Receivers that outlived a close are gone by now (their owner joined them).
    for (socket_handle h : closed_while_receiving_)
        platform::close(h);
    receive_buffer_.reset();
    end();
}

bool socket::start()
{
    std::lock_guard<std::recursive_mutex> global(global_socket_mutex());
    bool ok = true;
    if (g_start_count == 0) {
        const int rc = platform::startup();
        if (rc != 0) {
            log_direct("SOCKET::start() - WSAStartup Failed.\nError : " + std::to_string(rc), log_level_error);
            ok = false;
        } else {
            log_direct("SOCKET::start() - WSAStartup() successful", log_level_info);
        }
    }
    // A failed start is counted too, so that the matching end balances it.
    ++g_start_count;
    return ok;
}

void socket::end()
{
    std::lock_guard<std::recursive_mutex> global(global_socket_mutex());
    if (g_start_count-- != 1)
        return;
    if (platform::cleanup() != 0)
        log_direct("SOCKET::end() - WSACleanup() Failed.\nError : " + socket_error_name(get_last_socket_error()),
                   log_level_error);
    else
        log_direct("SOCKET::end() - WSACleanup() successful", log_level_info);
}

std::string socket::get_log_channel() const
{
    return socket_channel;
}

void socket::open_handle()
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    if (socket_kind_ == 1) {
        handle_ = platform::open_datagram();
        if (handle_ != invalid_socket_handle)
            platform::set_broadcast(handle_, true);
    } else {
        handle_ = platform::open_stream();
    }
}

void socket::close()
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    if (handle_ == invalid_socket_handle) {
        peer_address_.clear();
        return;
    }
    if (connected_) {
        if (platform::shutdown_both(handle_) < 0) {
            const std::int32_t e = get_last_socket_error();
            if (e != error::not_conn && e != error::conn_reset)
                log("SOCKET::close() - shutdown() Failed.\nError : " + socket_error_name(e), log_level_warning);
        }
        connected_ = false;
    }
    if (std::find(receiving_handles_.begin(), receiving_handles_.end(), handle_) != receiving_handles_.end()) {
        // A thread waits in a receive on this handle: shutting it down wakes
        // it; the handle is closed when that receive is over, so that its
        // number cannot be reused under the waiting thread.
        platform::shutdown_both(handle_);
        closed_while_receiving_.push_back(handle_);
    } else if (platform::close(handle_) < 0) {
        // The handle is released even when closing reports an error here, so
        // it is not kept for another try.
        log("SOCKET::close() - closesocket() Failed.\nError : " + socket_error_name(get_last_socket_error()),
            log_level_error);
    }
    handle_ = invalid_socket_handle;
    peer_address_.clear();
}

void socket::reset()
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    close();
    open_handle();
}

bool socket::is_connected() const
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    return connected_;
}

void socket::mark_connection_lost(std::int32_t error_code)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    if (is_connection_loss(error_code))
        connection_lost_ = true;
}

bool socket::is_connection_lost() const
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    return connection_lost_;
}

void socket::clear_connection_lost()
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    connection_lost_ = false;
}

std::int32_t socket::last_send_error() const
{
    std::int32_t e = get_last_socket_error();
    // A stream that never connected reports a broken pipe here; the socket
    // classes know that case as "not connected".
    if (e == error::pipe && !connected_) {
        e = error::not_conn;
        set_last_socket_error(e);
    }
    return e;
}

void socket::set_send_stall_timeout_ms(std::int32_t timeout_ms)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    send_stall_timeout_ms_ = std::max(0, timeout_ms);
}

std::int32_t socket::send_all(const void* data, std::uint64_t size)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    const char* bytes = static_cast<const char*>(data);
    if (size <= receive_buffer_size) {
        const long r = platform::send(handle_, bytes, size);
        if (r < 0)
            last_send_error();
        return static_cast<std::int32_t>(r);
    }
    std::uint64_t offset = 0;
    while (offset < size) {
        const std::uint64_t chunk = std::min(receive_buffer_size, size - offset);
        const long r = platform::send(handle_, bytes + offset, chunk);
        if (r > 0) {
            offset += static_cast<std::uint64_t>(r);
            continue;
        }
        if (r < 0 && !(last_send_error() == error::would_block && socket_mode_ == 1))
            return static_cast<std::int32_t>(r);
        // The peer takes nothing for now: wait for room, but not forever.
        if (!platform::wait_writable(handle_, send_stall_timeout_ms_)) {
            set_last_socket_error(error::timed_out);
            return -1;
        }
    }
    return clamp_to_int32(size);
}

void socket::report_send_failure(const char* fixed, std::int32_t code)
{
    // Not connected and would-block (when non-blocking) are expected states.
    if (code != error::not_conn && !(code == error::would_block && socket_mode_ == 1))
        log(failure_text(fixed, code), log_level_warning);
    mark_connection_lost(code);
}

std::int32_t socket::send_bytes(const void* data, std::uint64_t size)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    auto& profiler = monitoring::profiler_manager::instance();
    profiler.begin("send_bytes", false);
    const std::int32_t r = send_all(data, size);
    if (r < 0)
        report_send_failure("SOCKET::send_bytes() - send() Failed.\nIP : ", get_last_socket_error());
    profiler.end("send_bytes");
    return r;
}

std::int32_t socket::send_line(std::string text)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    text.push_back('\n');
    const long r = platform::send(handle_, text.data(), text.size());
    if (r < 0)
        report_send_failure("SOCKET::send_line() - send() Failed.\nIP : ", last_send_error());
    return static_cast<std::int32_t>(r);
}

std::int32_t socket::send_some(const void* data, std::uint64_t size)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    const long r = platform::send_no_wait(handle_, data, std::min(size, receive_buffer_size));
    if (r < 0) {
        const std::int32_t e = last_send_error();
        if (e != error::would_block)
            report_send_failure("SOCKET::send_bytes() - send() Failed.\nIP : ", e);
    }
    return static_cast<std::int32_t>(r);
}

std::int32_t socket::receive_bytes(std::string& out, std::uint64_t max_bytes)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    const std::size_t start_size = out.size();
    for (;;) {
        if (out.size() - start_size >= max_bytes)
            return clamp_to_int32(out.size());
        std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(
            receive_buffer_size, max_bytes - (out.size() - start_size)));
        if (socket_mode_ == 0) {
            int pending = 0;
            if (platform::pending_bytes(handle_, pending) < 0) {
                log(failure_text("SOCKET::receive_bytes() - ioctlsocket() Failed.\nIP : ", get_last_socket_error()),
                    log_level_error);
                return clamp_to_int32(out.size());
            }
            if (pending <= 0)
                return clamp_to_int32(out.size());
            size = std::min<std::size_t>(static_cast<std::size_t>(pending), size);
        }
        // An orderly close leaves no error behind.
        set_last_socket_error(error::none);
        const long r = platform::recv(handle_, receive_buffer_.get(), size);
        if (r > 0) {
            out.append(receive_buffer_.get(), static_cast<std::size_t>(r));
            connected_ = true;
            continue;
        }
        const std::int32_t e = get_last_socket_error();
        mark_connection_lost(e);
        if (r == 0)
            return 0;
        if (e == error::would_block && socket_mode_ == 1)
            return static_cast<std::int32_t>(r);
        handle_receive_failure(e);
        return static_cast<std::int32_t>(r);
    }
}

void socket::handle_receive_failure(std::int32_t e)
{
    if (connected_) {
        if (e == error::pipe || e == error::net_unreach || e == error::not_conn)
            log("SOCKET::receive_bytes : host " + peer_address_ + " is no longer sending\nError : " +
                    socket_error_name(e),
                log_level_warning);
        else
            log(failure_text("SOCKET::receive_bytes() - recv() Failed.\nIP : ", e), log_level_error);
    }
    reset();
}

std::int64_t socket::receive_some(char* buffer, std::uint64_t size)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    set_last_socket_error(error::none);
    const long r = platform::recv_no_wait(handle_, buffer, static_cast<std::size_t>(size));
    if (r > 0) {
        connected_ = true;
        return r;
    }
    const std::int32_t e = get_last_socket_error();
    mark_connection_lost(e);
    if (r < 0 && e != error::would_block) {
        handle_receive_failure(e);
        set_last_socket_error(e);
    }
    return r;
}

void socket::push_pending()
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    int value = 0;
    if (platform::get_tcp_no_delay(handle_, value) < 0 || value != 0)
        return;
    // Turning no-delay on sends what is held; then it goes off again.
    platform::set_tcp_no_delay(handle_, 1);
    platform::set_tcp_no_delay(handle_, 0);
}

std::int64_t socket::send_gathered(const platform::send_piece* pieces, std::size_t count)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    auto& profiler = monitoring::profiler_manager::instance();
    profiler.begin("send_bytes", false);
    const long r = platform::send_gathered(handle_, pieces, count);
    if (r < 0) {
        const std::int32_t e = last_send_error();
        if (e != error::would_block)
            report_send_failure("SOCKET::send_bytes() - send() Failed.\nIP : ", e);
    }
    profiler.end("send_bytes");
    return r;
}

bool socket::is_valid()
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    static const std::string probe = "?" + std::string(message_delimiter);
    if (send_all(probe.data(), probe.size()) >= 0)
        return true;
    return handle_probe_failure(get_last_socket_error());
}

bool socket::probe_without_wait(std::int32_t& sent)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    static const std::string probe = "?" + std::string(message_delimiter);
    sent = 0;
    const long r = platform::send_no_wait(handle_, probe.data(), probe.size());
    if (r >= 0) {
        sent = static_cast<std::int32_t>(r);
        return true;
    }
    return handle_probe_failure(last_send_error());
}

bool socket::handle_probe_failure(std::int32_t e)
{
    if (e == error::would_block)
        return true;
    if (e == error::not_conn && refusal_reported_) {
        // the refusal was logged when connecting
    } else if (e == error::pipe || e == error::net_unreach || e == error::not_conn) {
        log(failure_text("SOCKET::is_valid() : no connection to : ", e), log_level_warning);
    } else {
        log(failure_text("SOCKET::is_valid() - send_bytes() Failed.\nIP : ", e), log_level_error);
    }
    reset();
    return false;
}

bool socket::enable_tcp_no_delay(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    if (on) {
        std::puts("TCP-no-delay is on");
        std::fflush(stdout);
    }
    int value = on ? 1 : 0;
    if (platform::set_tcp_no_delay(handle_, value) < 0)
        log(failure_text("SOCKET::enable_tcp_no_delay() - setsockopt() Failed.\nIP : ", get_last_socket_error()),
            log_level_error);
    if (platform::get_tcp_no_delay(handle_, value) < 0)
        log(failure_text("SOCKET::enable_tcp_no_delay() - getsockopt() Failed.\nIP : ", get_last_socket_error()),
            log_level_error);
    return value != 0;
}

std::string socket::failure_text(const char* fixed, std::int32_t code) const
{
    return fixed + peer_address_ + "\nError : " + socket_error_name(code);
}

std::int32_t socket::read_buffer_size(int (*get)(socket_handle, int&), const char* failure)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    int bytes = 0;
    if (get(handle_, bytes) < 0) {
        log(failure_text(failure, get_last_socket_error()), log_level_error);
        return 0;
    }
    return bytes;
}

bool socket::write_buffer_size(int (*set)(socket_handle, int), const char* failure, std::int32_t bytes)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    if (set(handle_, bytes) < 0) {
        log(failure_text(failure, get_last_socket_error()), log_level_error);
        return false;
    }
    return true;
}

std::int32_t socket::get_receive_buffer_size()
{
    return read_buffer_size(platform::get_receive_buffer,
                            "SOCKET::get_receive_buffer_size() - getsockopt() Failed.\nIP : ");
}

std::int32_t socket::get_send_buffer_size()
{
    return read_buffer_size(platform::get_send_buffer, "SOCKET::get_send_buffer_size() - getsockopt() Failed.\nIP : ");
}

bool socket::set_receive_buffer_size(std::int32_t bytes)
{
    return write_buffer_size(platform::set_receive_buffer,
                             "SOCKET::set_receive_buffer_size() - setsockopt() Failed.\nIP : ", bytes);
}

bool socket::set_send_buffer_size(std::int32_t bytes)
{
    return write_buffer_size(platform::set_send_buffer,
                             "SOCKET::set_send_buffer_size() - setsockopt() Failed.\nIP : ", bytes);
}

void socket::set_socket_mode(std::int32_t mode)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    if (platform::set_non_blocking(handle_, mode == 1) < 0)
        log(failure_text("SOCKET::set_socket_mode() - ioctlsocket() Failed.\nIP : ", get_last_socket_error()),
            log_level_error);
    socket_mode_ = mode;
}

std::int32_t socket::get_socket_mode() const
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    return socket_mode_;
}

bool socket::set_in_address()
{
    std::lock_guard<std::recursive_mutex> global(global_socket_mutex());
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    platform::endpoint peer;
    if (platform::get_peer(handle_, peer) < 0) {
        log(failure_text("SOCKET::set_in_address() - getpeername() Failed.\nIP : ", get_last_socket_error()),
            log_level_error);
        return false;
    }
    peer_address_ = platform::format_ipv4(peer.address);
    return true;
}

std::string socket::get_peer_address() const
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    return peer_address_;
}

socket_handle socket::get_handle() const
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    return handle_;
}

socket_handle socket::begin_unlocked_receive()
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    if (handle_ != invalid_socket_handle)
        receiving_handles_.push_back(handle_);
    return handle_;
}

bool socket::end_unlocked_receive(socket_handle handle)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    if (handle == invalid_socket_handle)
        return false;
    auto it = std::find(receiving_handles_.begin(), receiving_handles_.end(), handle);
    if (it != receiving_handles_.end())
        receiving_handles_.erase(it);
    auto closed = std::find(closed_while_receiving_.begin(), closed_while_receiving_.end(), handle);
    if (closed == closed_while_receiving_.end())
        return false;
    if (std::find(receiving_handles_.begin(), receiving_handles_.end(), handle) == receiving_handles_.end()) {
        platform::close(handle);
        closed_while_receiving_.erase(closed);
    }
    return true;
}

} // namespace kesa::socket
