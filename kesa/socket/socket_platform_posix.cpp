// The socket calls on BSD sockets: errno is translated into the socket
// layer's error codes, sends use MSG_NOSIGNAL, and oversized datagrams are
// found with MSG_TRUNC.
#include "kesa/socket/socket_platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include <arpa/inet.h>
#include <fcntl.h>
#include <malloc.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include "kesa/socket/socket_error.h"

namespace kesa::socket {

namespace {

thread_local std::int32_t t_last_error = 0;

std::int32_t map_errno(int e)
{
    switch (e) {
    case 0: return 0;
    case EINTR: return error::intr;
    case EACCES:
    case EPERM: return error::acces;
    case EFAULT: return error::fault;
    case EINVAL: return error::inval;
    case EPIPE: return error::pipe;
    case EAGAIN: return error::would_block;
    case EINPROGRESS: return error::in_progress;
    case EALREADY: return 10037;
    case EBADF:
    case ENOTSOCK: return error::not_sock;
    case EDESTADDRREQ: return 10039;
    case EMSGSIZE: return error::msg_size;
    case EPROTOTYPE: return 10041;
    case ENOPROTOOPT: return 10042;
    case EPROTONOSUPPORT: return 10043;
    case ESOCKTNOSUPPORT: return 10044;
    case EOPNOTSUPP: return error::op_not_supp;
    case EPFNOSUPPORT: return 10046;
    case EAFNOSUPPORT: return 10047;
    case EADDRINUSE: return error::addr_in_use;
    case EADDRNOTAVAIL: return error::addr_not_avail;
    case ENETDOWN: return error::net_down;
    case ENETUNREACH: return error::net_unreach;
    case ENETRESET: return error::net_reset;
    case ECONNABORTED: return error::conn_aborted;
    case ECONNRESET: return error::conn_reset;
    case ENOBUFS:
    case ENOMEM: return error::no_bufs;
    case EISCONN: return error::is_conn;
    case ENOTCONN: return error::not_conn;
    case ESHUTDOWN: return error::shut_down;
    case ETOOMANYREFS: return 10059;
    case ETIMEDOUT: return error::timed_out;
    case ECONNREFUSED: return error::conn_refused;
    case ELOOP: return 10062;
    case ENAMETOOLONG: return 10063;
    case EHOSTDOWN: return 10064;
    case EHOSTUNREACH: return error::host_unreach;
    case EMFILE: return 10024;
    default: return e; // no socket equivalent: the number shows as unknown
    }
}

template <class R> R checked(R result)
{
    if (result < 0)
        t_last_error = map_errno(errno);
    return result;
}

int fd(socket_handle h)
{
    return static_cast<int>(h);
}

sockaddr_in to_sockaddr(const platform::endpoint& e)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(e.port);
    a.sin_addr.s_addr = e.address;
    return a;
}

platform::endpoint from_sockaddr(const sockaddr_in& a)
{
    return {a.sin_addr.s_addr, ntohs(a.sin_port)};
}

int set_int(socket_handle h, int level, int name, int value)
{
    return checked(::setsockopt(fd(h), level, name, &value, sizeof(value)));
}

int get_int(socket_handle h, int level, int name, int& value)
{
    socklen_t len = sizeof(value);
    return checked(::getsockopt(fd(h), level, name, &value, &len));
}

} // namespace

std::int32_t get_last_socket_error()
{
    return t_last_error;
}

void set_last_socket_error(std::int32_t code)
{
    t_last_error = code;
}

namespace platform {

bool parse_ipv4(const std::string& text, std::uint32_t& address)
{
    in_addr a {};
    if (::inet_aton(text.c_str(), &a) == 0) {
        address = address_none;
        return false;
    }
    address = a.s_addr;
    return true;
}

std::string format_ipv4(std::uint32_t address)
{
    in_addr a {};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &a, text, sizeof(text));
    return text;
}

std::int32_t resolve_ipv4(const std::string& name, std::uint32_t& address)
{
    addrinfo hints {};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found);
    std::int32_t code = 0;
    switch (rc) {
    case 0: break;
    case EAI_NONAME:
    case EAI_NODATA:
    case EAI_ADDRFAMILY: code = error::host_not_found; break;
    case EAI_AGAIN: code = error::try_again; break;
    case EAI_MEMORY: code = error::no_bufs; break;
    case EAI_SYSTEM: code = map_errno(errno); break;
    default: code = error::no_recovery; break;
    }
    if (code == 0 && (!found || !found->ai_addr))
        code = error::host_not_found;
    if (code == 0)
        address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    if (found)
        ::freeaddrinfo(found);
    if (code != 0)
        t_last_error = code;
    return code;
}

