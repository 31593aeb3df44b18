// The preview streamer inside a private network namespace (so its fixed
// ports and the multicast group stay on a loopback of their own): requests by
// UDP and TCP, the datagram layout of a frame, unicast, multicast and TCP
// delivery, the stream list, pointer requests and refused sends.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

#include <gtest/gtest.h>

#include "kesa/picture/jpeg_file.h"
#include "kesa/socket/tcp_server.h"
#include "kesa/socket/video_stream_server.h"
#include "tests/socket/loopback_peer.h"
#include "tests/socket/python_peer.h"
#include "tests/support/test_support.h"

using kesa::test::log_capture;
namespace ks = kesa::socket;
namespace net = kesa::test::net;

namespace {

constexpr std::uint16_t request_port = 8890;
constexpr std::uint16_t datagram_port = 8888;

/// A picture source that records the sizes it was asked to read back.
class recording_source : public ks::picture_stream_source {
public:
    recording_source(std::int32_t width, std::int32_t height, bool noise = false)
        : ks::picture_stream_source(make_picture(width, height, noise))
    {
    }
    bool read_back(std::int32_t w, std::int32_t h, ks::stream_readback& state, kesa::picture_rgb8& pixels) override
    {
        sizes.emplace_back(w, h);
        return ks::picture_stream_source::read_back(w, h, state, pixels);
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> sizes;

private:
    static kesa::picture_rgb8 make_picture(std::int32_t w, std::int32_t h, bool noise)
    {
        kesa::picture_rgb8 p(w, h);
        std::mt19937 random(7);
        for (std::int32_t i = 0; i < p.data_size(); ++i)
            p.data()[i] = noise ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(i * 7 / 3);
        return p;
    }
};

void request(const std::string& text)
{
    net::fd_guard s = net::bound_socket(SOCK_DGRAM);
    net::send_datagram(s.get(), text, "127.0.0.1", request_port);
}

/// Reads the stream while a viewer keeps asking for it, until a picture was stored.
/// Asks until a read happens, and at `size` when one is given: the server
/// takes requests on its own thread, so a read may still use the size asked
/// before.
bool read_while_asking(ks::video_stream_server& server, const std::string& name,
                       const std::shared_ptr<recording_source>& source, const std::string& ask,
                       std::pair<std::int32_t, std::int32_t> size = {0, 0})
{
    return net::eventually(
        [&] {
            request(ask);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return server.read(name, [&] { return source; }) && (size.first == 0 || source->sizes.back() == size);
        },
        5000);
}

struct datagram {
    std::string magic;
    std::int32_t id, width, rows, offset, frame;
    std::string data;
};

datagram parse(const std::string& d)
{
    auto u16 = [&](std::size_t at) { return (std::uint8_t(d[at]) << 8) | std::uint8_t(d[at + 1]); };
    auto u32 = [&](std::size_t at) {
        return static_cast<std::int32_t>((std::uint32_t(std::uint8_t(d[at])) << 24) |
                                         (std::uint32_t(std::uint8_t(d[at + 1])) << 16) |
                                         (std::uint32_t(std::uint8_t(d[at + 2])) << 8) | std::uint8_t(d[at + 3]));
    };
    return {d.substr(0, 10), u16(10), u16(12), u16(14), u32(16), u32(20), d.substr(24)};
}

/// Collects datagrams until one whole frame is there; its parts in order.
std::vector<datagram> receive_frame(int fd)
{
    std::map<std::int32_t, std::vector<datagram>> frames;
    for (int i = 0; i < 200; ++i) {
        const std::string d = net::read_datagram(fd, 3000);
        if (d.size() < 24)
            break;
        datagram g = parse(d);
        auto& parts = frames[g.frame];
        parts.push_back(g);
        std::size_t have = 0;
        for (const auto& p : parts)
            have += p.data.size();
        if (have == static_cast<std::size_t>(g.rows) * 3072)
            return parts;
    }
    return {};
}

/// The JPEG at the start of a block, decoded; its size.
std::pair<std::int32_t, std::int32_t> jpeg_size(const std::string& block)
{
    kesa::picture_grey8 compressed(static_cast<std::int32_t>(block.size()), 1);
    std::memcpy(compressed.data(), block.data(), block.size());
    kesa::picture_grey8 decoded;
    if (!kesa::decode_jpeg(compressed, decoded))
        return {-1, -1};
    return {decoded.width(), decoded.height()};
}

std::string join_block(const std::vector<datagram>& parts)
{
    std::string block;
    for (const auto& p : parts)
        block += p.data;
    return block;
}

net::fd_guard multicast_receiver()
{
    net::fd_guard s = net::bound_socket(SOCK_DGRAM, "0.0.0.0", datagram_port);
    const int bytes = 8 << 20;
    ::setsockopt(s.get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes));
    ip_mreq m {};
    m.imr_multiaddr.s_addr = net::make_address("236.10.10.13", 0).sin_addr.s_addr;
    m.imr_interface.s_addr = net::make_address("127.0.0.1", 0).sin_addr.s_addr;
    EXPECT_EQ(::setsockopt(s.get(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof(m)), 0);
    return s;
}

ks::video_stream_server::settings test_settings()
{
    ks::video_stream_server::settings s;
    s.broadcast_address = "127.255.255.255";
    return s;
}

} // namespace

TEST(video_stream_server, a_frame_goes_out_as_datagrams_of_its_block)
{
    net::fd_guard receiver = multicast_receiver();
    ks::video_stream_server server(test_settings(), true);
    server.set_quality(1.0);
    // Noise compresses badly: the JPEG spans several datagrams.
    auto source = std::make_shared<recording_source>(1920, 1080, true);
    ASSERT_TRUE(read_while_asking(server, "out", source, "multicast <s>out</s><w>256</w><h>256</h>"));
    EXPECT_EQ(server.get_mode(), 0);

    const std::vector<datagram> parts = receive_frame(receiver.get());
    ASSERT_GE(parts.size(), 2u);
    const std::string block = join_block(parts);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        EXPECT_EQ(parts[i].magic, "<sgrabber>");
        EXPECT_EQ(parts[i].id, 0);
        EXPECT_EQ(parts[i].width, 1024);
        EXPECT_EQ(parts[i].offset, static_cast<std::int32_t>(i) * 64976);
        EXPECT_EQ(parts[i].frame, parts[0].frame);
        EXPECT_LE(parts[i].data.size() + 24, 65000u);
    }
    // The block holds the JPEG first and has j / 3072 + 1 rows of 1024 RGB pixels.
    const std::size_t end = block.find("\xff\xd9");
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(parts[0].rows, static_cast<std::int32_t>((end + 2) / 3072 + 1));
    // The picture keeps the source's aspect ratio at the requested width.
    EXPECT_EQ(jpeg_size(block), std::make_pair(256, 144));
}

