#include "kesa/socket/video_stream_server.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/picture/jpeg_file.h"
#include "kesa/socket/network_adapter_manager.h"
#include "kesa/socket/socket_udp.h"
#include "kesa/socket/tcp_server.h"
#include "kesa/timing/clock.h"

namespace kesa::socket {

namespace {

const char* const stream_channel = "io.video_stream_server";
const char* const stream_delimiter = "</DavOzorov>";
constexpr std::size_t max_requested_sizes = 30;
constexpr std::int64_t wanted_for_ms = 1000;
constexpr std::int32_t block_width = 1024;
constexpr std::int32_t tcp_congestion_frames = 500;

std::mutex& gl_reader_mutex()
{
    static auto* m = new std::mutex();
    return *m;
}

video_stream_server::gl_region_reader& gl_reader()
{
    static auto* r = new video_stream_server::gl_region_reader();
    return *r;
}

std::int64_t now_ms()
{
    return timing::get_monotonic_ms();
}

void sleep_ms(std::int64_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

/// The first adapter with an address of its own (not loopback).
bool find_usable_adapter(network_adapter& out)
{
    auto& manager = network_adapter_manager::instance();
    manager.refresh();
    for (const network_adapter& a : manager.get_adapters()) {
        if (!a.ip.empty() && a.ip != "127.0.0.1" && a.host_number > 0) {
            out = a;
            return true;
        }
    }
    return false;
}

/// The text between `open` and the next `close` after it, if both are there.
bool text_between(const std::string& text, const char* open, const char* close, std::string& out,
                  std::size_t* end = nullptr)
{
    const std::size_t a = text.find(open);
    if (a == std::string::npos)
        return false;
    const std::size_t from = a + std::strlen(open);
    const std::size_t b = text.find(close, from);
    if (b == std::string::npos)
        return false;
    out = text.substr(from, b - from);
    if (end)
        *end = b + std::strlen(close);
    return true;
}

/// The integer between the tags; -1 when missing or unreadable.
std::int32_t tag_number(const std::string& text, const char* open, const char* close)
{
    std::string value;
    if (!text_between(text, open, close, value))
        return -1;
    try {
        std::size_t used = 0;
        const long long n = std::stoll(value, &used);
        if (n < INT32_MIN || n > INT32_MAX)
            return -1;
        return static_cast<std::int32_t>(n);
    } catch (...) {
        return -1;
    }
}

void put_u16(std::uint8_t* p, std::int32_t v)
{
    p[0] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    p[1] = static_cast<std::uint8_t>(v & 0xFF);
}

void put_u32(std::uint8_t* p, std::int32_t v)
{
    const auto u = static_cast<std::uint32_t>(v);
    p[0] = static_cast<std::uint8_t>(u >> 24);
    p[1] = static_cast<std::uint8_t>(u >> 16);
    p[2] = static_cast<std::uint8_t>(u >> 8);
    p[3] = static_cast<std::uint8_t>(u);
}

} // namespace

void video_stream::set_pic_data(std::int32_t width, std::int32_t height, const std::uint8_t* data)
{
    if (!KESA_ASSERT(data != 0) || !KESA_ASSERT(width >= 0 && height >= 0))
        return;
    picture.set(width, height, data);
    picture_time_ms = now_ms();
}

bool picture_stream_source::read_back(std::int32_t width, std::int32_t height, stream_readback&,
                                      picture_rgb8& pixels)
{
    const std::int32_t sw = picture_.width();
    const std::int32_t sh = picture_.height();
    if (sw <= 0 || sh <= 0 || width <= 0 || height <= 0)
        return false;
    pixels.resize(width, height);
    const std::uint8_t* src = picture_.data();
    std::uint8_t* dst = pixels.data();
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int64_t sy = static_cast<std::int64_t>(y) * sh / height;
        for (std::int32_t x = 0; x < width; ++x) {
            const std::int64_t sx = static_cast<std::int64_t>(x) * sw / width;
            std::memcpy(dst + (static_cast<std::int64_t>(y) * width + x) * 3, src + (sy * sw + sx) * 3, 3);
        }
    }
    return true;
}

video_stream_server::video_stream_server() : video_stream_server(settings{}, false) {}

video_stream_server::video_stream_server(const settings& config, bool enabled)
    : threading::thread("streamer"),
      packet_(1048576),
      bandwidth_("Bandwidth (MB/s): ", 1.0, true),
      frame_rate_("Frame-rate (fps): ", 1.0, true),
      broadcast_address_(config.broadcast_address),
      multicast_group_(config.multicast_group),
      tcp_port_(config.tcp_port),
      udp_port_(config.udp_port),
      announce_port_(config.announce_port),
      enabled_(enabled)
{
    server_ = std::make_unique<tcp_server>(tcp_port_);
    server_->set_probe_period_ms(0);
    server_->set_delimiter(stream_delimiter);
    sender_ = std::make_unique<socket_udp>(0);
    requests_ = std::make_unique<socket_udp>(1);
    network_adapter adapter;
    if (find_usable_adapter(adapter)) {
        host_number_ = adapter.host_number;
        if (broadcast_address_.empty())
            broadcast_address_ = adapter.broadcast;
    }
    sender_->set_send_buffer_size(1048576);
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        running_ = true;
        finished_ = false;
    }
    start();
}

