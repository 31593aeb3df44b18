// An automation input with its timer thread running and a parser that keeps
// every datagram, and a Python sender (Python's own socket module, not ours)
// that sends one datagram to an address and port. Every wait is bounded.
#pragma once

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/sg/automation.h"
#include "tests/socket/loopback_peer.h"

namespace kesa::test::automation_net {

class receiver {
public:
    receiver()
    {
        input.set_packet_parser([this](sg::automation&, const std::string& datagram) {
            std::lock_guard<std::mutex> lock(mutex_);
            received_.push_back(datagram);
        });
        input.start(1);
    }
    ~receiver() { input.stop(); }

    bool got(const std::string& payload)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& d : received_)
            if (d == payload)
                return true;
        return false;
    }
    bool arrives(const std::string& payload, int timeout_ms = 3000)
    {
        return net::eventually([&] { return got(payload); }, timeout_ms);
    }

    sg::automation input;

private:
    std::mutex mutex_;
    std::vector<std::string> received_;
};

/// Sends `payload` (letters and digits) from a Python process; true when it ran.
inline bool python_send(const std::string& address, int port, const std::string& payload)
{
    const std::string command =
        "timeout 10 python3 -c 'import socket, sys\n"
        "s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\n"
        "s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_LOOP, 1)\n"
        "s.sendto(sys.argv[3].encode(), (sys.argv[1], int(sys.argv[2])))' " +
        address + " " + std::to_string(port) + " " + payload;
    return std::system(command.c_str()) == 0;
}

inline std::uint16_t free_udp_port()
{
    net::fd_guard probe = net::bound_socket(SOCK_DGRAM, "0.0.0.0");
    return net::local_port(probe.get());
}

} // namespace kesa::test::automation_net
