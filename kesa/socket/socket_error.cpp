#include "kesa/socket/socket_error.h"

#include <cstdio>

namespace kesa::socket {

std::string socket_error_name(std::int32_t code)
{
    switch (code) {
    case error::intr: return "KESA_SOCKET_ERROR_INTR";
    case error::acces: return "KESA_SOCKET_ERROR_ACCES";
    case error::fault: return "KESA_SOCKET_ERROR_FAULT";
    case error::inval: return "KESA_SOCKET_ERROR_INVAL";
    case error::pipe: return "KESA_SOCKET_ERROR_PIPE";
    case error::would_block: return "KESA_SOCKET_ERROR_WOULDBLOCK";
    case error::in_progress: return "KESA_SOCKET_ERROR_INPROGRESS";
    case error::not_sock: return "KESA_SOCKET_ERROR_NOTSOCK";
    case error::msg_size: return "KESA_SOCKET_ERROR_MSGSIZE";
    case error::op_not_supp: return "KESA_SOCKET_ERROR_OPNOTSUPP";
    case error::addr_in_use: return "KESA_SOCKET_ERROR_ADDRINUSE";
    case error::addr_not_avail: return "KESA_SOCKET_ERROR_ADDRNOTAVAIL";
    case error::net_down: return "KESA_SOCKET_ERROR_NETDOWN";
    case error::net_unreach: return "KESA_SOCKET_ERROR_NETUNREACH";
    case error::net_reset: return "KESA_SOCKET_ERROR_NETRESET";
    case error::conn_aborted: return "KESA_SOCKET_ERROR_CONNABORTED";
    case error::conn_reset: return "KESA_SOCKET_ERROR_CONNRESET";
    case error::no_bufs: return "KESA_SOCKET_ERROR_NOBUFS";
    case error::is_conn: return "KESA_SOCKET_ERROR_ISCONN";
    case error::not_conn: return "KESA_SOCKET_ERROR_NOTCONN";
    case error::shut_down: return "KESA_SOCKET_ERROR_SHUTDOWN";
    case error::timed_out: return "KESA_SOCKET_ERROR_TIMEDOUT";
    case error::conn_refused: return "KESA_SOCKET_ERROR_CONNREFUSED";
    case error::host_unreach: return "KESA_SOCKET_ERROR_HOSTUNREACH";
    case error::not_initialised: return "KESA_SOCKET_ERROR_NOTINITIALISED";
    default: break;
    }
    std::printf("Default error : %d\n", static_cast<int>(code));
    std::fflush(stdout);
    return "WSA_UNKNOWN_ERROR : " + std::to_string(code);
}

} // namespace kesa::socket