video_stream_server::~video_stream_server()
{
    stop();
    join();
}

void video_stream_server::set_enabled(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    enabled_ = on;
}

bool video_stream_server::is_enabled() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return enabled_;
}

void video_stream_server::set_gl_region_reader(gl_region_reader reader)
{
    std::lock_guard<std::mutex> lock(gl_reader_mutex());
    gl_reader() = std::move(reader);
}

void video_stream_server::set_pointer_control(pointer_control control)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    pointer_control_ = std::move(control);
}

void video_stream_server::set_remote_pointer_enabled(bool on)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    remote_pointer_enabled_ = on;
}

void video_stream_server::set_max_request_size(std::int32_t pixels)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    max_request_size_ = std::max(1, pixels);
}

void video_stream_server::set_quality(double quality)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    quality_ = std::clamp(quality, 0.0, 1.0);
}

void video_stream_server::set_max_bandwidth(double mb_per_s)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    max_bandwidth_ = mb_per_s;
}

void video_stream_server::set_send_retry_ms(std::int64_t ms)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    send_retry_ms_ = std::max<std::int64_t>(0, ms);
}

std::int32_t video_stream_server::get_mode() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return mode_;
}

std::string video_stream_server::get_unicast_address() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return unicast_address_;
}

bool video_stream_server::get_stream(const std::string& name, video_stream& out) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto it = streams_.find(name);
    if (it == streams_.end())
        return false;
    out = it->second;
    return true;
}

bool video_stream_server::stop()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        if (running_)
            running_ = false;
    }
    const std::int64_t start = now_ms();
    for (;;) {
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (finished_)
                return true;
        }
        if (now_ms() - start >= 5000) {
            std::printf("ERROR : Thread did not stop within 5 Secs \n");
            std::fflush(stdout);
            return false;
        }
        sleep_ms(10);
    }
}

void video_stream_server::run(void*)
{
    for (;;) {
        bool enabled = false;
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            if (!running_) {
                finished_ = true;
                return;
            }
            enabled = enabled_;
        }
        if (enabled) {
            update();
            sleep_ms(1);
        } else {
            sleep_ms(200);
        }
    }
}

video_stream& video_stream_server::register_stream(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto it = streams_.find(name);
    if (it != streams_.end())
        return it->second;
    video_stream& stream = streams_[name];
    stream.name = name;
    stream.id = stream_count_++ + 256 * host_number_;
    return stream;
}

bool video_stream_server::is_wanted(const std::string& name) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto it = streams_.find(name);
    return it != streams_.end() && now_ms() - it->second.request_time_ms < wanted_for_ms;
}

