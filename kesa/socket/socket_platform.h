// The system socket calls behind the socket classes: IPv4 stream and
// datagram sockets, their options and address conversions. Every call that
// fails records its error as the calling thread's last socket error (see
// socket_error.h), in the codes the socket classes log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kesa::socket {

/// A system socket handle; `invalid_socket_handle` when there is none.
using socket_handle = std::intptr_t;
inline constexpr socket_handle invalid_socket_handle = -1;

} // namespace kesa::socket

namespace kesa::socket::platform {

/// An IPv4 address in network byte order and a port in host byte order.
struct endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

/// The all-ones address, both "255.255.255.255" and what a failed conversion gives.
inline constexpr std::uint32_t address_none = 0xFFFFFFFFu;

/// Converts dotted text the way the classic conversion does (also the short
/// and hexadecimal forms); false when the text is not an address.
bool parse_ipv4(const std::string& text, std::uint32_t& address);
std::string format_ipv4(std::uint32_t address);

/// Looks up the first IPv4 address of a host name; returns 0 or the error
/// (also recorded as the last socket error).
std::int32_t resolve_ipv4(const std::string& name, std::uint32_t& address);

/// Starts and ends the system's socket library (nothing to do on POSIX).
int startup();
int cleanup();

socket_handle open_stream();
socket_handle open_datagram();
int close(socket_handle h);
int shutdown_both(socket_handle h);

/// Sends never raise a signal on a broken connection.
long send(socket_handle h, const void* data, std::size_t size);
long recv(socket_handle h, void* buffer, std::size_t size);
/// A send that returns at once (would-block) instead of waiting for room.
long send_no_wait(socket_handle h, const void* data, std::size_t size);
long send_to(socket_handle h, const void* data, std::size_t size, const endpoint& to);
/// A datagram longer than `size` is cut and fails with the message-size error.
long receive_from(socket_handle h, void* buffer, std::size_t size, endpoint& from);

int bind(socket_handle h, const endpoint& local);
int listen(socket_handle h, int backlog);
int connect(socket_handle h, const endpoint& remote);
/// A connected handle, or invalid_socket_handle (nothing waiting on a
/// non-blocking listener gives the would-block error).
socket_handle accept(socket_handle h);
int get_peer(socket_handle h, endpoint& peer);
int get_local(socket_handle h, endpoint& local);
int largest_backlog();

/// Bytes waiting to be read.
int pending_bytes(socket_handle h, int& count);
int set_non_blocking(socket_handle h, bool on);
/// Waits up to `timeout_ms` until a send can make progress; false on time-out.
bool wait_writable(socket_handle h, int timeout_ms);

/// One buffer of a gathered send.
struct send_piece {
    const void* data = nullptr;
    std::size_t size = 0;
};
/// The most pieces one gathered send takes.
inline constexpr std::size_t max_send_pieces = 512;
/// Sends the pieces in order in one call that never waits (at most
/// `max_send_pieces` of them): the bytes taken, or -1.
long send_gathered(socket_handle h, const send_piece* pieces, std::size_t count);
/// A receive that returns at once (would-block) when nothing is waiting.
long recv_no_wait(socket_handle h, void* buffer, std::size_t size);

/// A handle that a thread waits on beside its sockets and that any thread
/// can make readable to wake it; invalid_socket_handle when none could be made.
socket_handle open_wake_event();
void signal_wake_event(socket_handle h);
/// Makes the event unreadable again.
void clear_wake_event(socket_handle h);

/// One handle of a wait: what to wait for and what was found.
struct wait_entry {
    socket_handle handle = invalid_socket_handle; // ignored when invalid
    bool read = false;
    bool write = false;
    bool readable = false; // also set on a hang-up or an error
    bool writable = false;
};
/// Waits until one of the entries is ready or `timeout_ms` passed (-1: no
/// limit); the number of ready entries, 0 on time-out, -1 on failure.
int wait_any(wait_entry* entries, std::size_t count, int timeout_ms);

/// Gives the memory that freed buffers left in the allocator back to the
/// system (after a connection with a large unfinished message went).
void return_free_memory();

/// True when the system sizes a connection's buffers by itself and lets
/// them grow to at least `bytes`; setting a size would stop that.
bool buffers_grow_to(int bytes);

int set_broadcast(socket_handle h, bool on);
int set_reuse_address(socket_handle h, bool on);
int set_tcp_no_delay(socket_handle h, int value);
int get_tcp_no_delay(socket_handle h, int& value);
int set_receive_buffer(socket_handle h, int bytes);
int set_send_buffer(socket_handle h, int bytes);
int get_receive_buffer(socket_handle h, int& bytes);
int get_send_buffer(socket_handle h, int& bytes);
/// Joins (or leaves) `group` on the interface address (0 = any).
int set_membership(socket_handle h, bool join, std::uint32_t group, std::uint32_t interface_address);
int set_multicast_interface(socket_handle h, std::uint32_t interface_address);
int set_multicast_ttl(socket_handle h, unsigned char ttl);
/// The largest datagram payload the socket can send.
int get_max_message_size(socket_handle h, int& bytes);

} // namespace kesa::socket::platform
