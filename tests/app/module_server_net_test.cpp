// The module API server: no port until start-up asks it to listen, then
// loopback clients' messages cut at "</fennik>" and answers sent to them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/data.h"
#include "app/module_api.h"
#include "tests/support/test_support.h"

namespace {

int connect_loopback(std::int32_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

template <class Pred>
bool wait_for(Pred pred)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (pred())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return pred();
}

std::string read_until(int fd, const std::string& end)
{
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.find(end) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0)
            continue;
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n <= 0)
            break;
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

TEST(module_server, project_data_takes_no_port_until_start_up_listens)
{
    kesa::data project;
    kesa::module_server& server = project.get_module_api();
    EXPECT_EQ(server.get_port(), 9876);
    EXPECT_FALSE(server.is_listening());
    EXPECT_EQ(server.get_listening_port(), 0);
    EXPECT_TRUE(server.update().empty());
    server.send("nobody hears this"); // no server yet: nothing happens
}

TEST(module_server, loopback_client_messages_are_cut_at_the_delimiter_and_answers_reach_it)
{
    kesa::module_server server(0);
    server.listen("127.0.0.1");
    ASSERT_TRUE(server.is_listening());
    server.listen("127.0.0.1"); // a second call keeps the same server
    const std::int32_t port = server.get_listening_port();
    ASSERT_GT(port, 0);

    const int fd = connect_loopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(wait_for([&] { return server.get_client_count() == 1; }));
    const std::string sent = "{\"command\":\"a\"}</fennik>{\"command\":\"b\"}</fennik>{\"part";
    ASSERT_EQ(::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL), static_cast<ssize_t>(sent.size()));

    std::vector<std::string> got;
    ASSERT_TRUE(wait_for([&] {
        for (auto& m : server.update())
            got.push_back(m);
        return got.size() >= 2;
    }));
    EXPECT_EQ(got, (std::vector<std::string>{"{\"command\":\"a\"}", "{\"command\":\"b\"}"}));
    EXPECT_TRUE(server.update().empty()); // taken once; the unfinished tail waits

    server.send("{\"reply\":1}");
    // The framing layer's keep-alives ("?" and its own delimiter) may come
    // in between; the answer itself arrives whole with the module delimiter.
    std::string answer = read_until(fd, "</fennik>");
    const std::string keep_alive = "?UUID_3989D57F_17A4_46CD_9851_5E8E0DFF87BF";
    for (auto at = answer.find(keep_alive); at != std::string::npos; at = answer.find(keep_alive))
        answer.erase(at, keep_alive.size());
    EXPECT_EQ(answer, "{\"reply\":1}</fennik>");
    ::close(fd);
}

TEST(module_server, a_port_in_use_is_logged_and_leaves_a_server_that_accepts_nobody)
{
    kesa::module_server first(0);
    first.listen("127.0.0.1");
    ASSERT_TRUE(first.is_listening());
    kesa::test::log_capture log;
    kesa::module_server second(static_cast<std::uint16_t>(first.get_listening_port()));
    second.listen("127.0.0.1");
    EXPECT_FALSE(second.is_listening());
    EXPECT_FALSE(log.containing("Module API - cannot listen on port").empty());
    EXPECT_TRUE(second.update().empty());
}

} // namespace
