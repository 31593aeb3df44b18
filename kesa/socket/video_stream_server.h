// The preview stream: regions that the render side names are scaled to the
// size remote viewers ask for, compressed to JPEG and sent to them by UDP
// multicast, UDP unicast or a TCP server, with a stream list announced every
// second.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "kesa/picture.h"
#include "kesa/singleton.h"
#include "kesa/threading/thread.h"
#include "kesa/timing/measurement.h"

namespace kesa::socket {

class socket_udp;
class tcp_server;

/// A stream's region in its window: corners (x, y), (x, y + h), (x + w, y + h), (x + w, y).
struct stream_quad {
    std::array<std::array<double, 2>, 4> corners{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    double width() const { return corners[3][0] - corners[0][0]; }
    double height() const { return corners[1][1] - corners[0][1]; }
};

/// One named stream: what viewers asked for and the newest picture.
struct video_stream {
    /// Sizes viewers asked for recently, oldest first, at most 30.
    std::list<std::pair<std::int32_t, std::int32_t>> requested_sizes;
    stream_quad quad;
    std::string name;
    picture_rgb8 picture;
    std::int64_t picture_time_ms = 0;
    std::int64_t sent_time_ms = 0;
    std::int64_t request_time_ms = 0;
    std::int32_t id = -1;
    std::int32_t frame_number = -1;
    std::int32_t wanted_width = 0;
    std::int32_t wanted_height = 0;

    /// Stores a copy of width x height RGB pixels as the newest picture.
    void set_pic_data(std::int32_t width, std::int32_t height, const std::uint8_t* data);
};

/// What a stream's read-back keeps from one read to the next (the GL side
/// keeps its ring of pixel-pack buffers here); reset when the size changes.
struct stream_readback {
    std::shared_ptr<void> ring;
    std::int64_t byte_size = 0;
    bool primed = false;
    bool ready = false;
};

/// An image the render side hands over to be streamed.
class video_stream_source {
public:
    virtual ~video_stream_source() = default;
    /// The image's size; 0 when it holds no image.
    virtual std::int32_t get_width() const = 0;
    virtual std::int32_t get_height() const = 0;
    /// Scales the image to width x height and reads it back. True with
    /// `pixels` holding width x height RGB pixels of a completed read; a
    /// source that reads back asynchronously delivers the previous read and
    /// returns false on the first read after `state` was (re)made.
    virtual bool read_back(std::int32_t width, std::int32_t height, stream_readback& state,
                           picture_rgb8& pixels) = 0;
};

/// A source over an RGB picture in memory, scaled on the CPU.
class picture_stream_source : public video_stream_source {
public:
    explicit picture_stream_source(picture_rgb8 picture) : picture_(std::move(picture)) {}
    std::int32_t get_width() const override { return picture_.width(); }
    std::int32_t get_height() const override { return picture_.height(); }
    bool read_back(std::int32_t width, std::int32_t height, stream_readback& state, picture_rgb8& pixels) override;

private:
    picture_rgb8 picture_;
};

/// The process-wide preview streamer, created disabled on first use (not
/// copyable, as every thread).
class video_stream_server : public singleton<video_stream_server>, public threading::thread {
public:
    /// Where the streamer listens and sends.
    struct settings {
        /// The TCP server's port and the UDP port of requests.
        std::int32_t tcp_port = 8890;
        /// Destination port of the datagrams.
        std::int32_t udp_port = 8888;
        /// Destination port of the stream list.
        std::int32_t announce_port = 8891;
        std::string multicast_group = "236.10.10.13";
        /// Destination of the stream list; empty: the usable adapter's
        /// broadcast address (no list is sent when there is none).
        std::string broadcast_address;
    };

    /// Makes the region of the current read buffer into a source; the GL
    /// layer installs one (see `set_gl_region_reader`).
    using gl_region_reader =
        std::function<std::shared_ptr<video_stream_source>(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)>;
    /// Moves the pointer to a point in client coordinates of the active
    /// window and clicks there when asked; the window layer installs it.
    using pointer_control = std::function<void(std::int32_t x, std::int32_t y, bool click)>;
    using source_function = std::function<std::shared_ptr<video_stream_source>()>;

