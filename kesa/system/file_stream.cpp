// File streams on POSIX files.
//
// "No buffering" is O_DIRECT. Where the file system refuses it (ramfs, some
// network file systems) the file is opened buffered instead, logged once.
// Unbuffered requests whose offset, size or buffer address are off the
// cluster grid still work: the aligned part goes straight to the device and
// the rest through an aligned bounce buffer (reads) or a second, buffered
// descriptor of the same file (writes).
//
// Overlapped operations run on threads of our own: one worker per stream for
// plain overlapped reads and for writes, and one reader thread per 16 MiB part
// for threaded reads. Each operation is collected by waiting for its thread,
// so a buffer is never reused while the system may still be using it.
#include "kesa/system/file_stream.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/threading/semaphore.h"
#include "kesa/threading/thread.h"
#include "kesa/timing/clock.h"
#include "kesa/win32/error_text.h"
#include "kesa/win32/handle_closer.h"

namespace kesa::system {

namespace detail {

/// One background thread that runs one I/O job at a time: the stand-in for
/// an overlapped request and its completion.
class io_worker : public threading::thread {
public:
    explicit io_worker(std::string name) : thread(std::move(name)) {}
    ~io_worker() override { stop(); }

    /// Runs `job` on the worker; when the worker cannot be started it runs
    /// here and now, so the operation is never lost.
    void submit(std::function<void()> job)
    {
        if (!has_handle())
            start();
        if (!has_handle()) {
            job();
            done_.release();
            return;
        }
        job_ = std::move(job);
        start_.release();
    }

    /// Waits until the submitted job has run.
    void collect() { done_.acquire(); }

    void stop()
    {
        if (!has_handle())
            return;
        stop_.store(true);
        start_.release();
        join();
        stop_.store(false);
    }

    void on_start() override {}
    void run(void*) override
    {
        for (;;) {
            start_.acquire();
            if (stop_.load())
                return;
            job_();
            done_.release();
        }
    }

private:
    threading::semaphore start_{0, 1};
    threading::semaphore done_{0, 1};
    std::atomic<bool> stop_{false};
    std::function<void()> job_;
};

} // namespace detail

namespace {

constexpr std::uint64_t cluster = static_cast<std::uint64_t>(CLUSTER_SIZE);
constexpr std::size_t bounce_size = 4u * 1024u * 1024u;
// One system call moves at most this much (Linux caps a transfer just below 2 GiB).
constexpr std::uint64_t max_transfer = 1u << 30;

using detail::io_result;

bool on_grid(std::uint64_t value)
{
    return value % cluster == 0;
}

bool on_grid(const void* p)
{
    return on_grid(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)));
}

std::uint8_t* aligned_alloc_bytes(std::uint64_t size)
{
    void* p = nullptr;
    if (size > std::numeric_limits<std::size_t>::max() - cluster ||
        posix_memalign(&p, cluster, static_cast<std::size_t>((size + cluster - 1) / cluster * cluster)) != 0)
        return nullptr;
    return static_cast<std::uint8_t*>(p);
}

/// Reads until `count` bytes, the end of the file or an error. A short
/// transfer is the end of the file (continuing after it would leave the
/// cluster grid of an unbuffered file).
io_result pread_all(int fd, std::uint8_t* buffer, std::uint64_t count, std::uint64_t offset)
{
    io_result r;
    while (r.bytes < count) {
        const std::uint64_t chunk = std::min(count - r.bytes, max_transfer);
        const ssize_t n = ::pread(fd, buffer + r.bytes, static_cast<std::size_t>(chunk),
                                  static_cast<off_t>(offset + r.bytes));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.error = errno;
            break;
        }
        r.bytes += static_cast<std::uint64_t>(n);
        if (static_cast<std::uint64_t>(n) < chunk)
            break;
    }
    return r;
}

io_result pwrite_all(int fd, const std::uint8_t* data, std::uint64_t count, std::uint64_t offset)
{
    io_result r;
    while (r.bytes < count) {
        const std::uint64_t chunk = std::min(count - r.bytes, max_transfer);
        const ssize_t n =
            ::pwrite(fd, data + r.bytes, static_cast<std::size_t>(chunk), static_cast<off_t>(offset + r.bytes));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            r.error = errno;
            break;
        }
        if (n == 0) {
            r.error = EIO;
            break;
        }
        r.bytes += static_cast<std::uint64_t>(n);
    }
    return r;
}

