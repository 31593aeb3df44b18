// The HTTP client against a small Python HTTP server on 127.0.0.1 that the
// test starts and stops.
#include <csignal>
#include <cstdlib>
#include <string>

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kesa/log_record.h"
#include "kesa/socket/http_client.h"
#include "tests/socket/loopback_peer.h"
#include "tests/support/test_support.h"

extern char** environ;

using kesa::test::log_capture;
namespace ks = kesa::socket;
namespace net = kesa::test::net;

namespace {

/// The test server process: its port, and its end when the test ends.
class python_http_server {
public:
    python_http_server()
    {
        int to_child[2];
        int from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        const std::string script = kesa::test::data_path("socket/http_test_server.py");
        char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()), nullptr};
        if (::posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(to_child[0]);
        ::close(from_child[1]);
        stdin_ = to_child[1];
        net::fd_guard out(from_child[0]);

        std::string line;
        char c;
        while (pid_ > 0 && line.find('\n') == std::string::npos && net::wait_readable(out.get(), 10000) &&
               ::read(out.get(), &c, 1) == 1)
            line.push_back(c);
        port_ = std::atoi(line.c_str());
    }

    ~python_http_server()
    {
        if (stdin_ >= 0)
            ::close(stdin_); // the server ends when its input closes
        if (pid_ <= 0)
            return;
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_)
                return;
            ::usleep(10000);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }

    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int port_ = 0;
};

class http_client_test : public testing::Test {
protected:
    static void SetUpTestSuite() { ks::init_http(); }
    static void TearDownTestSuite() { ks::cleanup_http(); }

    python_http_server server;
};

} // namespace

TEST_F(http_client_test, get_follows_redirects_and_returns_errors_with_their_body)
{
    ASSERT_GT(server.port(), 0);
    log_capture log;
    struct row {
        const char* path;
        int code;
        const char* body;
        bool ok;
    } rows[] = {
        {"/hello", 200, "hello body", true},
        {"/redirect", 200, "hello body", true},
        {"/missing", 404, "not here", false},
        {"/headers", 200, "Ostrel Software|en-us,en;q=0.5", true},
    };
    for (const auto& r : rows) {
        const auto response = ks::http_client::get(server.url(r.path));
        EXPECT_EQ(response.code, r.code) << r.path;
        EXPECT_EQ(response.text(), r.body) << r.path;
        EXPECT_EQ(response.is_ok(), r.ok) << r.path;
    }
    EXPECT_TRUE(log.records().empty());
}

TEST_F(http_client_test, put_sends_the_body_as_utf8_xml)
{
    ASSERT_GT(server.port(), 0);
    const std::string body = "<cue name=\"Szene ä → ★\"/>";
    const auto response = ks::http_client::put(server.url("/echo"), body, ks::http_client::content_type::xml);
    EXPECT_EQ(response.code, 200);
    EXPECT_EQ(response.text(), "PUT|application/xml; charset=UTF-8|" + std::to_string(body.size()) + "|" + body);

    const auto empty = ks::http_client::put(server.url("/echo"), "", ks::http_client::content_type::xml);
    EXPECT_EQ(empty.text(), "PUT|application/xml; charset=UTF-8|0|");
}

TEST_F(http_client_test, no_answer_and_no_server)
{
    ASSERT_GT(server.port(), 0);
    log_capture log;
    const auto silent = ks::http_client::get(server.url("/silent"));
    EXPECT_EQ(silent.code, 0);
    EXPECT_FALSE(silent.is_ok());
    EXPECT_TRUE(log.records().empty());

    net::fd_guard closed_port = net::bound_socket(SOCK_STREAM);
    const std::string port = std::to_string(net::local_port(closed_port.get()));
    const auto refused = ks::http_client::get("http://user:secret@127.0.0.1:" + port + "/x");
    EXPECT_EQ(refused.code, 0);
    const auto r = log.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].module, "global.curl");
    EXPECT_EQ(r[0].level, kesa::log_level_warning);
    EXPECT_EQ(
        r[0].message.rfind("http_client::request_get http://user:***@127.0.0.1:" + port + "/x failed with error : ", 0),
        0u);
}

TEST_F(http_client_test, other_protocols_are_refused)
{
    const std::string secret = kesa::test::temp_dir() + "/local.txt";
    FILE* f = std::fopen(secret.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("local file", f);
    std::fclose(f);

    log_capture log;
    const auto read = ks::http_client::get("file://" + secret);
    EXPECT_EQ(read.text(), "");
    EXPECT_EQ(read.code, 0);
    const auto written = ks::http_client::put("file://" + secret, "overwritten", ks::http_client::content_type::xml);
    EXPECT_EQ(written.code, 0);
    EXPECT_EQ(log.containing("failed with error : ").size(), 2u);

    f = std::fopen(secret.c_str(), "r");
    char text[32] = {};
    std::fgets(text, sizeof(text), f);
    std::fclose(f);
    EXPECT_STREQ(text, "local file");
}
