// A loopback datagram socket standing in for the Host Keeper: it listens
// where the server answers (56504) and sends where the server listens
// (56503). Used by the process tests and the start-up benchmark, inside
// their private network namespaces.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "kesa/socket/host_keeper_command.h"

namespace kesa::test {

class host_keeper_peer {
public:
    host_keeper_peer()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = address(56504);
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    }
    ~host_keeper_peer() { ::close(fd_); }
    host_keeper_peer(const host_keeper_peer&) = delete;
    host_keeper_peer& operator=(const host_keeper_peer&) = delete;

    bool bound() const { return bound_; }

    /// Sends a command of `type` with no value.
    void send(std::uint32_t type)
    {
        const std::string text = socket::host_keeper_command::write(type, "", "");
        sockaddr_in a = address(56503);
        ::sendto(fd_, text.data(), text.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    }

    /// One datagram within `timeout`, else empty.
    std::string receive(std::chrono::milliseconds timeout)
    {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0)
            return {};
        char buffer[65536];
        const ssize_t n = ::recv(fd_, buffer, sizeof(buffer), 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    static sockaddr_in address(std::uint16_t port)
    {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return a;
    }
    int fd_ = -1;
    bool bound_ = false;
};

} // namespace kesa::test
