// The framed TCP message format shared by the server connections and the
// client thread: cutting a byte stream at a delimiter, writing whole frames
// (gathered, so that many small frames leave in one system call) so that a
// keep-alive never lands between two parts of one frame, and the budget of
// unfinished bytes that the connections of one server share.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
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

/// The largest single read of a framed connection.
inline constexpr std::size_t max_read_bytes = 1u << 20;

/// The most bytes one pass of a connection reads before it writes again.
inline constexpr std::uint64_t max_bytes_per_read_pass = 4ull * 1024 * 1024;

/// Cuts a byte stream into messages at a delimiter. Bytes are read straight
/// into the splitter's own buffer (`prepare`, `commit`) and each message is
/// copied out of it once. Each byte is searched once: a search resumes where
/// the previous one could not match, so a long message arriving in many
/// reads costs time in proportion to its length.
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

    /// Room for `size` bytes after the held ones, to read into; `commit`
    /// then adds the bytes that were written there.
    char* prepare(std::size_t size);
    void commit(std::size_t size) { end_ += size; }

    /// Calls `on_message(std::string&&)` for at most `max_count` complete
    /// messages, in order; the number cut. With an empty delimiter all held
    /// bytes are one message.
    template <class F>
    std::size_t cut(std::size_t max_count, F&& on_message)
    {
        searched_all_ = false;
        if (delimiter_.empty()) {
            if (max_count == 0 || held() == 0)
                return 0;
            on_message(std::string(buffer_.get() + begin_, held()));
            begin_ = end_ = scan_from_ = 0;
            searched_all_ = true;
            return 1;
        }
        std::size_t count = 0;
        while (count < max_count) {
            const std::size_t at = find_delimiter();
            if (at == npos) {
                // A delimiter may still start in the last delimiter-length - 1 bytes.
                const std::size_t keep = std::min(held(), delimiter_.size() - 1);
                scan_from_ = end_ - keep;
                searched_all_ = true;
                break;
            }
            on_message(std::string(buffer_.get() + begin_, at - begin_));
            begin_ = at + delimiter_.size();
            scan_from_ = begin_;
            ++count;
        }
        if (begin_ == end_)
            begin_ = end_ = scan_from_ = 0;
        return count;
    }

    /// True when the last `cut` found no further delimiter and the held bytes
    /// (one unfinished message) pass the bound.
    bool past_bound() const { return searched_all_ && max_partial_ > 0 && held() > max_partial_; }

    /// Appends `data` and cuts every complete message. With an empty
    /// delimiter `data` is one message and the held bytes stay as they are.
    template <class F>
    result feed(std::string_view data, F&& on_message)
    {
        if (delimiter_.empty()) {
            on_message(std::string(data));
            return result::ok;
        }
        if (!data.empty())
            std::memcpy(prepare(data.size()), data.data(), data.size());
        commit(data.size());
        cut(SIZE_MAX, on_message);
        if (!past_bound())
            return result::ok;
        clear();
        return result::overflow;
    }

    /// The bytes held: received and not yet handed over.
    std::size_t held() const { return end_ - begin_; }
    std::string_view partial() const { return std::string_view(buffer_.get() + begin_, held()); }
    /// Forgets the held bytes and returns the buffer's memory.
    void clear();
    /// Returns memory that a large message left behind once it is gone.
    void release_unused();

private:
    static constexpr std::size_t npos = std::string::npos;
    std::size_t find_delimiter() const;

    std::string delimiter_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::size_t scan_from_ = 0;
    bool searched_all_ = false;
    std::uint64_t max_partial_ = 0;
};

/// How a `read_frames` pass ended.
enum class read_end {
    /// The socket holds nothing more for now.
    drained,
    /// `room` messages were handed over; the rest stays unread.
    full,
    /// The peer ended its stream, or a read failed for good.
    ended,
    /// The unfinished message passed the splitter's bound.
    past_bound,
    /// The pass read its share; more may be waiting.
    pass_done,
};