/// The calling thread's bounce buffer for unaligned unbuffered reads.
std::uint8_t* bounce_buffer()
{
    struct holder {
        std::uint8_t* p = aligned_alloc_bytes(bounce_size);
        ~holder() { std::free(p); }
    };
    thread_local holder h;
    return h.p;
}

/// Reads `count` bytes at `offset`. On an unbuffered file, the part on the
/// cluster grid is read straight into `buffer` and the rest through the
/// bounce buffer, whole clusters at a time.
io_result read_at(int fd, bool direct, std::uint8_t* buffer, std::uint64_t count, std::uint64_t offset)
{
    if (!direct || (on_grid(offset) && on_grid(count) && on_grid(buffer)))
        return pread_all(fd, buffer, count, offset);
    io_result r;
    if (on_grid(offset) && on_grid(buffer) && count >= cluster) {
        const std::uint64_t head = count / cluster * cluster;
        r = pread_all(fd, buffer, head, offset);
        if (r.error || r.bytes < head)
            return r;
    }
    std::uint8_t* bounce = bounce_buffer();
    if (!bounce) {
        r.error = ENOMEM;
        return r;
    }
    const std::uint64_t end = offset + count;
    const std::uint64_t grid_end = (end + cluster - 1) / cluster * cluster;
    while (r.bytes < count) {
        const std::uint64_t position = offset + r.bytes;
        const std::uint64_t block = position / cluster * cluster;
        const std::uint64_t chunk = std::min<std::uint64_t>(grid_end - block, bounce_size);
        const io_result b = pread_all(fd, bounce, chunk, block);
        if (b.error) {
            r.error = b.error;
            break;
        }
        const std::uint64_t skip = position - block;
        if (b.bytes <= skip)
            break;
        const std::uint64_t take = std::min(b.bytes - skip, count - r.bytes);
        std::memcpy(buffer + r.bytes, bounce + skip, static_cast<std::size_t>(take));
        r.bytes += take;
        if (b.bytes < chunk)
            break;
    }
    return r;
}

/// Writes `count` bytes at `offset`. On an unbuffered file, the part on the
/// cluster grid goes straight to the device and the rest through the
/// buffered descriptor of the same file.
io_result write_at(int fd, int buffered_fd, bool direct, const std::uint8_t* data, std::uint64_t count,
                   std::uint64_t offset)
{
    if (!direct || (on_grid(offset) && on_grid(count) && on_grid(data)))
        return pwrite_all(fd, data, count, offset);
    io_result r;
    if (on_grid(offset) && on_grid(data) && count >= cluster) {
        const std::uint64_t head = count / cluster * cluster;
        r = pwrite_all(fd, data, head, offset);
        if (r.error)
            return r;
    }
    const io_result rest = pwrite_all(buffered_fd, data + r.bytes, count - r.bytes, offset + r.bytes);
    r.bytes += rest.bytes;
    r.error = rest.error;
    return r;
}

std::atomic<bool> buffered_fallback_logged{false};

/// Opens `path`; with `direct`, unbuffered, falling back to buffered I/O
/// (logged once per process) where the file system refuses it.
int open_file(const std::string& path, int oflags, bool& direct)
{
    if (direct) {
        const int fd = ::open(path.c_str(), oflags | O_DIRECT | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EINVAL)
            return fd;
        if (!buffered_fallback_logged.exchange(true))
            log_warning() << "unbuffered I/O is not supported by the file system of " << path
                          << "; using buffered I/O";
        direct = false;
    }
    return ::open(path.c_str(), oflags | O_CLOEXEC, 0644);
}

std::uint64_t file_size_of(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

} // namespace

// ---------------------------------------------------------------- input

struct ifile_stream::async_reader {
    std::unique_ptr<reader_thread> thread;
    threading::semaphore start{0, 1};
    threading::semaphore done{0, 1};
    std::uint64_t offset = 0;
    std::atomic<bool> stop{false};
    std::atomic<bool> pending{false};
    std::uint64_t read_size = 0;
    std::uint8_t* buffer = nullptr;
};

