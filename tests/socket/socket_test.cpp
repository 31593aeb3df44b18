// The socket base without any traffic: error names, the library start and
// end counting, closing, silencing, and dotted-address resolution.
#include <gtest/gtest.h>

#include "kesa/log_record.h"
#include "kesa/socket/socket.h"
#include "kesa/socket/socket_udp.h"
#include "tests/support/test_support.h"

using kesa::test::log_capture;
namespace ks = kesa::socket;

TEST(socket_error_name, known_and_unknown_codes)
{
    const std::pair<std::int32_t, const char*> table[] = {
        {10004, "KESA_SOCKET_ERROR_INTR"},           {10032, "KESA_SOCKET_ERROR_PIPE"},
        {10035, "KESA_SOCKET_ERROR_WOULDBLOCK"},     {10040, "KESA_SOCKET_ERROR_MSGSIZE"},
        {10054, "KESA_SOCKET_ERROR_CONNRESET"},      {10057, "KESA_SOCKET_ERROR_NOTCONN"},
        {10061, "KESA_SOCKET_ERROR_CONNREFUSED"},    {10065, "KESA_SOCKET_ERROR_HOSTUNREACH"},
        {10093, "KESA_SOCKET_ERROR_NOTINITIALISED"},
    };
    for (const auto& [code, name] : table)
        EXPECT_EQ(ks::socket_error_name(code), name) << code;

    testing::internal::CaptureStdout();
    EXPECT_EQ(ks::socket_error_name(12345), "WSA_UNKNOWN_ERROR : 12345");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Default error : 12345\n");
}

TEST(socket_lifecycle, library_started_by_first_socket_and_ended_by_last)
{
    log_capture log;
    {
        auto a = std::make_unique<ks::socket>(0);
        ks::socket_udp b(0);
        a.reset();
        EXPECT_TRUE(log.containing("WSACleanup").empty());
    }
    const auto started = log.containing("SOCKET::start() - WSAStartup() successful");
    const auto ended = log.containing("SOCKET::end() - WSACleanup() successful");
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(started[0].module, "global.network.socket");
    EXPECT_EQ(started[0].level, kesa::log_level_info);
    EXPECT_LT(started[0].id, ended[0].id);
}

TEST(socket_close, closing_twice_is_quiet_and_failures_of_a_closed_socket_are_logged)
{
    ks::socket s(0);
    EXPECT_NE(s.get_handle(), ks::invalid_socket_handle);
    log_capture log;
    s.close();
    s.close();
    EXPECT_EQ(s.get_handle(), ks::invalid_socket_handle);
    EXPECT_TRUE(log.records().empty());

    // A closed handle is not a socket, as the other platform says it.
    s.set_socket_mode(1);
    const auto r = log.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].message,
              "SOCKET::set_socket_mode() - ioctlsocket() Failed.\nIP : \nError : KESA_SOCKET_ERROR_NOTSOCK");
    EXPECT_EQ(r[0].level, kesa::log_level_error);
    EXPECT_EQ(s.get_socket_mode(), 1);

    // reset opens a fresh handle of the same kind
    s.reset();
    EXPECT_NE(s.get_handle(), ks::invalid_socket_handle);
}

TEST(socket_close, silenced_object_logs_nothing)
{
    ks::socket_udp s(0);
    s.close();
    s.set_log_enabled(false);
    log_capture log;
    s.set_socket_mode(1);
    EXPECT_EQ(s.get_receive_buffer_size(), 0);
    EXPECT_FALSE(s.set_send_buffer_size(1024));
    EXPECT_TRUE(log.records().empty());
    s.set_log_enabled(true);
    s.set_socket_mode(1);
    ASSERT_EQ(log.records().size(), 1u);
    EXPECT_EQ(log.records()[0].module, "global.network.socket.udp");
}

TEST(socket_connection_loss, only_connection_errors_mark_the_socket_lost)
{
    ks::socket s(0);
    for (std::int32_t code : {10035, 10004, 10060, 10061, 0}) {
        s.mark_connection_lost(code);
        EXPECT_FALSE(s.is_connection_lost()) << code;
    }
    for (std::int32_t code : {10032, 10038, 10045, 10049, 10050, 10051, 10052, 10053, 10054, 10057, 10058, 10093}) {
        s.clear_connection_lost();
        s.mark_connection_lost(code);
        EXPECT_TRUE(s.is_connection_lost()) << code;
    }
    // survives close and reset; only the owner lowers it
    s.reset();
    EXPECT_TRUE(s.is_connection_lost());
}

TEST(host_info, dotted_text_is_taken_as_it_is)
{
    struct row {
        const char* host;
        const char* ip;
        const char* broadcast;
        std::int32_t last;
    } rows[] = {
        {"10.1.2.3", "10.1.2.3", "10.1.2.255", 3},
        {"192.168.0.10", "192.168.0.10", "192.168.0.255", 10},
        {"localhost", "127.0.0.1", "127.0.0.255", 1},
    };
    for (const auto& r : rows) {
        ks::host_info h;
        h.resolve(r.host);
        EXPECT_EQ(h.ip_address, r.ip) << r.host;
        EXPECT_EQ(h.broadcast_address, r.broadcast) << r.host;
        EXPECT_EQ(h.last_octet, r.last) << r.host;
    }
}
