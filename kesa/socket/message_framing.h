// The framed TCP message format shared by the server connections and the
// client thread: cutting a byte stream at a delimiter, and writing whole
// frames so that a keep-alive never lands between two parts of one frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace kesa::socket {

class socket;

/// The payload of a keep-alive frame; receivers drop it.
inline constexpr std::string_view keep_alive_payload = "?";

/// Default bound of the bytes received after the last delimiter: a peer that
/// sends more without a delimiter is dropped.
inline constexpr std::uint64_t default_max_message_bytes = 64ull * 1024 * 1024;

/// The most bytes one pass of a connection reads before it cuts them.
inline constexpr std::uint64_t max_bytes_per_read_pass = 4ull * 1024 * 1024;

/// Cuts a byte stream into messages at a delimiter. Each byte is searched
/// once: a search resumes where the previous one could not match, so a long
/// message arriving in many reads costs time in proportion to its length.
class frame_splitter {
public:
    enum class result {
        ok,
        /// The bytes after the last delimiter passed the bound; they were
        /// discarded.
        overflow,
    };

    explicit frame_splitter(std::string delimiter = {});

    /// Replaces the delimiter; the held bytes are searched again with it.
    void set_delimiter(std::string delimiter);
    const std::string& get_delimiter() const { return delimiter_; }

    /// Bound of the held bytes (the unfinished message); 0 = none.
    void set_max_partial(std::uint64_t bytes) { max_partial_ = bytes; }
    std::uint64_t get_max_partial() const { return max_partial_; }

    /// Appends `data` and calls `on_message(std::string&&)` for every
    /// complete message, in order. With an empty delimiter `data` is one
    /// message and the held bytes stay as they are.
    template <class F>
    result feed(std::string_view data, F&& on_message)
    {
        if (delimiter_.empty()) {
            on_message(std::string(data));
            return result::ok;
        }
        partial_.append(data);
        std::size_t begin = 0;
        for (;;) {
            const std::size_t at = find_delimiter(begin);
            if (at == npos)
                break;
            if (begin == 0 && at + delimiter_.size() == partial_.size()) {
                // The held bytes are exactly one message: hand them over
                // without copying (large messages usually end a read).
                std::string message = std::move(partial_);
                partial_.clear();
                message.resize(at);
                scan_from_ = 0;
                on_message(std::move(message));
                break;
            }
            on_message(partial_.substr(begin, at - begin));
            begin = at + delimiter_.size();
            scan_from_ = begin;
        }
        if (begin > 0) {
            partial_.erase(0, begin);
            scan_from_ -= begin;
        }
        // A delimiter may still start in the last delimiter-length - 1 bytes.
        const std::size_t keep = delimiter_.size() - 1;
        if (partial_.size() > scan_from_ + keep)
            scan_from_ = partial_.size() - keep;
        if (max_partial_ > 0 && partial_.size() > max_partial_) {
            clear();
            return result::overflow;
        }
        return result::ok;
    }

    /// The bytes received after the last delimiter.
    const std::string& partial() const { return partial_; }
    void clear();

private:
    static constexpr std::size_t npos = std::string::npos;
    std::size_t find_delimiter(std::size_t begin) const;

    std::string delimiter_;
    std::string partial_;
    std::size_t scan_from_ = 0;
    std::uint64_t max_partial_ = 0;
};

/// Writes whole frames on a socket from one thread while other threads may
/// probe the same connection: a frame is written completely, or the attempt
/// is abandoned, before a keep-alive may go out.
class frame_writer {
public:
    enum class result {
        written,
        /// Nothing of the frame went out: the stream is still intact.
        dropped,
        /// Part of the frame went out and the rest could not follow: the
        /// stream is broken and the connection must not carry more frames.
        broken,
    };

    explicit frame_writer(socket& target) : socket_(target) {}

    /// Writes `frame` with sends that never wait, pausing for room while the
    /// peer takes nothing, for at most `timeout_ms` from the first send.
    /// Ends early (as if timed out) once `abort` is raised. A failure leaves
    /// its error as the thread's last socket error.
    result write(std::string_view frame, std::int64_t timeout_ms, const std::atomic<bool>* abort = nullptr);

    /// Writes what a probe left unsent, if anything; the writing thread calls
    /// it on every pass so a half-sent keep-alive does not wait for a frame.
    result flush(std::int64_t timeout_ms, const std::atomic<bool>* abort = nullptr);

    /// The connection probe of `socket::is_valid`, kept out of frames: while
    /// a frame is being written the probe is skipped (the frame tests the
    /// connection itself) and true is returned.
    bool probe();

private:
    result flush_locked(std::int64_t timeout_ms, const std::atomic<bool>* abort);
    result write_locked(std::string_view frame, std::int64_t timeout_ms, const std::atomic<bool>* abort);

    socket& socket_;
    std::mutex mutex_;
    /// The part of a keep-alive that the socket did not take; written before
    /// the next frame.
    std::string keep_alive_rest_;
};

} // namespace kesa::socket