class ifile_stream::reader_thread : public threading::thread {
public:
    reader_thread(ifile_stream& stream, std::size_t index) : thread("file_reader"), stream_(stream), index_(index) {}
    void on_start() override {}
    void run(void*) override { stream_.read_thread(index_); }

private:
    ifile_stream& stream_;
    std::size_t index_;
};

ifile_stream::ifile_stream() = default;

ifile_stream::~ifile_stream()
{
    close();
    destroy_readers();
}

void ifile_stream::open(const std::string& path, std::int32_t mode, std::uint32_t flags)
{
    close();
    destroy_readers();
    worker_.reset();
    direct_ = (flags & file_flag_no_buffering) != 0;
    handle_ = open_file(path, O_RDONLY, direct_);
    if (handle_ < 0) {
        handle_ = -1;
        direct_ = false;
        is_open_.store(false);
        state_.store(stream_state_fail);
        return;
    }
    size_.store(file_size_of(handle_));
    // Reopening with other flags takes the new ones.
    async_ = (flags & file_flag_overlapped) != 0;
    async_threaded_ = async_ && (mode & open_mode_binary) != 0;
    is_open_.store(true);
    state_.store(stream_state_good);
    position_.store(0);
}

void ifile_stream::close()
{
    if (async_) {
        wait_async();
        destroy_readers();
        if (worker_)
            worker_->stop();
    }
    if (handle_ >= 0) {
        win32::handle_closer::instance().close_later(handle_);
        handle_ = -1;
    }
    gcount_.store(0);
    position_.store(0);
    size_.store(0);
    is_open_.store(false);
}

void ifile_stream::destroy_readers()
{
    while (!async_readers_.empty()) {
        async_reader& r = *async_readers_.back();
        r.stop.store(true);
        if (r.thread && r.thread->has_handle()) {
            r.start.release();
            r.thread->join();
        }
        async_readers_.pop_back();
    }
}

bool ifile_stream::seekg(std::int64_t offset, std::int32_t direction)
{
    if (async_)
        wait_async();
    if (state_.load() != stream_state_good)
        return false;
    switch (direction) {
    case seek_begin:
        position_.store(static_cast<std::uint64_t>(offset));
        break;
    case seek_current:
        position_.store(position_.load() + static_cast<std::uint64_t>(offset));
        break;
    case seek_end:
        position_.store(size_.load() + static_cast<std::uint64_t>(offset));
        break;
    default:
        break;
    }
    return true;
}

void ifile_stream::seekg(std::uint64_t position)
{
    if (async_)
        wait_async();
    position_.store(position);
}

void ifile_stream::read_file(void* buffer, std::uint64_t count)
{
    if (tellg() >= size_.load())
        state_.store(stream_state_eof);
    if (!is_open() || state_.load() == stream_state_eof) {
        // Nothing was read: a loop that consumes gcount must not see the
        // previous read's count again.
        gcount_.store(0);
        return;
    }
    if (size_.load() < count + tellg()) {
        count = size_.load() - tellg();
        state_.store(stream_state_eof);
    }
    if (async_) {
        read_async(buffer, count);
        wait_async();
        return;
    }
    const io_result r = read_at(handle_, direct_, static_cast<std::uint8_t*>(buffer), count, tellg());
    gcount_.store(r.bytes);
    position_.fetch_add(r.bytes);
    if (r.error)
        log_warning() << "read_file error : " << win32::get_error_text(static_cast<std::uint32_t>(r.error));
    else if (r.bytes == 0)
        state_.store(stream_state_eof);
}

void ifile_stream::read_async(void* buffer, std::uint64_t count)
{
    if (!is_open())
        return;
    if (async_threaded_) {
        read_threaded(static_cast<std::uint8_t*>(buffer), count);
        return;
    }
    // One request at a time: a read started before the last one was
    // collected waits for it instead of racing it.
    if (async_in_progress_.load())
        wait_async();
    if (!worker_)
        worker_ = std::make_unique<detail::io_worker>("file_overlapped");
    overlapped_offset_ = tellg();
    io_result* result = &pending_result_;
    auto* target = static_cast<std::uint8_t*>(buffer);
    const int fd = handle_;
    const bool direct = direct_;
    const std::uint64_t offset = overlapped_offset_;
    async_in_progress_.store(true);
    worker_->submit([=] { *result = read_at(fd, direct, target, count, offset); });
}

