// The framework's own file streams for large media files: unbuffered and
// overlapped at the caller's choice, reads split across persistent reader
// threads, cluster-aligned buffered writes, pre-sized files.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesa/noncopyable.h"

namespace kesa::system {

/// The alignment unit of unbuffered I/O: offsets, sizes and buffer addresses
/// that are multiples of it go straight to the device.
inline constexpr std::int32_t CLUSTER_SIZE = 4096;

/// The cluster size that decides unbuffered reads on the drive of `path`
/// (the working drive when empty): the alignment unit for every drive here.
inline std::uint32_t get_cluster_size(const std::string& path)
{
    (void)path;
    return CLUSTER_SIZE;
}

/// Open flags (the values callers store and pass around).
inline constexpr std::uint32_t file_flag_no_buffering = 0x20000000; ///< bypass the system cache
inline constexpr std::uint32_t file_flag_overlapped = 0x40000000;   ///< reads and writes run in the background

/// Open mode bits; the streams look at two of them.
inline constexpr std::int32_t open_mode_in = 0x01;
inline constexpr std::int32_t open_mode_out = 0x02;
inline constexpr std::int32_t open_mode_ate = 0x04;
inline constexpr std::int32_t open_mode_app = 0x08;
inline constexpr std::int32_t open_mode_trunc = 0x10;  ///< output: keep the content and append
inline constexpr std::int32_t open_mode_binary = 0x20; ///< overlapped input: threaded reading

/// Stream states.
inline constexpr std::int32_t stream_state_good = 0;
inline constexpr std::int32_t stream_state_eof = 1;
inline constexpr std::int32_t stream_state_fail = 2;

/// Size of one part of a threaded read; each part has its own reader thread.
inline constexpr std::uint64_t threaded_read_part_size = 16u * 1024u * 1024u;

/// Seek directions.
inline constexpr std::int32_t seek_begin = 0;
inline constexpr std::int32_t seek_current = 1;
inline constexpr std::int32_t seek_end = 2;

class ifile_stream_base {
public:
    virtual ~ifile_stream_base() = default;
    virtual void open(const std::string& path, std::int32_t mode, std::uint32_t flags) = 0;
    virtual void close() = 0;
    virtual void clear() = 0;
    virtual std::uint64_t size() const = 0;
    virtual std::uint64_t gcount() const = 0;
    virtual std::uint64_t tellg() const = 0;
    virtual bool seekg(std::int64_t offset, std::int32_t direction) = 0;
    virtual void seekg(std::uint64_t position) = 0;
    virtual void read_file(void* buffer, std::uint64_t count) = 0;
    virtual bool is_open() const = 0;
    virtual bool eof() const = 0;
    virtual bool good() const = 0;
    virtual bool fail() const = 0;
};

class ofile_stream_base {
public:
    virtual ~ofile_stream_base() = default;
    virtual void open(const std::string& path, std::int32_t mode, std::uint32_t flags) = 0;
    virtual void close() = 0;
    virtual void clear() = 0;
    virtual bool flush() = 0;
    virtual std::uint64_t size() = 0;
    virtual std::uint64_t tellp(bool include_buffered) = 0;
    virtual bool seekp(std::int64_t offset, std::int32_t direction) = 0;
    virtual void seekp(std::uint64_t position) = 0;
    virtual void set_file_size(std::uint64_t size) = 0;
    virtual void write(const void* data, std::uint64_t count) = 0;
    virtual bool is_open() const = 0;
    virtual bool eof() const = 0;
    virtual bool good() const = 0;
    virtual void set_buffer_size(std::uint64_t) {}
};

namespace detail {
class io_worker;
/// Outcome of one background read or write.
struct io_result {
    std::uint64_t bytes = 0;
    int error = 0;
};
} // namespace detail

/// Input stream. Driven by one thread at a time; with file_flag_overlapped
/// every `read_async` is followed by `wait_async` before the next read, seek
/// or close. With the binary mode bit as well, one read is split into 16 MiB
/// parts read at once by persistent reader threads.
class ifile_stream : public ifile_stream_base, public noncopyable {
public:
    ifile_stream();
    ~ifile_stream() override;

