// Independent peers for the socket tests, written directly on BSD sockets so
// that the classes under test talk to something other than themselves. All
// addresses are on loopback; every wait is bounded.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kesa::test::net {

/// Owns a file descriptor.
class fd_guard {
public:
    explicit fd_guard(int fd = -1) : fd_(fd) {}
    fd_guard(fd_guard&& o) noexcept : fd_(o.release()) {}
    fd_guard& operator=(fd_guard&& o) noexcept
    {
        reset(o.release());
        return *this;
    }
    ~fd_guard() { reset(); }
    int get() const { return fd_; }
    int release()
    {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void reset(int fd = -1)
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

inline sockaddr_in make_address(const char* ip, std::uint16_t port)
{
    sockaddr_in a {};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

inline std::uint16_t local_port(int fd)
{
    sockaddr_in a {};
    socklen_t len = sizeof(a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

/// A socket of `type` bound to ip:port (port 0 = any free one).
inline fd_guard bound_socket(int type, const char* ip = "127.0.0.1", std::uint16_t port = 0)
{
    fd_guard s(::socket(AF_INET, type, 0));
    int one = 1;
    ::setsockopt(s.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in a = make_address(ip, port);
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
        s.reset();
    return s;
}

inline fd_guard tcp_listener()
{
    fd_guard s = bound_socket(SOCK_STREAM);
    ::listen(s.get(), 8);
    return s;
}

inline bool wait_readable(int fd, int timeout_ms)
{
    pollfd p {fd, POLLIN, 0};
    return ::poll(&p, 1, timeout_ms) > 0;
}

inline fd_guard accept_within(int listener, int timeout_ms = 2000)
{
    if (!wait_readable(listener, timeout_ms))
        return fd_guard();
    return fd_guard(::accept(listener, nullptr, nullptr));
}

inline fd_guard tcp_connect(std::uint16_t port)
{
    fd_guard s(::socket(AF_INET, SOCK_STREAM, 0));
    sockaddr_in a = make_address("127.0.0.1", port);
    if (::connect(s.get(), reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0)
        s.reset();
    return s;
}

/// Reads until `count` bytes arrived, the peer closed or `timeout_ms` passed.
inline std::string read_bytes(int fd, std::size_t count, int timeout_ms = 2000)
{
    std::string out;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    char buffer[65536];
    while (out.size() < count) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !wait_readable(fd, static_cast<int>(left.count())))
            break;
        const ssize_t r = ::recv(fd, buffer, sizeof(buffer), 0);
        if (r <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(r));
    }
    return out;
}

/// One datagram, or empty after `timeout_ms`.
inline std::string read_datagram(int fd, int timeout_ms = 2000, std::string* from = nullptr)
{
    if (!wait_readable(fd, timeout_ms))
        return {};
    char buffer[65536];
    sockaddr_in a {};
    socklen_t len = sizeof(a);
    const ssize_t r = ::recvfrom(fd, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&a), &len);
    if (r < 0)
        return {};
    if (from) {
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &a.sin_addr, text, sizeof(text));
        *from = text;
    }
    return std::string(buffer, static_cast<std::size_t>(r));
}

inline void send_datagram(int fd, const std::string& data, const char* ip, std::uint16_t port)
{
    sockaddr_in a = make_address(ip, port);
    ::sendto(fd, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
}

/// Closes a connected socket with a reset instead of an orderly close.
inline void close_with_reset(fd_guard& s)
{
    linger l {1, 0};
    ::setsockopt(s.get(), SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    s.reset();
}

/// Polls `done` every few milliseconds for at most `timeout_ms`.
inline bool eventually(const std::function<bool()>& done, int timeout_ms = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

} // namespace kesa::test::net
