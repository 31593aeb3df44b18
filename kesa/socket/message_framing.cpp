#include "kesa/socket/message_framing.h"

#include <algorithm>

#include "kesa/socket/socket.h"
#include "kesa/timing/clock.h"

namespace kesa::socket {

namespace {

/// The buffer a connection keeps between messages: enough for the frames
/// of a few MiB that streams carry, so that they do not make it grow (and
/// the system fault fresh pages in) message after message.
constexpr std::size_t kept_capacity = 4u << 20;

/// Places starting like the delimiter but not one, after which a search
/// goes on with the general algorithm.
constexpr int max_false_starts = 8;

/// Bytes written in one go after which the tail is pushed out.
constexpr std::uint64_t push_after_bytes = 16 * 1024;

const std::string& keep_alive_frame()
{
    static const std::string frame = std::string(keep_alive_payload) + std::string(message_delimiter);
    return frame;
}

} // namespace

frame_splitter::frame_splitter(std::string delimiter) : delimiter_(std::move(delimiter)) {}

void frame_splitter::set_delimiter(std::string delimiter)
{
    delimiter_ = std::move(delimiter);
    scan_from_ = begin_;
    searched_all_ = false;
}

char* frame_splitter::prepare(std::size_t size)
{
    if (capacity_ - end_ >= size)
        return buffer_.get() + end_;
    const std::size_t kept = held();
    if (begin_ > 0 && capacity_ - kept >= size) {
        // Move the unfinished message to the front rather than grow.
        std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
    } else {
        const std::size_t capacity = std::max(kept + size, capacity_ + capacity_ / 2);
        auto grown = std::make_unique_for_overwrite<char[]>(capacity);
        if (kept > 0)
            std::memcpy(grown.get(), buffer_.get() + begin_, kept);
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    scan_from_ -= std::min(scan_from_, begin_);
    begin_ = 0;
    end_ = kept;
    return buffer_.get() + end_;
}

void frame_splitter::clear()
{
    buffer_.reset();
    capacity_ = begin_ = end_ = scan_from_ = 0;
    searched_all_ = false;
}

void frame_splitter::release_unused()
{
    const std::size_t kept = held();
    if (capacity_ <= kept_capacity || kept > capacity_ / 4)
        return;
    if (kept == 0) {
        clear();
        return;
    }
    const std::size_t capacity = std::max(kept * 2, kept_capacity);
    auto smaller = std::make_unique_for_overwrite<char[]>(capacity);
    std::memcpy(smaller.get(), buffer_.get() + begin_, kept);
    buffer_ = std::move(smaller);
    scan_from_ -= std::min(scan_from_, begin_);
    capacity_ = capacity;
    begin_ = 0;
    end_ = kept;
}

std::size_t frame_splitter::find_delimiter() const
{
    const std::size_t from = std::max(begin_, scan_from_);
    const std::size_t length = delimiter_.size();
    if (from >= end_ || end_ - from < length)
        return npos;
    const char* const base = buffer_.get();
    const char* at = base + from;
    const char* const last = base + end_ - length; // the last place a delimiter can start
    const char first = delimiter_.front();
    // A general search sets up tables on every call, which costs more than
    // a message of a few hundred bytes takes to scan; looking for the first
    // byte runs at memory speed. Payloads full of that byte would make this
    // slow, so after a few false starts the general search takes the rest.
    for (int false_starts = 0; false_starts < max_false_starts; ++false_starts) {
        at = static_cast<const char*>(std::memchr(at, first, static_cast<std::size_t>(last - at) + 1));
        if (!at)
            return npos;
        if (std::memcmp(at + 1, delimiter_.data() + 1, length - 1) == 0)
            return static_cast<std::size_t>(at - base);
        if (++at > last)
            return npos;
    }
    const void* hit = ::memmem(at, static_cast<std::size_t>(base + end_ - at), delimiter_.data(), length);
    if (!hit)
        return npos;
    return static_cast<std::size_t>(static_cast<const char*>(hit) - base);
}

read_end read_frames(socket& source, frame_splitter& splitter, std::size_t& read_size, std::size_t room,
                     const std::function<bool(std::string&&)>& deliver)
{
    const bool framed = !splitter.get_delimiter().empty();
    std::size_t kept = 0;
    const auto count = [&](std::string&& m) {
        if (deliver(std::move(m)))
            ++kept;
    };
    std::uint64_t read_total = 0;
    for (;;) {
        while (framed && kept < room && splitter.cut(room - kept, count) > 0) {
        }
        if (kept >= room)
            return read_end::full;
        if (splitter.past_bound())
            return read_end::past_bound;
        if (read_total >= max_bytes_per_read_pass)
            return read_end::pass_done;
        std::string single;
        char* target = nullptr;
        if (framed) {
            target = splitter.prepare(read_size);
        } else {
            // Bytes held from before the delimiter was emptied stay held.
            single.resize(read_size);
            target = single.data();
        }
        const std::int64_t r = source.receive_some(target, read_size);
        if (r == 0 || (r < 0 && get_last_socket_error() != error::would_block))
            return read_end::ended;
        if (r < 0)
            return read_end::drained;
        read_total += static_cast<std::uint64_t>(r);
        if (framed) {
            splitter.commit(static_cast<std::size_t>(r));
        } else {
            single.resize(static_cast<std::size_t>(r));
            count(std::move(single));
        }
        // A read that filled the room asks for a larger one next time.
        if (static_cast<std::size_t>(r) == read_size)
            read_size = std::min(read_size * 2, max_read_bytes);
    }
}

bool unfinished_budget::take(std::uint64_t bytes)
{
    std::uint64_t used = used_.load();
    for (;;) {
        const std::uint64_t limit = limit_.load();
        if (limit > 0 && used + bytes > limit)
            return false;
        if (used_.compare_exchange_weak(used, used + bytes))
            break;
    }
    const std::uint64_t now = used + bytes;
    std::uint64_t peak = peak_.load();
    while (now > peak && !peak_.compare_exchange_weak(peak, now)) {
    }
    return true;
}

void frame_writer::add(std::shared_ptr<const std::string> frame)
{
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(entry {std::move(frame), -1});
}

bool frame_writer::idle() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.empty();
}

std::size_t frame_writer::pending_count() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return pending_.size();
}

