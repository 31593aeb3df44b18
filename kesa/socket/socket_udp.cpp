#include "kesa/socket/socket_udp.h"

#include <atomic>

#include "kesa/kesa_utils.h"
#include "kesa/log_manager.h"
#include "kesa/log_stream.h"

namespace kesa::socket {

namespace {

throttle_site g_unreachable_send_site;
throttle_site g_receive_failure_site;

} // namespace

socket_udp::socket_udp(std::int32_t receive_mode) : socket(1), receive_mode_(receive_mode) {}

socket_udp::~socket_udp() = default;

std::string socket_udp::get_log_channel() const
{
    return "network.socket.udp";
}

void socket_udp::reset()
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    socket::reset();
    if (shared_)
        set_socket_shared(true);
    bound_port_ = -1;
    bound_address_.clear();
    known_bound_ = false;
}

void socket_udp::bind(std::uint16_t port, const std::string& local_address)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    const std::string port_text = std::to_string(port);
    platform::endpoint local;
    local.port = port;
    if (!local_address.empty()) {
        platform::parse_ipv4(local_address, local.address);
        if (local.address == platform::address_none)
            log("SOCKET_UDP_V3::bind() - inet_addr Failed and returned INADDR_NONE.\nIP : " + local_address + ":" +
                    port_text,
                log_level_error);
        else if (local.address == 0)
            log("SOCKET_UDP_V3::bind() - inet_addr Failed and returned INADDR_ANY.\nIP : " + local_address + ":" +
                    port_text,
                log_level_error);
    }
    if (static_cast<std::int32_t>(port) == bound_port_ && local_address == bound_address_)
        return;

    reset();
    // Recorded before the system call: a failed binding is not retried by
    // later requests for the same port and address.
    bound_port_ = port;
    bound_address_ = local_address;
    if (platform::bind(handle_, local) < 0)
        log("SOCKET_UDP_V3::bind() : bind() Failed.\nIP : " + local_address + ":" + port_text +
                "\nError: " + socket_error_name(get_last_socket_error()),
            log_level_error);
    else
        known_bound_ = true;
}

std::int32_t socket_udp::send(const void* data, std::int32_t size, std::uint16_t port, std::string address)
{
    if (address.empty())
        return 0;
    if (!KESA_ASSERT(size >= 0 && (data || size == 0)))
        return 0;
    const std::string port_text = std::to_string(port);
    if (address.find('.') == std::string::npos) {
        host_info host;
        host.resolve(address);
        if (host.ip_address == "-1") {
            // Never fall back to the all-ones address: that would broadcast.
            log("SOCKET_UDP_V3::send() - host name not resolved, datagram not sent.\nIP : " + address + ":" + port_text,
                log_level_error);
            return 0;
        }
        address = host.ip_address;
    }

    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    platform::endpoint to;
    to.port = port;
    const bool converted = platform::parse_ipv4(address, to.address);
    if (to.address == platform::address_none) {
        log("SOCKET_UDP_V3::send() - inet_addr Failed and returned INADDR_NONE.\nIP : " + address + ":" + port_text,
            log_level_error);
        // Only the real "255.255.255.255" goes out as a broadcast; a text
        // that is no address is not sent anywhere.
        if (!converted)
            return 0;
    } else if (to.address == 0) {
        log("SOCKET_UDP_V3::send() - inet_addr Failed and returned INADDR_ANY.\nIP : " + address + ":" + port_text,
            log_level_error);
    }

    const long r = platform::send_to(handle_, data, static_cast<std::size_t>(size), to);
    if (r >= 0)
        return static_cast<std::int32_t>(r);

    const std::int32_t e = get_last_socket_error();
    mark_connection_lost(e);
    if (e == error::would_block)
        return static_cast<std::int32_t>(r);
    const std::string text = "SOCKET_UDP_V3::send() : sendto() Failed.\nIP :  " + address + ":" + port_text +
        "\nError: " + socket_error_name(e);
    if (e == error::net_unreach || e == error::host_unreach)
        log_throttled(g_unreachable_send_site, 10000, log_level_error, std::string(), text);
    else
        log(text, log_level_error);
    return 0;
}

std::int32_t socket_udp::send(const std::string& data, std::uint16_t port, std::string address)
{
    return send(data.data(), static_cast<std::int32_t>(data.size()), port, std::move(address));
}

bool socket_udp::ensure_bound_for_receive()
{
    if (known_bound_)
        return true;
    platform::endpoint local;
    if (platform::get_local(handle_, local) < 0)
        return false;
    if (local.port == 0) {
        set_last_socket_error(error::inval);
        return false;
    }
    known_bound_ = true;
    return true;
}

