// Socket error codes as the socket layer reports them (the Windows socket
// numbers, on every platform), their names for log messages, and the last
// error of the calling thread.
#pragma once

#include <cstdint>
#include <string>

namespace kesa::socket {

/// The error codes the socket classes test and log.
namespace error {
inline constexpr std::int32_t none = 0;
inline constexpr std::int32_t intr = 10004;
inline constexpr std::int32_t acces = 10013;
inline constexpr std::int32_t fault = 10014;
inline constexpr std::int32_t inval = 10022;
inline constexpr std::int32_t pipe = 10032;
inline constexpr std::int32_t would_block = 10035;
inline constexpr std::int32_t in_progress = 10036;
inline constexpr std::int32_t not_sock = 10038;
inline constexpr std::int32_t msg_size = 10040;
inline constexpr std::int32_t op_not_supp = 10045;
inline constexpr std::int32_t addr_in_use = 10048;
inline constexpr std::int32_t addr_not_avail = 10049;
inline constexpr std::int32_t net_down = 10050;
inline constexpr std::int32_t net_unreach = 10051;
inline constexpr std::int32_t net_reset = 10052;
inline constexpr std::int32_t conn_aborted = 10053;
inline constexpr std::int32_t conn_reset = 10054;
inline constexpr std::int32_t no_bufs = 10055;
inline constexpr std::int32_t is_conn = 10056;
inline constexpr std::int32_t not_conn = 10057;
inline constexpr std::int32_t shut_down = 10058;
inline constexpr std::int32_t timed_out = 10060;
inline constexpr std::int32_t conn_refused = 10061;
inline constexpr std::int32_t host_unreach = 10065;
inline constexpr std::int32_t not_initialised = 10093;
/// Name lookups: no such host, try again, unrecoverable failure.
inline constexpr std::int32_t host_not_found = 11001;
inline constexpr std::int32_t try_again = 11002;
inline constexpr std::int32_t no_recovery = 11003;
} // namespace error

/// The "KESA_SOCKET_ERROR_..." name of a code. Any other code gives
/// "WSA_UNKNOWN_ERROR : " and the number, and prints "Default error : " and
/// the number as one line on standard output.
std::string socket_error_name(std::int32_t code);

/// The error of the last failed socket call of this thread.
std::int32_t get_last_socket_error();

/// Replaces the error of the last failed socket call of this thread.
void set_last_socket_error(std::int32_t code);

} // namespace kesa::socket