bool video_stream_server::read_gl(const std::string& name, std::int32_t x, std::int32_t y, std::int32_t width,
                                  std::int32_t height)
{
    monitoring::profile_scope scope("video_stream_server::read_gl");
    std::unique_lock<std::recursive_mutex> lock(mutex_, std::defer_lock);
    {
        monitoring::profile_scope wait("video_stream_server::mutex");
        lock.lock();
    }
    register_stream(name);
    if (!is_wanted(name))
        return false;
    monitoring::profile_scope read_scope("video_stream_server::gl_read");
    gl_region_reader reader;
    {
        std::lock_guard<std::mutex> reader_lock(gl_reader_mutex());
        reader = gl_reader();
    }
    if (!reader) {
        KESA_LOG_THROTTLED(10000, log_level_warning, stream_channel,
                           "video_stream_server::read_gl : no GL read-back is available; stream \"" << name
                                                                                                    << "\" stays empty.");
        return false;
    }
    stream_quad& quad = streams_[name].quad;
    quad.corners = {{{double(x), double(y)},
                     {double(x), double(y) + height},
                     {double(x) + width, double(y) + height},
                     {double(x) + width, double(y)}}};
    std::shared_ptr<video_stream_source> source = reader(x, y, width, height);
    return read(name, [&source] { return source; });
}

bool video_stream_server::read(const std::string& name, const source_function& source)
{
    std::unique_lock<std::recursive_mutex> lock(mutex_, std::defer_lock);
    {
        monitoring::profile_scope wait("video_stream_server::mutex");
        lock.lock();
    }
    video_stream& stream = register_stream(name);
    if (!is_wanted(name) || !source)
        return false;
    std::shared_ptr<video_stream_source> image = source();
    if (!image)
        return false;
    const std::int32_t source_width = image->get_width();
    const std::int32_t source_height = image->get_height();
    if (source_width <= 0 || source_height <= 0)
        return false;

    // The picture keeps the source's aspect ratio and fits the largest
    // request on its long side; without any request, the source's size.
    double width = source_width;
    double height = source_height;
    if (!stream.requested_sizes.empty()) {
        width = 0;
        height = 0;
        for (const auto& [w, h] : stream.requested_sizes) {
            width = std::max<double>(width, w);
            height = std::max<double>(height, h);
        }
    }
    const double ratio = static_cast<double>(source_width) / source_height;
    if (ratio > 1)
        height = std::trunc(width / ratio);
    else
        width = std::trunc(height * ratio);
    const double limit = max_request_size_;
    if (width > limit || height > limit) {
        const double scale = std::min(limit / width, limit / height);
        width = std::trunc(width * scale);
        height = std::trunc(height * scale);
    }
    const auto target_width = static_cast<std::int32_t>(std::max(1.0, width));
    const auto target_height = static_cast<std::int32_t>(std::max(1.0, height));

    monitoring::profile_scope read_scope("video_stream_server::read");
    stream_readback& state = readback_[name];
    const std::int64_t bytes = static_cast<std::int64_t>(target_width) * target_height * 3;
    if (state.byte_size != bytes) {
        state = stream_readback{};
        state.byte_size = bytes;
    }
    picture_rgb8 pixels;
    if (!image->read_back(target_width, target_height, state, pixels) || pixels.width() != target_width ||
        pixels.height() != target_height)
        return false;
    stream.set_pic_data(target_width, target_height, pixels.data());
    ++stream.frame_number;
    return true;
}

void video_stream_server::announce()
{
    const std::int64_t now = now_ms();
    if (now - last_announce_ms_ <= 1000)
        return;
    last_announce_ms_ = now;
    if (streams_.empty() || broadcast_address_.empty())
        return;
    std::string text = "<video_streams>";
    for (const auto& [name, stream] : streams_)
        text += "<s>" + name + "</s><id>" + std::to_string(stream.id) + "</id>";
    text += "</video_streams>";
    requests_->send(text, static_cast<std::uint16_t>(announce_port_), broadcast_address_);
}

void video_stream_server::take_requests()
{
    for (int taken = 0; taken < 20; ++taken) {
        std::string text;
        if (requests_->receive(text, static_cast<std::uint16_t>(tcp_port_), "", 0, "") > 0) {
            const bool multicast = text.find("multicast") != std::string::npos;
            const bool unicast = text.find("unicast") != std::string::npos;
            if (multicast)
                mode_ = 0;
            if (unicast) {
                mode_ = 1;
                unicast_address_ = requests_->get_sender_address();
            }
            if (multicast || unicast)
                handle_stream_request(text);
            if (text.find("<mouse>") != std::string::npos)
                handle_mouse(text);
            continue;
        }
        if (server_->get_client_count() > 0) {
            std::list<std::string> messages;
            server_->take_received(messages);
            for (const std::string& m : messages) {
                if (m.find("tcp") != std::string::npos)
                    mode_ = 2;
                handle_stream_request(m);
            }
        }
        return;
    }
}