TEST(video_stream_server, requests_choose_mode_size_and_whether_a_stream_is_wanted)
{
    ks::video_stream_server server(test_settings(), true);
    auto source = std::make_shared<recording_source>(1920, 1080);
    // Nobody asked yet: the stream is registered but not read.
    EXPECT_FALSE(server.read("out", [&] { return source; }));
    EXPECT_TRUE(source->sizes.empty());

    ks::video_stream stream;
    auto asked = [&](const std::string& text) {
        request(text);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server.get_stream("out", stream);
        return stream.request_time_ms != 0;
    };
    // Without a mode keyword, for another name, or without "</s>": ignored.
    EXPECT_FALSE(asked("<s>out</s><w>320</w><h>180</h>"));
    EXPECT_FALSE(asked("unicast <s>other</s><w>320</w><h>180</h>"));
    EXPECT_FALSE(asked("unicast <s>out<w>320</w>"));
    EXPECT_FALSE(server.get_stream("other", stream));

    net::fd_guard viewer = net::bound_socket(SOCK_DGRAM, "127.0.0.1", datagram_port);
    ASSERT_TRUE(asked("unicast <s>out</s><w>320</w><h>180</h>"));
    EXPECT_EQ(server.get_mode(), 1);
    EXPECT_EQ(server.get_unicast_address(), "127.0.0.1");
    EXPECT_EQ(stream.requested_sizes, (std::list<std::pair<std::int32_t, std::int32_t>>{{320, 180}}));

    // The largest request wins on the long side; sizes past the bound are cut to it.
    ASSERT_TRUE(asked("unicast <s>out</s><w>640</w><h>200</h>"));
    EXPECT_TRUE(read_while_asking(server, "out", source, "unicast <s>out</s><w>640</w><h>200</h>", {640, 360}));
    EXPECT_EQ(source->sizes.back(), std::make_pair(640, 360));
    server.set_max_request_size(1000);
    EXPECT_TRUE(read_while_asking(server, "out", source, "unicast <s>out</s><w>99999999</w><h>99999999</h>",
                                  {1000, 562}));
    EXPECT_EQ(source->sizes.back(), std::make_pair(1000, 562));
    server.get_stream("out", stream);
    EXPECT_EQ(stream.wanted_width, 1000);

    // Unicast goes to the viewer that asked.
    const std::vector<datagram> parts = receive_frame(viewer.get());
    ASSERT_FALSE(parts.empty());
    EXPECT_EQ(parts[0].magic, "<sgrabber>");
}