bool ifile_stream::wait_async()
{
    if (async_threaded_) {
        KESA_ASSERT(get_async_threaded( ));
        if (!async_in_progress_.load())
            return false;
        for (auto& r : async_readers_) {
            if (r->thread && r->thread->has_handle()) {
                r->done.acquire();
                r->pending.store(false);
            }
        }
        async_in_progress_.store(false);
        // The position moves past what was read, as for the other reads, so
        // that a loop reading until the end of the file ends.
        position_.fetch_add(gcount_.load());
        return true;
    }
    if (!async_in_progress_.load())
        return false;
    worker_->collect();
    const io_result r = pending_result_;
    gcount_.store(r.bytes);
    position_.fetch_add(r.bytes);
    async_in_progress_.store(false);
    if (r.error) {
        log_warning() << "read_file error : " << win32::get_error_text(static_cast<std::uint32_t>(r.error));
        return false;
    }
    if (r.bytes == 0)
        state_.store(stream_state_eof);
    return true;
}

void ifile_stream::read_threaded(std::uint8_t* buffer, std::uint64_t count)
{
    if (!KESA_ASSERT(get_async_threaded( )))
        return;
    const std::size_t readers =
        count <= threaded_read_part_size ? 1 : static_cast<std::size_t>(count / threaded_read_part_size + 1);
    // A read started before the last one was collected waits for it: its
    // readers may still be writing into the last buffer.
    if (!KESA_ASSERT(!async_in_progress_))
        wait_async();
    if (async_readers_.size() != readers) {
        destroy_readers();
        for (std::size_t i = 0; i < readers; ++i)
            async_readers_.push_back(std::make_unique<async_reader>());
    }
    gcount_.store(0);
    async_in_progress_.store(true);
    for (std::size_t i = 0; i < readers; ++i) {
        async_reader& r = *async_readers_[i];
        if (!r.thread) {
            r.thread = std::make_unique<reader_thread>(*this, i);
            r.thread->start();
        }
        const std::uint64_t part_start = i * threaded_read_part_size;
        r.offset = tellg() + part_start;
        r.read_size = part_start < count ? std::min(count - part_start, threaded_read_part_size) : 0;
        r.buffer = buffer + part_start;
        if (r.thread->has_handle())
            r.start.release();
    }
}

void ifile_stream::read_thread(std::size_t thread_idx)
{
    // Process-wide: the report below is made at most once per 10 seconds.
    static std::atomic<std::int64_t> last_size_report_ms{-1};
    async_reader& reader = *async_readers_[thread_idx];
    if (reader.stop.load())
        return;
    for (;;) {
        reader.start.acquire();
        if (reader.stop.load())
            return;
        if (reader.read_size != 0 && reader.buffer) {
            std::int64_t expected = -1;
            last_size_report_ms.compare_exchange_strong(expected, timing::get_monotonic_ms());
            if ((reader.read_size >> 32) != 0) {
                const std::int64_t now = timing::get_monotonic_ms();
                std::int64_t last = last_size_report_ms.load();
                if (now - last > 10000 && last_size_report_ms.compare_exchange_strong(last, now))
                    KESA_ASSERT(( async_readers_[ thread_idx ]->read_size >> 32 ) == 0,
                                "Invalid read size; must be less than 4GiB.");
            }
            reader.pending.store(true);
            const io_result r = read_at(handle_, direct_, reader.buffer, reader.read_size, reader.offset);
            gcount_.fetch_add(r.bytes);
            if (r.error) {
                log_warning() << "ifile_stream::read_thread - ReadFile error : "
                              << win32::get_error_text(static_cast<std::uint32_t>(r.error));
            } else if (r.bytes == 0) {
                state_.store(stream_state_eof);
                log_warning() << "ifile_stream::read_thread GetOverlapped error : end of file reached";
            }
            reader.read_size = 0;
        }
        reader.done.release();
        if (reader.stop.load())
            return;
    }
}

// ---------------------------------------------------------------- output

void ofile_stream::aligned_deleter::operator()(std::uint8_t* p) const
{
    std::free(p);
}

ofile_stream::ofile_stream() = default;

ofile_stream::~ofile_stream()
{
    close();
}