void video_stream_server::handle_stream_request(const std::string& text)
{
    std::string name;
    if (!text_between(text, "<s>", "</s>", name))
        return;
    const auto it = streams_.find(name);
    if (it == streams_.end())
        return;
    // A viewer's size is bounded before it sizes anything.
    auto bounded = [this](std::int32_t v) { return std::min(v, max_request_size_); };
    const std::int32_t width = bounded(tag_number(text, "<w>", "</w>"));
    const std::int32_t height = bounded(tag_number(text, "<h>", "</h>"));
    video_stream& stream = it->second;
    if (width > 0)
        stream.wanted_width = width;
    if (height > 0)
        stream.wanted_height = height;
    if (width > 0 && height > 0) {
        stream.requested_sizes.emplace_back(width, height);
        while (stream.requested_sizes.size() > max_requested_sizes)
            stream.requested_sizes.pop_front();
    }
    stream.request_time_ms = now_ms();
}

void video_stream_server::handle_mouse(const std::string& text)
{
    if (!remote_pointer_enabled_) {
        KESA_LOG_THROTTLED(5000, log_level_warning, stream_channel,
                           "video_stream_server : pointer request from " << requests_->get_sender_address()
                                                                         << " refused: remote pointer control is off.");
        return;
    }
    std::string name;
    std::size_t after = 0;
    if (!text_between(text, "<s>", "</s>", name, &after))
        return;
    const auto it = streams_.find(name);
    if (it == streams_.end())
        return;
    // After the name: a word, the point as two fractions of the region, and
    // optionally two more characters that ask for a click.
    char word[64] = {};
    double fx = 0;
    double fy = 0;
    int used = 0;
    const std::string rest = text.substr(after);
    if (std::sscanf(rest.c_str(), "%63s %lf %lf%n", word, &fx, &fy, &used) != 3)
        return;
    if (!std::isfinite(fx) || !std::isfinite(fy) || fx < 0 || fx > 1 || fy < 0 || fy > 1) {
        KESA_LOG_THROTTLED(5000, log_level_warning, stream_channel,
                           "video_stream_server : pointer request outside the stream's region refused.");
        return;
    }
    std::string tail = rest.substr(static_cast<std::size_t>(used));
    tail.erase(0, tail.find_first_not_of(" \t\r\n"));
    const bool click = tail.size() >= 2;
    const stream_quad& quad = it->second.quad;
    const auto x = static_cast<std::int32_t>(quad.corners[0][0] + fx * quad.width());
    const auto y = static_cast<std::int32_t>(quad.corners[0][1] + fy * quad.height());
    if (!pointer_control_) {
        KESA_LOG_THROTTLED(10000, log_level_warning, stream_channel,
                           "video_stream_server : no pointer control on this platform.");
        return;
    }
    pointer_control_(x, y, click);
}

void video_stream_server::write_header(std::uint8_t* out, std::int32_t id, std::int32_t block_rows,
                                       std::int32_t offset, std::int32_t frame_number)
{
    std::memcpy(out, "<sgrabber>", 10);
    put_u16(out + 10, id);
    put_u16(out + 12, block_width);
    put_u16(out + 14, block_rows);
    put_u32(out + 16, offset);
    put_u32(out + 20, frame_number);
}

