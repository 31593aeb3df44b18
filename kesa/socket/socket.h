// The base of every socket class: one IPv4 handle with its lock, the
// byte-level TCP operations (send, receive, probe, close), the socket
// options, and the process-wide start and end of the socket library.
#pragma once

#include <cstdint>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/socket/log_object.h"
#include "kesa/socket/socket_error.h"
#include "kesa/socket/socket_platform.h"

namespace kesa::socket {

/// Size of the receive buffer: the largest single read and send chunk.
inline constexpr std::uint64_t receive_buffer_size = 7168;

/// The delimiter that ends every framed TCP message.
inline constexpr std::string_view message_delimiter = "UUID_3989D57F_17A4_46CD_9851_5E8E0DFF87BF";

/// Wraps an accepted connection handle for the socket constructor.
struct accepted_handle {
    socket_handle value = invalid_socket_handle;
};

/// One IPv4 socket. Every operation takes the socket lock for its whole
/// duration, so any thread may call any operation.
class socket : public log_object, public noncopyable {
public:
    /// kind 0 = TCP stream, 1 = UDP datagram (with broadcast allowed).
    explicit socket(std::int32_t kind);
    /// Adopts a connected handle returned by accept.
    explicit socket(accepted_handle handle);
    ~socket() override;

    /// Counts one user of the socket library; false only when starting it failed now.
    static bool start();
    /// Releases one user; the last one ends the library.
    static void end();

    std::string get_log_channel() const override;

    /// Shuts a connection down and closes the handle.
    void close();
    /// Closes the handle and opens a fresh one of the same kind.
    virtual void reset();

    bool is_connected() const;
    /// Raises the lost flag when `error_code` means the connection is gone.
    void mark_connection_lost(std::int32_t error_code);
    bool is_connection_lost() const;
    /// Lowers the lost flag (the owner does, after handling the loss).
    void clear_connection_lost();

    /// Sends up to 7168 bytes in one call, larger buffers in 7168-byte
    /// chunks; the bytes sent, or a negative value.
    std::int32_t send_all(const void* data, std::uint64_t size);
    /// `send_all` with a log line and loss marking on failure.
    std::int32_t send_bytes(const void* data, std::uint64_t size);
    /// Sends the text and a line feed in a single call.
    std::int32_t send_line(std::string text);
    /// Sends at most 7168 bytes in one call that never waits for the peer,
    /// in either mode: the bytes taken (possibly fewer than `size`), or a
    /// negative value. Failures other than would-block are logged as
    /// `send_bytes` logs them and may mark the connection lost.
    std::int32_t send_some(const void* data, std::uint64_t size);
    /// Appends what can be read now to `out`. Blocking mode: reads only what
    /// is pending and returns the length of `out`. Non-blocking mode: reads
    /// until the read would block and returns that negative result. 0 when
    /// the peer closed the connection. Once `max_bytes` have been appended by
    /// this call it stops and returns the length of `out`, so that a peer
    /// that never pauses cannot hold the reader or grow `out` without bound.
    std::int32_t receive_bytes(std::string& out, std::uint64_t max_bytes = UINT64_MAX);
    /// Sends the pieces in order in one call that never waits, for owners
    /// that write many frames at once: the bytes taken (possibly fewer than
    /// all), or a negative value, logged and marked as `send_some` does.
    std::int64_t send_gathered(const platform::send_piece* pieces, std::size_t count);
    /// One read of at most `size` bytes into `buffer` that never waits, in
    /// either mode: the bytes read, 0 when the peer ended its stream, or a
    /// negative value (would-block silently; other failures logged and the
    /// handle reset as `receive_bytes` does).
    std::int64_t receive_some(char* buffer, std::uint64_t size);
    /// Sends at once what the system holds back to fill a segment (with
    /// TCP no-delay off it waits for the peer's acknowledgement, which the
    /// peer may delay), leaving the no-delay setting as it was.
    void push_pending();
    /// Probes the connection with a keep-alive frame; a dead connection is
    /// logged and the handle reset.
    bool is_valid();
    /// The same probe for owners that write frames themselves: one send that
    /// never waits, `sent` the bytes of the keep-alive taken (the owner must
    /// write the rest before its next frame). Same result and logging as
    /// `is_valid`.
    bool probe_without_wait(std::int32_t& sent);

    bool enable_tcp_no_delay(bool on);
    std::int32_t get_receive_buffer_size();
    std::int32_t get_send_buffer_size();
    bool set_receive_buffer_size(std::int32_t bytes);
    bool set_send_buffer_size(std::int32_t bytes);
    /// 1 = non-blocking, any other value blocking.
    void set_socket_mode(std::int32_t mode);
    std::int32_t get_socket_mode() const;
    /// Reads the peer's address into `peer_address`.
    bool set_in_address();

    std::string get_peer_address() const;
    socket_handle get_handle() const;
    /// The socket lock, for owners that call the system on the handle
    /// (accepting on a listening socket).
    std::recursive_mutex& get_mutex() const { return socket_mutex_; }

    /// How long a non-blocking send waits for the peer to take data before
    /// it gives up with a time-out (10000 ms unless set).
    void set_send_stall_timeout_ms(std::int32_t timeout_ms);

protected:
    /// Opens a fresh handle of `socket_kind_`.
    void open_handle();
    /// A failure message: the fixed text, the peer address and the error name.
    std::string failure_text(const char* fixed, std::int32_t code) const;
    /// The last error of a failed send, as the other platform names it.
    std::int32_t last_send_error() const;

    /// Marks a receive that waits on the handle without the socket lock;
    /// `close` then wakes it and keeps the handle until it is over.
    socket_handle begin_unlocked_receive();
    /// Ends such a receive; true when the handle was closed meanwhile.
    bool end_unlocked_receive(socket_handle handle);

    mutable std::recursive_mutex socket_mutex_;
    std::atomic<socket_handle> handle_ {invalid_socket_handle};
    std::unique_ptr<char[]> receive_buffer_;
    std::string peer_address_;
    std::string partial_message_;
    std::int32_t socket_kind_ = 0;
    std::int32_t socket_mode_ = 0;
    bool connected_ = false;
    bool connection_lost_ = false;
    bool refusal_reported_ = false;

private:
    void report_send_failure(const char* fixed, std::int32_t code);
    /// A failed read other than would-block: logs while connected, resets.
    void handle_receive_failure(std::int32_t code);
    /// The failed-probe branch of `is_valid`: true for would-block, else logs and resets.
    bool handle_probe_failure(std::int32_t code);
    std::int32_t read_buffer_size(int (*get)(socket_handle, int&), const char* failure);
    bool write_buffer_size(int (*set)(socket_handle, int), const char* failure, std::int32_t bytes);

    std::int32_t send_stall_timeout_ms_ = 10000;
    std::vector<socket_handle> receiving_handles_;
    std::vector<socket_handle> closed_while_receiving_;
};

} // namespace kesa::socket