void ofile_stream::open(const std::string& path, std::int32_t mode, std::uint32_t flags)
{
    close();
    const bool keep = (mode & open_mode_trunc) != 0;
    direct_ = (flags & file_flag_no_buffering) != 0;
    handle_ = open_file(path, O_WRONLY | O_CREAT | (keep ? 0 : O_TRUNC), direct_);
    if (handle_ < 0) {
        handle_ = -1;
        direct_ = false;
        is_open_ = false;
        state_ = stream_state_fail;
        return;
    }
    if (direct_)
        buffered_handle_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    path_ = path;
    is_open_ = true;
    state_ = stream_state_good;
    size_ = file_size_of(handle_);
    position_ = keep ? size_ : 0;
    write_pending_ = false;
}

void ofile_stream::close()
{
    if (!is_open_)
        return;
    flush();
    if (worker_)
        worker_->stop();
    ::close(handle_);
    handle_ = -1;
    if (buffered_handle_ >= 0)
        ::close(buffered_handle_);
    buffered_handle_ = -1;
    position_ = 0;
    size_ = 0;
    is_open_ = false;
    staging_.reset();
    staging_capacity_ = 0;
    buffer_.reset();
    buffer_offset_ = 0;
    buffer_size_ = 0;
}

int ofile_stream::buffered_handle()
{
    return buffered_handle_ >= 0 ? buffered_handle_ : handle_;
}

bool ofile_stream::wait_write()
{
    if (!write_pending_)
        return true;
    worker_->collect();
    write_pending_ = false;
    const io_result r = last_write_;
    if (r.error) {
        // The write is over (it failed); nothing is in flight any more. The
        // stream stays failed so that the next write does not land where the
        // lost data belongs.
        state_ = stream_state_fail;
        log_error() << "ofile_stream write error at " << overlapped_offset_ << " : "
                    << win32::get_error_text(static_cast<std::uint32_t>(r.error));
        return false;
    }
    position_ += r.bytes;
    size_ = std::max(size_, position_);
    return true;
}

void ofile_stream::issue_write(const void* data, std::uint64_t count)
{
    if (!worker_)
        worker_ = std::make_unique<detail::io_worker>("file_writer");
    overlapped_offset_ = tellp(false);
    const int fd = handle_;
    const int buffered_fd = buffered_handle();
    const bool direct = direct_;
    const std::uint64_t offset = overlapped_offset_;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    io_result* result = &last_write_;
    write_pending_ = true;
    size_ = std::max(size_, position_);
    worker_->submit([=] { *result = write_at(fd, buffered_fd, direct, bytes, count, offset); });
}

void ofile_stream::write(const void* data, std::uint64_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (buffer_size_ == 0) {
        write_direct(bytes, count);
        return;
    }
    if (count > buffer_size_) {
        if (buffer_offset_ > 0)
            flush_buffer();
        write_direct(bytes, count);
        return;
    }
    if (buffer_offset_ + count > buffer_size_) {
        const std::uint64_t room = buffer_size_ - buffer_offset_;
        std::memcpy(buffer_.get() + buffer_offset_, bytes, static_cast<std::size_t>(room));
        buffer_offset_ = buffer_size_;
        flush_buffer();
        bytes += room;
        count -= room;
    }
    std::memcpy(buffer_.get() + buffer_offset_, bytes, static_cast<std::size_t>(count));
    buffer_offset_ += count;
}

void ofile_stream::flush_buffer()
{
    if (buffer_size_ == 0 || buffer_offset_ == 0)
        return;
    // Whole clusters only: the padding past the data is written too, and the
    // position moves past it. Writers that need the exact length cut the
    // file with set_file_size at the end.
    const std::uint64_t length = (buffer_offset_ + cluster - 1) / cluster * cluster;
    write_direct(buffer_.get(), length);
    buffer_offset_ = 0;
}

void ofile_stream::write_direct(const void* data, std::uint64_t count)
{
    if (!is_open_ || state_ == stream_state_fail)
        return;
    if (!wait_write())
        return;
    if (staging_capacity_ < count) {
        staging_.reset(aligned_alloc_bytes(count));
        staging_capacity_ = staging_ ? count : 0;
        if (!staging_) {
            state_ = stream_state_fail;
            log_error() << "ofile_stream : not enough memory to stage a write of " << count << " bytes";
            return;
        }
    }
    std::memcpy(staging_.get(), data, static_cast<std::size_t>(count));
    issue_write(staging_.get(), count);
}