void video_stream_server::update()
{
    monitoring::profile_scope scope("video_stream_server::update");
    std::unique_lock<std::recursive_mutex> lock(mutex_);
    announce();
    take_requests();

    video_stream* chosen = nullptr;
    for (auto it = streams_.rbegin(); it != streams_.rend(); ++it) {
        video_stream& s = it->second;
        if (s.picture_time_ms > s.request_time_ms && s.picture_time_ms > s.sent_time_ms) {
            chosen = &s;
            break;
        }
    }
    if (!chosen)
        return;

    std::pair<picture_rgb8, picture_rgb8>* compressor = nullptr;
    std::int32_t frame_number = 0;
    const std::string name = chosen->name;
    {
        monitoring::profile_scope compress_scope("video_stream_server::update - get_pic_n_compress");
        std::string key = "<s>" + chosen->name + "</s>";
        if (chosen->wanted_width > 0)
            key += "<w>" + std::to_string(chosen->wanted_width) + "</w>";
        if (chosen->wanted_height > 0)
            key += "<h>" + std::to_string(chosen->wanted_height) + "</h>";
        compressor = &compressors_[key];
        // The newest picture moves to the compressor without a copy; the
        // stream gets the old buffer to refill.
        std::swap(compressor->first, chosen->picture);
        frame_number = chosen->frame_number;
        current_id_ = chosen->id;
    }
    const std::int32_t id = current_id_;
    const double quality = quality_;
    const std::int32_t mode = mode_;
    lock.unlock();

    std::int32_t jpeg_bytes = -1;
    {
        monitoring::profile_scope jpeg_scope("video_stream_server::update - jpeg");
        jpeg_bytes = encode_jpeg(compressor->second, compressor->first, static_cast<std::int32_t>(quality * 100));
    }
    if (jpeg_bytes < 0) {
        KESA_LOG_THROTTLED(5000, log_level_error, stream_channel,
                           "video_stream_server : stream \"" << name << "\" could not be compressed.");
    } else {
        if (mode == 0 && !interface_chosen_) {
            network_adapter adapter;
            interface_address_ = find_usable_adapter(adapter) ? adapter.ip : std::string();
            sender_->set_multicast_interface(interface_address_);
            interface_chosen_ = true;
            log_info(stream_channel) << "UDP Multicast INTERFACE : " << interface_address_;
        }
        monitoring::profile_scope send_scope("video_stream_server::update - send");
        send_block(compressor->second, id, frame_number);
    }

    lock.lock();
    const auto it = streams_.find(name);
    if (it != streams_.end())
        it->second.sent_time_ms = now_ms();
}

void video_stream_server::send_block(const picture_rgb8& block, std::int32_t id, std::int32_t frame_number)
{
    std::int32_t mode = 0;
    std::string address;
    double max_bandwidth = 0;
    std::int64_t retry_ms = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        mode = mode_;
        address = mode == 1 ? unicast_address_ : multicast_group_;
        max_bandwidth = max_bandwidth_;
        retry_ms = send_retry_ms_;
    }
    const std::int32_t block_size = block.data_size();
    std::int32_t offset = 0;
    std::int64_t refused_since = -1;
    for (;;) {
        if (mode == 2) {
            if (server_->get_client_count() == 0)
                return;
            if (server_->get_max_queue_size() >= tcp_congestion_frames) {
                log_warning(stream_channel) << "TCP buffers are full";
                return;
            }
        }
        const std::int32_t n = std::min(block_size - offset, max_datagram_data);
        if (n < 1)
            return;
        write_header(packet_.data(), id, block.height(), offset, frame_number);
        std::memcpy(packet_.data() + header_size, block.data() + offset, static_cast<std::size_t>(n));
        std::int32_t written = 0;
        if (mode == 2) {
            server_->send_to_all(
                std::string(reinterpret_cast<const char*>(packet_.data()), static_cast<std::size_t>(header_size + n)));
            written = header_size + n;
        } else {
            written = sender_->send(packet_.data(), header_size + n, static_cast<std::uint16_t>(udp_port_), address);
        }
        if (written > header_size) {
            offset += written - header_size;
            refused_since = -1;
        } else {
            // A refused datagram is tried again, but not for ever.
            const std::int64_t now = now_ms();
            if (refused_since < 0)
                refused_since = now;
            if (now - refused_since >= retry_ms) {
                KESA_LOG_THROTTLED(5000, log_level_warning, stream_channel,
                                   "video_stream_server : datagrams to " << address << ":" << udp_port_
                                                                         << " are refused; the frame is dropped.");
                return;
            }
            sleep_ms(1);
            continue;
        }
        bandwidth_.add(static_cast<double>(written) / 1048576.0);
        frame_rate_.add(1);
        frame_rate_.get_rate();
        while (max_bandwidth > 0 && bandwidth_.get_rate() > max_bandwidth)
            sleep_ms(1);
        bandwidth_.get_rate();
        std::this_thread::yield();
    }
}

} // namespace kesa::socket
