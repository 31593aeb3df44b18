#include "kesa/socket/message_framing.h"

#include <cstring>

#include "kesa/socket/socket.h"
#include "kesa/timing/clock.h"

namespace kesa::socket {

frame_splitter::frame_splitter(std::string delimiter) : delimiter_(std::move(delimiter)) {}

void frame_splitter::set_delimiter(std::string delimiter)
{
    delimiter_ = std::move(delimiter);
    scan_from_ = 0;
}

void frame_splitter::clear()
{
    partial_.clear();
    partial_.shrink_to_fit();
    scan_from_ = 0;
}

std::size_t frame_splitter::find_delimiter(std::size_t begin) const
{
    const std::size_t from = std::max(begin, scan_from_);
    if (from >= partial_.size())
        return npos;
    const void* hit =
        ::memmem(partial_.data() + from, partial_.size() - from, delimiter_.data(), delimiter_.size());
    if (!hit)
        return npos;
    return static_cast<std::size_t>(static_cast<const char*>(hit) - partial_.data());
}

frame_writer::result frame_writer::write(std::string_view frame, std::int64_t timeout_ms,
                                         const std::atomic<bool>* abort)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (flush_locked(timeout_ms, abort) != result::written)
        return result::broken;
    return write_locked(frame, timeout_ms, abort);
}

frame_writer::result frame_writer::flush(std::int64_t timeout_ms, const std::atomic<bool>* abort)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return flush_locked(timeout_ms, abort);
}

frame_writer::result frame_writer::flush_locked(std::int64_t timeout_ms, const std::atomic<bool>* abort)
{
    if (keep_alive_rest_.empty())
        return result::written;
    const std::string rest = std::move(keep_alive_rest_);
    keep_alive_rest_.clear();
    // The peer already holds the head of this keep-alive: losing its tail
    // would glue the keep-alive to the next frame.
    return write_locked(rest, timeout_ms, abort) == result::written ? result::written : result::broken;
}

frame_writer::result frame_writer::write_locked(std::string_view frame, std::int64_t timeout_ms,
                                                const std::atomic<bool>* abort)
{
    std::size_t offset = 0;
    const std::int64_t start = timing::get_monotonic_ms();
    while (offset < frame.size()) {
        const std::int32_t r = socket_.send_some(frame.data() + offset, frame.size() - offset);
        if (r > 0) {
            offset += static_cast<std::size_t>(r);
            continue;
        }
        if (r < 0 && get_last_socket_error() != error::would_block)
            return offset == 0 ? result::dropped : result::broken;
        if (timing::get_monotonic_ms() - start >= timeout_ms || (abort && abort->load())) {
            set_last_socket_error(error::timed_out);
            return offset == 0 ? result::dropped : result::broken;
        }
        // The peer takes nothing for now: wait (at most a millisecond) for room.
        platform::wait_writable(socket_.get_handle(), 1);
    }
    return result::written;
}

bool frame_writer::probe()
{
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || !keep_alive_rest_.empty())
        return true;
    std::int32_t sent = 0;
    if (!socket_.probe_without_wait(sent))
        return false;
    static const std::string frame = std::string(keep_alive_payload) + std::string(message_delimiter);
    if (sent > 0 && sent < static_cast<std::int32_t>(frame.size()))
        keep_alive_rest_ = frame.substr(static_cast<std::size_t>(sent));
    return true;
}

} // namespace kesa::socket