TEST(video_stream_server, tcp_viewers_get_each_datagram_as_a_frame)
{
    ks::video_stream_server server(test_settings(), true);
    auto source = std::make_shared<recording_source>(800, 600);
    EXPECT_FALSE(server.read("cam", [&] { return source; }));
    const std::string ask = "tcp <s>cam</s><w>160</w><h>120</h></DavOzorov>";
    net::python_peer viewer(net::peer_steps()
                                .connect(request_port)
                                .send(ask)
                                .recv_frames("</DavOzorov>", 1, 5000)
                                .send(ask)
                                .reset());
    ASSERT_TRUE(net::eventually(
        [&] { return server.get_mode() == 2 && server.read("cam", [&] { return source; }); }, 20000));
    // Pictures keep coming, as they do every frame of a show: a picture that
    // lands in the same millisecond as the request is not newer than it and
    // is not sent.
    std::atomic<bool> viewer_done{false};
    std::thread feeder([&] {
        for (int i = 0; i < 800 && !viewer_done; ++i) {
            server.read("cam", [&] { return source; });
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    const std::string got = viewer.received(8000);
    viewer_done = true;
    feeder.join();
    ASSERT_GT(got.size(), 24u + 12u);
    ASSERT_EQ(got.substr(got.size() - 12), "</DavOzorov>");
    const datagram d = parse(got.substr(0, got.size() - 12));
    EXPECT_EQ(d.magic, "<sgrabber>");
    EXPECT_EQ(d.offset, 0);
    EXPECT_EQ(static_cast<std::int32_t>(d.data.size()), d.rows * 3072);
    EXPECT_EQ(jpeg_size(d.data), std::make_pair(160, 120));
    EXPECT_EQ(viewer.finish(), 0);

    // The viewer went away: its connection is removed, and frames without a
    // client are abandoned.
    EXPECT_TRUE(net::eventually(
        [&] {
            server.read("cam", [&] { return source; });
            return server.get_tcp_server().get_client_count() == 0;
        },
        3000));
    EXPECT_EQ(server.get_mode(), 2);
    EXPECT_TRUE(server.is_enabled());
}

TEST(video_stream_server, announces_its_streams_at_most_once_a_second)
{
    net::fd_guard listener = net::bound_socket(SOCK_DGRAM, "0.0.0.0", 8891);
    ks::video_stream_server server(test_settings(), true);
    auto source = std::make_shared<recording_source>(64, 64);
    // No stream yet: nothing is announced.
    EXPECT_EQ(net::read_datagram(listener.get(), 1300), "");
    server.read("b", [&] { return source; });
    server.read("a", [&] { return source; });
    const std::string first = net::read_datagram(listener.get(), 2500);
    EXPECT_EQ(first, "<video_streams><s>a</s><id>1</id><s>b</s><id>0</id></video_streams>");
    EXPECT_EQ(net::read_datagram(listener.get(), 500), "");
}

TEST(video_stream_server, pointer_requests_are_refused_unless_enabled)
{
    struct fake_gl : ks::picture_stream_source {
        fake_gl() : ks::picture_stream_source(kesa::picture_rgb8(4, 4)) {}
    };
    ks::video_stream_server::set_gl_region_reader(
        [](std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return std::make_shared<fake_gl>(); });
    ks::video_stream_server server(test_settings(), true);
    std::vector<std::tuple<int, int, bool>> moves;
    std::mutex moves_mutex;
    server.set_pointer_control([&](std::int32_t x, std::int32_t y, bool click) {
        std::lock_guard<std::mutex> lock(moves_mutex);
        moves.emplace_back(x, y, click);
    });
    auto move_count = [&] {
        std::lock_guard<std::mutex> lock(moves_mutex);
        return moves.size();
    };
    // The region comes from the window's read: x 100, y 50, 400 x 200.
    ASSERT_TRUE(net::eventually(
        [&] {
            request("unicast <s>win</s>");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return server.read_gl("win", 100, 50, 400, 200);
        },
        5000));

    log_capture log;
    request("<mouse><s>win</s> move 0.5 0.25");
    ASSERT_TRUE(net::eventually([&] { return !log.containing("remote pointer control is off").empty(); }));
    EXPECT_EQ(move_count(), 0u);

    server.set_remote_pointer_enabled(true);
    request("<mouse><s>win</s> move 0.5 0.25");
    request("<mouse><s>win</s> click 1 1 LC");
    request("<mouse><s>win</s> move 2.5 0.25");
    ASSERT_TRUE(net::eventually([&] { return move_count() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard<std::mutex> lock(moves_mutex);
    EXPECT_EQ(moves, (std::vector<std::tuple<int, int, bool>>{{300, 100, false}, {500, 250, true}}));
    EXPECT_FALSE(log.containing("outside the stream's region refused").empty());
    ks::video_stream_server::set_gl_region_reader(nullptr);
}

TEST(video_stream_server, a_refused_send_is_given_up_and_the_streamer_goes_on)
{
    auto settings = test_settings();
    settings.multicast_group = "no.such.group";
    ks::video_stream_server server(settings, true);
    server.set_send_retry_ms(20);
    log_capture log;
    auto source = std::make_shared<recording_source>(64, 48);
    ASSERT_TRUE(read_while_asking(server, "s", source, "multicast <s>s</s><w>64</w><h>48</h>"));
    ASSERT_TRUE(net::eventually([&] { return !log.containing("are refused; the frame is dropped.").empty(); }));

    // Still serving: a unicast viewer gets the next frame.
    net::fd_guard viewer = net::bound_socket(SOCK_DGRAM, "127.0.0.1", datagram_port);
    ASSERT_TRUE(read_while_asking(server, "s", source, "unicast <s>s</s><w>64</w><h>48</h>"));
    EXPECT_FALSE(receive_frame(viewer.get()).empty());
    EXPECT_TRUE(server.stop());
}

TEST(video_stream_server, the_single_instance_starts_disabled)
{
    auto& server = ks::video_stream_server::instance();
    EXPECT_FALSE(server.is_enabled());
    auto source = std::make_shared<recording_source>(8, 8);
    EXPECT_FALSE(server.read("idle", [&] { return source; }));
    ks::video_stream_server::destroy_instance();
}