std::int32_t socket_udp::receive(std::string& out, std::uint16_t port, const std::string& address,
                                 std::int32_t max_size, const std::string& local_address)
{
    if (!address.empty()) {
        static std::atomic<bool> reported {false};
        if (!reported.exchange(true))
            report_assertion(false, "address.empty()", __FILE__, __LINE__,
                             "The third parameter 'address'         of the receive method should not be use. If you "
                             "want to receive on a specific interface,         use the fifth parameter "
                             "'local_address' instead");
    }

    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    bind(port, local_address);
    if (platform::set_non_blocking(handle_, receive_mode_ == 1) < 0)
        return 0;

    const std::int32_t size = max_size > 0 ? max_size : get_max_msg_size();
    const std::uint64_t wanted = static_cast<std::uint64_t>(size > 0 ? size : 0);
    if (!datagram_buffer_ || wanted != datagram_buffer_size_) {
        datagram_buffer_ = std::make_unique<char[]>(wanted);
        datagram_buffer_size_ = wanted;
    }

    long r = -1;
    if (ensure_bound_for_receive())
        r = platform::receive_from(handle_, datagram_buffer_.get(), datagram_buffer_size_, sender_address_);
    if (r >= 0) {
        out.assign(datagram_buffer_.get(), static_cast<std::size_t>(r));
        return static_cast<std::int32_t>(r);
    }

    const std::int32_t e = get_last_socket_error();
    mark_connection_lost(e);
    if (e == error::would_block || e == error::conn_reset)
        return static_cast<std::int32_t>(r);
    log_throttled(g_receive_failure_site, 5000, log_level_error, std::string(),
                  "socket_udp::receive from : " + platform::format_ipv4(sender_address_.address) + " on port [" +
                      std::to_string(port) + "] failed with error : " + socket_error_name(e) +
                      "\nlocal address : " + (local_address.empty() ? std::string("was empty") : local_address));
    return 0;
}

std::int32_t socket_udp::receive_from(void* buffer, std::int32_t size)
{
    socket_handle handle;
    {
        std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
        if (!ensure_bound_for_receive())
            return -1;
        handle = begin_unlocked_receive();
    }
    platform::endpoint from;
    const long r = platform::receive_from(handle, buffer, static_cast<std::size_t>(size > 0 ? size : 0), from);
    const std::int32_t e = get_last_socket_error();

    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    if (end_unlocked_receive(handle)) {
        set_last_socket_error(error::intr);
        return -1;
    }
    if (r >= 0 || e == error::msg_size)
        sender_address_ = from;
    set_last_socket_error(e);
    return static_cast<std::int32_t>(r);
}

std::string socket_udp::get_sender_address() const
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    return platform::format_ipv4(sender_address_.address);
}

std::int32_t socket_udp::get_max_msg_size()
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    int bytes = 0;
    if (platform::get_max_message_size(handle_, bytes) < 0)
        log("SOCKET_UDP_V3::get_max_msg_size() - getsockopt() Failed.\nError: " +
                socket_error_name(get_last_socket_error()),
            log_level_error);
    return bytes;
}

std::int32_t socket_udp::membership(bool join, const std::string& group, const std::string& interface_address)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    std::uint32_t group_value = 0;
    std::uint32_t interface_value = 0;
    platform::parse_ipv4(group, group_value);
    if (!interface_address.empty())
        platform::parse_ipv4(interface_address, interface_value);
    const int r = platform::set_membership(handle_, join, group_value, interface_value);
    if (r < 0)
        log(std::string(join ? "SOCKET::socket_udp::join_multicast_group() - Failed.\nError : "
                             : "SOCKET::socket_udp::leave_multicast_group() - Failed.\nError : ") +
                socket_error_name(get_last_socket_error()),
            log_level_error);
    return r;
}

std::int32_t socket_udp::join_multicast_group(const std::string& group, const std::string& interface_address)
{
    return membership(true, group, interface_address);
}

std::int32_t socket_udp::leave_multicast_group(const std::string& group, const std::string& interface_address)
{
    return membership(false, group, interface_address);
}

std::int32_t socket_udp::set_multicast_interface(const std::string& interface_address)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    std::uint32_t value = 0;
    if (!interface_address.empty())
        platform::parse_ipv4(interface_address, value);
    return platform::set_multicast_interface(handle_, value);
}

std::int32_t socket_udp::set_multicast_ttl(unsigned char ttl)
{
    // No lock: a receive blocked under the lock must not hold this up.
    return platform::set_multicast_ttl(handle_, ttl);
}

std::int32_t socket_udp::set_receive_buffer_size(std::int32_t bytes)
{
    return platform::set_receive_buffer(handle_, bytes);
}

void socket_udp::set_socket_mode(std::int32_t mode)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    receive_mode_ = mode;
    if (platform::set_non_blocking(handle_, mode == 1) < 0)
        log("SOCKET::socket_udp::set_socket_mode() - ioctlsocket() Failed.\nError: " +
                socket_error_name(get_last_socket_error()),
            log_level_error);
}

void socket_udp::set_socket_shared(bool shared)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    shared_ = shared;
    if (platform::set_reuse_address(handle_, shared) < 0)
        log("SOCKET::socket_udp::set_socket_shared() - setsockopt() Failed, Error: " +
                socket_error_name(get_last_socket_error()),
            log_level_error);
}

} // namespace kesa::socket
