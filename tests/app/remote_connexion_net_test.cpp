// The remote calibration endpoint: nothing open until its server is
// started, then a loopback client is counted; pending entries expire.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/remote_connexion.h"

namespace {

bool can_connect(std::int32_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) == 0;
    ::close(fd);
    return ok;
}

TEST(remote_connexion, opens_no_port_until_started_then_counts_a_loopback_client)
{
    kesa::remote_connexion endpoint;
    EXPECT_FALSE(endpoint.is_tcp_server_started());
    EXPECT_EQ(endpoint.get_client_count(), 0);
    EXPECT_FALSE(endpoint.get_event_callback());
    if (can_connect(kesa::remote_connexion::tcp_port))
        GTEST_SKIP() << "port 8765 is taken on this machine";

    endpoint.start_tcp_server("127.0.0.1");
    ASSERT_TRUE(endpoint.is_tcp_server_started());
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kesa::remote_connexion::tcp_port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (endpoint.get_client_count() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(endpoint.get_client_count(), 1);
    ::close(fd);
}

TEST(remote_connexion, pending_entries_expire_after_five_seconds)
{
    kesa::remote_connexion endpoint;
    endpoint.add_pending(1, 1000.0);
    endpoint.add_pending(2, 3000.0);
    endpoint.update(5999.0);
    EXPECT_EQ(endpoint.pending().size(), 2u);
    endpoint.update(6000.0);
    ASSERT_EQ(endpoint.pending().size(), 1u);
    EXPECT_EQ(endpoint.pending().begin()->first, 2);
    endpoint.update(9000.0);
    EXPECT_TRUE(endpoint.pending().empty());
}

} // namespace