    /// A streamer of its own (the single instance uses the default settings
    /// and starts disabled). The thread runs when the constructor returns.
    video_stream_server(const settings& config, bool enabled);
    ~video_stream_server() override;

    void set_enabled(bool on);
    bool is_enabled() const;

    /// Render thread, right after a window or view has drawn: reads the
    /// region when a viewer wants the stream; true when a picture was stored.
    bool read_gl(const std::string& name, std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height);
    /// The same for a caller-given image, fetched only when the stream is wanted.
    bool read(const std::string& name, const source_function& source);

    /// Ends the thread; false (with a console line) when it did not end within 5 s.
    bool stop();

    /// One pass of the streamer: announce, take requests, send the newest picture.
    void update();

    static void set_gl_region_reader(gl_region_reader reader);
    void set_pointer_control(pointer_control control);
    /// Viewers may move and click the pointer only while this is on (off by default).
    void set_remote_pointer_enabled(bool on);
    /// The largest width or height a viewer may ask for (4096 by default).
    void set_max_request_size(std::int32_t pixels);
    /// JPEG quality as a fraction (0.75).
    void set_quality(double quality);
    /// MB/s; 0 or less: no limit.
    void set_max_bandwidth(double mb_per_s);
    /// How long a datagram the socket refuses is tried again before the
    /// rest of the frame is abandoned (100 ms).
    void set_send_retry_ms(std::int64_t ms);

    /// 0 multicast, 1 unicast, 2 TCP.
    std::int32_t get_mode() const;
    std::string get_unicast_address() const;
    /// A copy of the stream's record; false when there is no such stream.
    bool get_stream(const std::string& name, video_stream& out) const;
    tcp_server& get_tcp_server() { return *server_; }

    /// The 24-byte datagram header; numbers big-endian.
    static void write_header(std::uint8_t* out, std::int32_t id, std::int32_t block_rows, std::int32_t offset,
                             std::int32_t frame_number);
    /// Largest data bytes of one datagram.
    static constexpr std::int32_t max_datagram_data = 64976;
    static constexpr std::int32_t header_size = 24;

protected:
    void on_start() override {}
    void run(void* argument) override;

private:
    friend class singleton<video_stream_server>;
    video_stream_server();

    video_stream& register_stream(const std::string& name);
    bool is_wanted(const std::string& name) const;
    void announce();
    void take_requests();
    void handle_stream_request(const std::string& text);
    void handle_mouse(const std::string& text);
    /// Sends one compressed block; the stream's send time is set afterwards.
    void send_block(const picture_rgb8& block, std::int32_t id, std::int32_t frame_number);

    mutable std::recursive_mutex mutex_;
    bool running_ = false;
    bool finished_ = true;
    std::vector<std::uint8_t> packet_;
    std::map<std::string, video_stream> streams_;
    std::map<std::string, stream_readback> readback_;
    std::int32_t stream_count_ = 0;
    timing::rate_counter bandwidth_;
    timing::rate_counter frame_rate_;
    std::unique_ptr<tcp_server> server_;
    std::unique_ptr<socket_udp> sender_;
    std::unique_ptr<socket_udp> requests_;
    std::map<std::string, std::pair<picture_rgb8, picture_rgb8>> compressors_;
    std::string unicast_address_;
    std::string interface_address_;
    bool interface_chosen_ = false;
    std::string broadcast_address_;
    std::string multicast_group_;
    std::int32_t tcp_port_;
    std::int32_t udp_port_;
    std::int32_t announce_port_;
    std::int32_t host_number_ = 0;
    double max_bandwidth_ = 0;
    double quality_ = 0.75;
    std::int32_t current_id_ = 0;
    std::int32_t mode_ = 0;
    bool enabled_;
    bool remote_pointer_enabled_ = false;
    std::int32_t max_request_size_ = 4096;
    std::int64_t send_retry_ms_ = 100;
    std::int64_t last_announce_ms_ = 0;
    pointer_control pointer_control_;
};

} // namespace kesa::socket