int startup()
{
    return 0;
}

int cleanup()
{
    return 0;
}

socket_handle open_stream()
{
    return checked(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}

socket_handle open_datagram()
{
    const int s = checked(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP));
    if (s >= 0) {
        // A socket receives only the groups it joined itself, not those any
        // other socket of the machine joined on the same port.
        int all = 0;
        ::setsockopt(s, IPPROTO_IP, IP_MULTICAST_ALL, &all, sizeof(all));
    }
    return s;
}

int close(socket_handle h)
{
    return checked(::close(fd(h)));
}

int shutdown_both(socket_handle h)
{
    return checked(::shutdown(fd(h), SHUT_RDWR));
}

long send(socket_handle h, const void* data, std::size_t size)
{
    return checked(::send(fd(h), data, size, MSG_NOSIGNAL));
}

long send_no_wait(socket_handle h, const void* data, std::size_t size)
{
    return checked(::send(fd(h), data, size, MSG_NOSIGNAL | MSG_DONTWAIT));
}

long recv(socket_handle h, void* buffer, std::size_t size)
{
    return checked(::recv(fd(h), buffer, size, 0));
}

long send_to(socket_handle h, const void* data, std::size_t size, const endpoint& to)
{
    const sockaddr_in a = to_sockaddr(to);
    return checked(::sendto(fd(h), data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&a), sizeof(a)));
}

long receive_from(socket_handle h, void* buffer, std::size_t size, endpoint& from)
{
    sockaddr_in a {};
    socklen_t len = sizeof(a);
    const long r = checked(::recvfrom(fd(h), buffer, size, MSG_TRUNC, reinterpret_cast<sockaddr*>(&a), &len));
    if (r >= 0)
        from = from_sockaddr(a);
    if (r > static_cast<long>(size)) {
        t_last_error = error::msg_size;
        return -1;
    }
    return r;
}

int bind(socket_handle h, const endpoint& local)
{
    const sockaddr_in a = to_sockaddr(local);
    return checked(::bind(fd(h), reinterpret_cast<const sockaddr*>(&a), sizeof(a)));
}

int listen(socket_handle h, int backlog)
{
    return checked(::listen(fd(h), backlog));
}

int connect(socket_handle h, const endpoint& remote)
{
    const sockaddr_in a = to_sockaddr(remote);
    int r;
    do {
        r = ::connect(fd(h), reinterpret_cast<const sockaddr*>(&a), sizeof(a));
    } while (r < 0 && errno == EINTR);
    return checked(r);
}

socket_handle accept(socket_handle h)
{
    return checked(static_cast<socket_handle>(::accept4(fd(h), nullptr, nullptr, SOCK_CLOEXEC)));
}

int get_peer(socket_handle h, endpoint& peer)
{
    sockaddr_in a {};
    socklen_t len = sizeof(a);
    const int r = checked(::getpeername(fd(h), reinterpret_cast<sockaddr*>(&a), &len));
    if (r == 0)
        peer = from_sockaddr(a);
    return r;
}

int get_local(socket_handle h, endpoint& local)
{
    sockaddr_in a {};
    socklen_t len = sizeof(a);
    const int r = checked(::getsockname(fd(h), reinterpret_cast<sockaddr*>(&a), &len));
    if (r == 0)
        local = from_sockaddr(a);
    return r;
}

int largest_backlog()
{
    return SOMAXCONN;
}

int pending_bytes(socket_handle h, int& count)
{
    count = 0;
    return checked(::ioctl(fd(h), FIONREAD, &count));
}

int set_non_blocking(socket_handle h, bool on)
{
    int value = on ? 1 : 0;
    return checked(::ioctl(fd(h), FIONBIO, &value));
}

bool wait_writable(socket_handle h, int timeout_ms)
{
    pollfd p {fd(h), POLLOUT, 0};
    return ::poll(&p, 1, timeout_ms) > 0;
}

long send_gathered(socket_handle h, const send_piece* pieces, std::size_t count)
{
    iovec vectors[max_send_pieces];
    count = std::min(count, max_send_pieces);
    for (std::size_t i = 0; i < count; ++i)
        vectors[i] = iovec {const_cast<void*>(pieces[i].data), pieces[i].size};
    msghdr message {};
    message.msg_iov = vectors;
    message.msg_iovlen = count;
    return checked(::sendmsg(fd(h), &message, MSG_NOSIGNAL | MSG_DONTWAIT));
}