    /// Success is read through `is_open`; a file that cannot be opened leaves
    /// the stream failed, without a message.
    void open(const std::string& path, std::int32_t mode, std::uint32_t flags) override;
    void close() override;
    void clear() override { state_.store(stream_state_good); }
    std::uint64_t size() const override { return size_.load(); }
    std::uint64_t gcount() const override { return gcount_.load(); }
    std::uint64_t tellg() const override { return position_.load(); }
    /// Direction 0 from the start, 1 from the position, 2 from the end; false
    /// (and nothing moves) unless the state is good.
    bool seekg(std::int64_t offset, std::int32_t direction) override;
    /// Moves the position whatever the state.
    void seekg(std::uint64_t position) override;
    /// Reads up to `count` bytes at the position; a read reaching the end is
    /// shortened and sets the end state. The outcome is read through
    /// `gcount`, `eof` and `tellg`.
    void read_file(void* buffer, std::uint64_t count) override;
    /// Starts a read at the position and returns at once.
    void read_async(void* buffer, std::uint64_t count);
    /// Collects the started read; false when none was started or it failed.
    /// Every collected read advances the position by what it read.
    bool wait_async();
    bool get_async_threaded() const { return async_threaded_; }
    bool is_open() const override { return is_open_.load(); }
    bool eof() const override { return state_.load() == stream_state_eof; }
    bool good() const override { return state_.load() == stream_state_good; }
    bool fail() const override { return state_.load() == stream_state_fail; }

    /// True when the open file bypasses the system cache (false after the
    /// buffered fallback on a file system that refuses unbuffered I/O).
    bool is_unbuffered() const { return direct_; }

private:
    struct async_reader;
    class reader_thread;

    void read_thread(std::size_t thread_idx);
    void read_threaded(std::uint8_t* buffer, std::uint64_t count);
    void destroy_readers();

    int handle_ = -1;
    std::atomic<std::uint64_t> gcount_{0};
    std::atomic<std::uint64_t> position_{0};
    std::atomic<std::uint64_t> size_{0};
    std::atomic<std::int32_t> state_{stream_state_good};
    std::atomic<bool> is_open_{false};
    std::atomic<bool> async_in_progress_{false};
    std::uint64_t overlapped_offset_ = 0;
    bool async_ = false;
    bool async_threaded_ = false;
    std::vector<std::unique_ptr<async_reader>> async_readers_;

    bool direct_ = false;
    std::unique_ptr<detail::io_worker> worker_;
    detail::io_result pending_result_;
};

/// Output stream. Used from one thread. At most one write is outstanding; it
/// is collected before any operation that needs the position, the size or the
/// file. With a write buffer, whole clusters are written.
class ofile_stream : public ofile_stream_base, public noncopyable {
public:
    ofile_stream();
    ~ofile_stream() override;

    /// Without open_mode_trunc the file is created or emptied; with it the
    /// content is kept and writing starts at its end.
    void open(const std::string& path, std::int32_t mode, std::uint32_t flags) override;
    void close() override;
    void clear() override { state_ = stream_state_good; }
    /// Writes the buffer, collects the outstanding write and flushes the file
    /// to the device; false when closed or anything failed.
    bool flush() override;
    std::uint64_t size() override;
    std::uint64_t tellp(bool include_buffered) override;
    bool seekp(std::int64_t offset, std::int32_t direction) override;
    /// Flushes; a position off the cluster grid turns buffering off.
    void seekp(std::uint64_t position) override;
    /// Pre-sizes (or cuts) the file and moves the write position to 0.
    void set_file_size(std::uint64_t size) override;
    void write(const void* data, std::uint64_t count) override;
    /// Starts a write straight from `data`, which must stay valid until the
    /// write is collected; returns the position it writes at.
    std::uint64_t write_async(const void* data, std::uint64_t count);
    /// Collects the outstanding write; false when it failed. A failed write
    /// leaves the stream failed: further writes are refused until `clear`,
    /// so that nothing lands where the lost data should have gone.
    bool wait_write();
    /// Size in bytes (rounded up to whole clusters); 0 turns buffering off.
    void set_buffer_size(std::uint64_t size) override;
    /// Puts this stream's writes at the lowest I/O priority.
    void set_low_io_priority();
    bool is_open() const override { return is_open_; }
    bool eof() const override { return state_ == stream_state_eof; }
    bool good() const override { return state_ == stream_state_good; }

    bool is_unbuffered() const { return direct_; }

private:
    struct aligned_deleter {
        void operator()(std::uint8_t* p) const;
    };
    using aligned_bytes = std::unique_ptr<std::uint8_t[], aligned_deleter>;

    void flush_buffer();
    void write_direct(const void* data, std::uint64_t count);
    void issue_write(const void* data, std::uint64_t count);
    int buffered_handle();

    std::uint64_t overlapped_offset_ = 0;
    int handle_ = -1;
    std::uint64_t position_ = 0;
    std::uint64_t size_ = 0;
    std::int32_t state_ = stream_state_good;
    bool is_open_ = false;
    aligned_bytes staging_;
    std::uint64_t staging_capacity_ = 0;
    bool write_pending_ = false;
    aligned_bytes buffer_;
    std::uint64_t buffer_size_ = 0;
    std::uint64_t buffer_offset_ = 0;

    bool direct_ = false;
    std::string path_;
    int buffered_handle_ = -1;
    std::unique_ptr<detail::io_worker> worker_;
    detail::io_result last_write_;
};

} // namespace kesa::system