/// Reads what `source` holds straight into the splitter, in reads of up to
/// `max_read_bytes` (`read_size` adapts to the traffic), and hands at most
/// `room` messages to `deliver`, which returns whether it kept one (a
/// keep-alive is not counted). What is already held is cut first, so a
/// connection that stopped reading for want of room resumes where it was.
/// With an empty delimiter every read is one message.
read_end read_frames(socket& source, frame_splitter& splitter, std::size_t& read_size, std::size_t room,
                     const std::function<bool(std::string&&)>& deliver);

/// The unfinished bytes (received, not yet whole messages) that the
/// connections of one server hold together, against one bound.
class unfinished_budget {
public:
    explicit unfinished_budget(std::uint64_t limit) : limit_(limit) {}

    /// 0 = no bound.
    void set_limit(std::uint64_t bytes) { limit_.store(bytes); }
    std::uint64_t limit() const { return limit_.load(); }
    /// Counts `bytes` more; false, and nothing counted, when that would pass
    /// the bound.
    bool take(std::uint64_t bytes);
    void give(std::uint64_t bytes) { used_.fetch_sub(bytes); }
    std::uint64_t used() const { return used_.load(); }
    /// The most ever counted at once.
    std::uint64_t peak() const { return peak_.load(); }

private:
    std::atomic<std::uint64_t> limit_;
    std::atomic<std::uint64_t> used_{0};
    std::atomic<std::uint64_t> peak_{0};
};

/// Writes whole frames on a socket from one thread, many per system call,
/// without ever waiting, while other threads may probe the same connection:
/// a frame is written completely, or abandoned, before a keep-alive may go
/// out.
class frame_writer {
public:
    enum class result {
        /// Nothing left to write.
        written,
        /// Bytes are left and the socket takes nothing now: wait until it is
        /// writable, or until `deadline_ms`.
        waiting,
        /// Part of a frame went out and the rest could not follow: the
        /// stream is broken, the connection must not carry more frames and
        /// every frame left was discarded.
        broken,
    };

    /// Told of every frame that failed: whether the stream is broken by it,
    /// and the error (the thread's last socket error). Returns whether the
    /// frames behind it are still to be tried.
    using failure_handler = std::function<bool(bool broken, std::int32_t error)>;

    explicit frame_writer(socket& target) : socket_(target) {}

    /// Queues a frame behind the others.
    void add(std::shared_ptr<const std::string> frame);
    /// Nothing waits to be written.
    bool idle() const;
    /// Frames not yet written completely.
    std::size_t pending_count() const;

    /// Writes what the socket takes now. A frame that is not written within
    /// `timeout_ms` of its first attempt fails, and so, after one more try
    /// each, do the frames that were queued with it.
    result write_pending(std::int64_t now_ms, std::int64_t timeout_ms, const failure_handler& on_failure);
    /// When the frame being written times out; INT64_MAX when idle.
    std::int64_t deadline_ms(std::int64_t timeout_ms) const;
    /// Forgets every frame.
    void clear();

    /// The connection probe of `socket::is_valid`, kept out of frames: while
    /// a frame is being written the probe is skipped (the frame tests the
    /// connection itself) and true is returned. A keep-alive the socket took
    /// only in part is finished by the next `write_pending`.
    bool probe();

private:
    struct entry {
        std::shared_ptr<const std::string> frame;
        std::int64_t started_ms = -1;
    };
    result fail_head(std::int32_t error, bool timed_out, const failure_handler& on_failure);

    socket& socket_;
    mutable std::mutex mutex_;
    std::deque<entry> pending_;
    /// Bytes of the first frame already written.
    std::size_t head_offset_ = 0;
    /// Frames that get one try each after a time-out.
    std::size_t fail_fast_ = 0;
};

} // namespace kesa::socket
