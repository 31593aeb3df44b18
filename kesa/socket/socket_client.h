// TCP sockets: the connecting client side and the listening server side.
#pragma once

#include <cstdint>
#include <string>

#include "kesa/socket/socket.h"

namespace kesa::socket {

/// The active side of a TCP connection.
class socket_client : public socket {
public:
    socket_client();
    ~socket_client() override;

    std::string get_log_channel() const override;

    /// Connects a fresh handle to a dotted address or a host name (a text
    /// with a dot is never looked up). A refused host is logged once, with a
    /// one-second pause, and then fails quietly until a connect succeeds.
    bool connect(const std::string& host, std::int32_t port, bool verbose);

    /// The dotted local address that connections start from (empty: the
    /// system chooses), applied from the next connect on.
    void set_local_address(const std::string& address);

private:
    std::string local_address_;
};

/// A listening TCP socket on a port of all local addresses, or of one; on
/// failure its handle is invalid for good.
class socket_server : public socket {
public:
    /// non_blocking 1 makes accept return at once when nobody waits. A
    /// dotted `local_address` listens on that address only.
    socket_server(std::uint16_t port, std::int32_t backlog, std::int32_t non_blocking,
                  const std::string& local_address = std::string());

    std::string get_log_channel() const override;
};

} // namespace kesa::socket