std::uint64_t ofile_stream::write_async(const void* data, std::uint64_t count)
{
    if (!is_open_ || state_ == stream_state_fail)
        return position_;
    if (!wait_write())
        return position_;
    issue_write(data, count);
    return position_;
}

bool ofile_stream::flush()
{
    flush_buffer();
    const bool written = wait_write();
    if (!is_open_)
        return false;
    return ::fsync(handle_) == 0 && written;
}

std::uint64_t ofile_stream::size()
{
    wait_write();
    return size_;
}

std::uint64_t ofile_stream::tellp(bool include_buffered)
{
    wait_write();
    return position_ + (include_buffered ? buffer_offset_ : 0);
}

bool ofile_stream::seekp(std::int64_t offset, std::int32_t direction)
{
    if (state_ != stream_state_good)
        return false;
    flush_buffer();
    const bool collected = wait_write();
    switch (direction) {
    case seek_begin:
        position_ = static_cast<std::uint64_t>(offset);
        break;
    case seek_current:
        position_ += static_cast<std::uint64_t>(offset);
        break;
    case seek_end:
        position_ = size_ + static_cast<std::uint64_t>(offset);
        break;
    default:
        break;
    }
    return collected;
}

void ofile_stream::seekp(std::uint64_t position)
{
    flush_buffer();
    wait_write();
    if (buffer_size_ != 0 && !on_grid(position))
        set_buffer_size(0);
    position_ = position;
}

void ofile_stream::set_buffer_size(std::uint64_t size)
{
    log_debug() << "ofile_stream::set_buffer_size : " << size << "\t detected cluster size : " << CLUSTER_SIZE;
    if (size != 0 && !on_grid(size)) {
        log_debug() << "BUFFERING non CLUSTER_SIZE multiple LIMIT CASE";
        size = (size + cluster - 1) / cluster * cluster;
    }
    if (size == buffer_size_)
        return;
    buffer_.reset();
    buffer_offset_ = 0;
    buffer_size_ = 0;
    log_debug() << "wofstream buffer allocation : " << (size >> 20) << "MB";
    if (size == 0)
        return;
    buffer_.reset(aligned_alloc_bytes(size));
    if (!buffer_) {
        log_error() << "WFSTREAM BUFFER ERROR - not enough memory to allocate : " << (size >> 20)
                    << "MB \nBUFFERING Disabled";
        return;
    }
    buffer_size_ = size;
}

void ofile_stream::set_file_size(std::uint64_t size)
{
    if (!is_open_)
        return;
    flush();
    bool ok = false;
    if (size <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        const off_t length = static_cast<off_t>(size);
        // Reserve the blocks when growing, so that the writes that follow
        // never find the disk full; file systems without it just grow.
        if (size > file_size_of(handle_) && ::fallocate(handle_, 0, 0, length) == 0)
            ok = true;
        else
            ok = ::ftruncate(handle_, length) == 0;
    }
    if (ok)
        size_ = size;
    else
        log_error() << "Cannot set file size to : " << size;
    seekp(std::uint64_t{0});
}

void ofile_stream::set_low_io_priority()
{
    if (!is_open_)
        return;
    wait_write();
    if (!worker_)
        worker_ = std::make_unique<detail::io_worker>("file_writer");
    // The writes run on the stream's worker thread: its I/O priority is the
    // file's. Idle class, level 0.
    constexpr int ioprio_who_process = 1;
    constexpr int ioprio_class_idle = 3;
    long result_code = 0;
    int error = 0;
    worker_->submit([&] {
        result_code = ::syscall(SYS_ioprio_set, ioprio_who_process, 0, ioprio_class_idle << 13);
        error = errno;
    });
    worker_->collect();
    const bool result = result_code == 0;
    if (!KESA_ASSERT(result)) {
        const std::string text = win32::get_error_text(static_cast<std::uint32_t>(error));
        log_warning() << "SetFileInformationByHandle : " << text;
        std::cout << "SetFileInformationByHandle : " << text << std::endl;
    }
}

} // namespace kesa::system