void frame_writer::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.clear();
    head_offset_ = 0;
    fail_fast_ = 0;
}

std::int64_t frame_writer::deadline_ms(std::int64_t timeout_ms) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (pending_.empty() || pending_.front().started_ms < 0)
        return INT64_MAX;
    return pending_.front().started_ms + (fail_fast_ > 0 ? 0 : timeout_ms);
}

frame_writer::result frame_writer::fail_head(std::int32_t error, bool timed_out, const failure_handler& on_failure)
{
    const bool broken = head_offset_ > 0;
    pending_.pop_front();
    head_offset_ = 0;
    fail_fast_ = timed_out ? pending_.size() : (fail_fast_ > 0 ? fail_fast_ - 1 : 0);
    set_last_socket_error(error);
    const bool go_on = on_failure(broken, error);
    if (broken || !go_on) {
        pending_.clear();
        fail_fast_ = 0;
        return result::broken;
    }
    return result::written;
}

frame_writer::result frame_writer::write_pending(std::int64_t now_ms, std::int64_t timeout_ms,
                                                 const failure_handler& on_failure)
{
    std::lock_guard<std::mutex> lock(mutex_);
    platform::send_piece pieces[platform::max_send_pieces];
    std::uint64_t sent_total = 0;
    for (;;) {
        while (!pending_.empty() && (!pending_.front().frame || pending_.front().frame->empty())) {
            pending_.pop_front();
            fail_fast_ = fail_fast_ > 0 ? fail_fast_ - 1 : 0;
        }
        if (pending_.empty()) {
            // A burst of many segments leaves a short tail that the system
            // holds until the peer acknowledges, which it may delay: send it.
            if (sent_total >= push_after_bytes)
                socket_.push_pending();
            return result::written;
        }
        if (pending_.front().started_ms < 0)
            pending_.front().started_ms = now_ms;

        std::size_t count = 0;
        std::uint64_t asked = 0;
        for (const entry& e : pending_) {
            if (count == platform::max_send_pieces || asked >= max_bytes_per_read_pass)
                break;
            if (!e.frame || e.frame->empty())
                continue;
            const std::size_t skip = count == 0 ? head_offset_ : 0;
            pieces[count++] = platform::send_piece {e.frame->data() + skip, e.frame->size() - skip};
            asked += e.frame->size() - skip;
        }
        const std::int64_t sent = socket_.send_gathered(pieces, count);
        if (sent < 0) {
            const std::int32_t e = get_last_socket_error();
            if (e != error::would_block) {
                if (fail_head(e, false, on_failure) == result::broken)
                    return result::broken;
                continue;
            }
            const entry& head = pending_.front();
            if (fail_fast_ == 0 && now_ms - head.started_ms < timeout_ms)
                return result::waiting;
            if (fail_head(error::timed_out, true, on_failure) == result::broken)
                return result::broken;
            continue;
        }
        sent_total += static_cast<std::uint64_t>(sent);
        std::uint64_t left = static_cast<std::uint64_t>(sent);
        while (left > 0 && !pending_.empty()) {
            const std::size_t rest = pending_.front().frame ? pending_.front().frame->size() - head_offset_ : 0;
            if (left < rest) {
                head_offset_ += static_cast<std::size_t>(left);
                break;
            }
            left -= rest;
            pending_.pop_front();
            head_offset_ = 0;
            fail_fast_ = fail_fast_ > 0 ? fail_fast_ - 1 : 0;
            if (!pending_.empty())
                pending_.front().started_ms = now_ms;
        }
        // The socket took less than asked: it is full for now.
        if (static_cast<std::uint64_t>(sent) < asked && !pending_.empty())
            return result::waiting;
    }
}

bool frame_writer::probe()
{
    std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock() || head_offset_ > 0)
        return true;
    std::int32_t sent = 0;
    if (!socket_.probe_without_wait(sent))
        return false;
    const std::string& frame = keep_alive_frame();
    if (sent > 0 && sent < static_cast<std::int32_t>(frame.size())) {
        // The head of the keep-alive is on the wire: its rest goes first.
        static const auto shared = std::make_shared<const std::string>(frame);
        pending_.push_front(entry {shared, timing::get_monotonic_ms()});
        head_offset_ = static_cast<std::size_t>(sent);
        if (fail_fast_ > 0)
            ++fail_fast_;
    }
    return true;
}

} // namespace kesa::socket
