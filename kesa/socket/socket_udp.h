// The datagram socket: single datagrams to a host and port, receives on a
// port bound on first use, broadcast, and IPv4 multicast membership.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kesa/socket/socket.h"

namespace kesa::socket {

/// A UDP socket (broadcast allowed). Binding is lazy: a receive binds to
/// the port and local address it asks for, and rebinding opens a fresh
/// handle, so bind before joining groups or setting send options.
class socket_udp : public socket {
public:
    /// receive_mode 1: receives do not block.
    explicit socket_udp(std::int32_t receive_mode);
    ~socket_udp() override;

    std::string get_log_channel() const override;
    void reset() override;

    /// Binds to the port on the local address (empty = all); nothing when
    /// that binding was already asked for.
    void bind(std::uint16_t port, const std::string& local_address);

    /// Sends one datagram to a dotted address or a host name. Returns the
    /// bytes sent, 0 when not sent, negative when the send would block.
    std::int32_t send(const void* data, std::int32_t size, std::uint16_t port, std::string address);
    std::int32_t send(const std::string& data, std::uint16_t port, std::string address);

    /// Receives one datagram into `out` (replaced), binding first. `address`
    /// must be empty; `local_address` picks the interface. max_size <= 0
    /// takes the largest datagram size. Returns the bytes received, 0 on
    /// failure, negative when nothing was there in non-blocking mode.
    std::int32_t receive(std::string& out, std::uint16_t port, const std::string& address, std::int32_t max_size,
                         const std::string& local_address);
    /// Receives one datagram into the caller's buffer without holding the
    /// socket lock while it waits; returns the system's result. A datagram
    /// larger than `size` fails with the message-size error; a close from
    /// another thread ends the wait with the interrupted error.
    std::int32_t receive_from(void* buffer, std::int32_t size);

    /// The dotted source address of the last datagram received.
    std::string get_sender_address() const;
    std::int32_t get_max_msg_size();

    /// 0, or the negative result of the system call.
    std::int32_t join_multicast_group(const std::string& group, const std::string& interface_address);
    std::int32_t leave_multicast_group(const std::string& group, const std::string& interface_address);
    std::int32_t set_multicast_interface(const std::string& interface_address);
    std::int32_t set_multicast_ttl(unsigned char ttl);
    /// Sets the receive buffer quietly; returns the system's result.
    std::int32_t set_receive_buffer_size(std::int32_t bytes);
    /// Stores the receive mode and applies it to the handle at once.
    void set_socket_mode(std::int32_t mode);
    /// Lets several sockets bind the same port; kept across resets.
    void set_socket_shared(bool shared);

private:
    std::int32_t membership(bool join, const std::string& group, const std::string& interface_address);
    /// False (with the invalid-argument error) when the handle was never
    /// bound, where a receive would otherwise wait forever.
    bool ensure_bound_for_receive();

    std::int32_t receive_mode_;
    platform::endpoint sender_address_;
    std::int32_t bound_port_ = -1;
    bool shared_ = false;
    bool known_bound_ = false;
    std::string bound_address_;
    std::unique_ptr<char[]> datagram_buffer_;
    std::uint64_t datagram_buffer_size_ = 0;
};

} // namespace kesa::socket