long recv_no_wait(socket_handle h, void* buffer, std::size_t size)
{
    return checked(::recv(fd(h), buffer, size, MSG_DONTWAIT));
}

socket_handle open_wake_event()
{
    return checked(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

void signal_wake_event(socket_handle h)
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t r = ::write(fd(h), &one, sizeof(one));
}

void clear_wake_event(socket_handle h)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t r = ::read(fd(h), &count, sizeof(count));
}

int wait_any(wait_entry* entries, std::size_t count, int timeout_ms)
{
    pollfd polled[16];
    if (count > 16)
        return -1;
    for (std::size_t i = 0; i < count; ++i) {
        const short events = static_cast<short>((entries[i].read ? POLLIN : 0) | (entries[i].write ? POLLOUT : 0));
        const bool used = entries[i].handle != invalid_socket_handle && events != 0;
        polled[i] = pollfd {used ? fd(entries[i].handle) : -1, events, 0};
    }
    const int r = checked(::poll(polled, count, timeout_ms));
    for (std::size_t i = 0; i < count; ++i) {
        const short got = r > 0 ? polled[i].revents : 0;
        entries[i].readable = (got & (POLLIN | POLLHUP | POLLERR | POLLNVAL)) != 0;
        entries[i].writable = (got & (POLLOUT | POLLERR | POLLHUP)) != 0;
    }
    return r;
}

void return_free_memory()
{
    ::malloc_trim(0);
}

bool buffers_grow_to(int bytes)
{
    // Both lines hold "min default max"; the kernel grows a buffer towards
    // max unless the program fixes its size.
    for (const char* path : {"/proc/sys/net/ipv4/tcp_rmem", "/proc/sys/net/ipv4/tcp_wmem"}) {
        std::ifstream in(path);
        long low = 0;
        long initial = 0;
        long high = 0;
        if (!(in >> low >> initial >> high) || high < bytes)
            return false;
    }
    std::ifstream moderate("/proc/sys/net/ipv4/tcp_moderate_rcvbuf");
    int on = 0;
    return (moderate >> on) && on != 0;
}

int set_broadcast(socket_handle h, bool on)
{
    return set_int(h, SOL_SOCKET, SO_BROADCAST, on ? 1 : 0);
}

int set_reuse_address(socket_handle h, bool on)
{
    return set_int(h, SOL_SOCKET, SO_REUSEADDR, on ? 1 : 0);
}

int set_tcp_no_delay(socket_handle h, int value)
{
    return set_int(h, IPPROTO_TCP, TCP_NODELAY, value);
}

int get_tcp_no_delay(socket_handle h, int& value)
{
    return get_int(h, IPPROTO_TCP, TCP_NODELAY, value);
}

int set_receive_buffer(socket_handle h, int bytes)
{
    return set_int(h, SOL_SOCKET, SO_RCVBUF, bytes);
}

int set_send_buffer(socket_handle h, int bytes)
{
    return set_int(h, SOL_SOCKET, SO_SNDBUF, bytes);
}

int get_receive_buffer(socket_handle h, int& bytes)
{
    return get_int(h, SOL_SOCKET, SO_RCVBUF, bytes);
}

int get_send_buffer(socket_handle h, int& bytes)
{
    return get_int(h, SOL_SOCKET, SO_SNDBUF, bytes);
}

int set_membership(socket_handle h, bool join, std::uint32_t group, std::uint32_t interface_address)
{
    ip_mreq request {};
    request.imr_multiaddr.s_addr = group;
    request.imr_interface.s_addr = interface_address;
    return checked(
        ::setsockopt(fd(h), IPPROTO_IP, join ? IP_ADD_MEMBERSHIP : IP_DROP_MEMBERSHIP, &request, sizeof(request)));
}

int set_multicast_interface(socket_handle h, std::uint32_t interface_address)
{
    in_addr a {};
    a.s_addr = interface_address;
    return checked(::setsockopt(fd(h), IPPROTO_IP, IP_MULTICAST_IF, &a, sizeof(a)));
}

int set_multicast_ttl(socket_handle h, unsigned char ttl)
{
    return checked(::setsockopt(fd(h), IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof(ttl)));
}

int get_max_message_size(socket_handle h, int& bytes)
{
    // No socket option gives it here: the largest IPv4 datagram payload for
    // datagram sockets, as the other platform reports it.
    int type = 0;
    const int r = get_int(h, SOL_SOCKET, SO_TYPE, type);
    if (r < 0)
        return r;
    bytes = type == SOCK_DGRAM ? 65507 : 0x7FFFFFFF;
    return 0;
}

} // namespace platform

} // namespace kesa::socket
