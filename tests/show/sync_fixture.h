// What the show-time sync tests share: extra loopback addresses in the
// test's own network namespace, engines on an injected local clock, and
// child processes (Python peers, sync peers) read line by line with a
// deadline.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/show/time_engine.h"
#include "kesa/socket/network_adapter_manager.h"
#include "tests/system/child_process.h"

namespace kesa::test::sync {

/// Adds `cidr` to the namespace's loopback interface and refreshes the
/// adapter list; false when `ip` refused.
inline bool add_loopback_address(const std::string& cidr)
{
    const std::string command = "ip addr add " + cidr + " dev lo 2>/dev/null";
    const bool ok = std::system(command.c_str()) == 0;
    socket::network_adapter_manager::instance().refresh();
    return ok;
}

/// The network id of the adapter record with that address (0 when none).
inline std::int32_t network_id_of(const std::string& ip)
{
    for (const auto& a : socket::network_adapter_manager::instance().get_adapters())
        if (a.ip == ip)
            return a.network_id;
    return 0;
}

inline void set_multicast(bool on) { config_singleton::set_toggle(menu_cs_multicast_udp_data, on); }

/// A networked engine on the adapter `ip` whose local clock is the frame
/// counter at 1000 Hz: the test sets the milliseconds. Its sockets are open.
inline std::unique_ptr<show::time_engine> make_engine(const std::string& ip, std::uint32_t now_ms)
{
    auto e = std::make_unique<show::time_engine>(30000, true);
    e->set_frame_counter_rate(1000.0);
    e->set_frame_counter(now_ms);
    e->set_network_id(network_id_of(ip));
    // The first receive opens the sockets for the mode toggle 26 gives.
    e->udp_receive_sync();
    return e;
}

/// A child process whose standard output is read line by line; killed and
/// reaped when it goes.
class child_lines {
public:
    explicit child_lines(const std::vector<std::string>& argv, bool with_stdin = false)
    {
        int out[2];
        int in[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0 || (with_stdin && ::pipe2(in, O_CLOEXEC) != 0))
            return;
        pid_ = spawn_child(argv, in[0], out[1]);
        ::close(out[1]);
        from_ = out[0];
        if (with_stdin) {
            ::close(in[0]);
            to_ = in[1];
        }
    }
    ~child_lines()
    {
        if (to_ >= 0)
            ::close(to_);
        if (from_ >= 0)
            ::close(from_);
        kill_child(pid_);
    }
    child_lines(const child_lines&) = delete;
    child_lines& operator=(const child_lines&) = delete;

    bool started() const { return pid_ > 0; }

    void write_line(const std::string& line)
    {
        const std::string text = line + "\n";
        if (to_ >= 0 && ::write(to_, text.data(), text.size()) < 0)
            return;
    }

    /// The next whole line, or false when none came within `timeout_ms`
    /// (or the child ended).
    bool read_line(std::string& line, int timeout_ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const auto newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || from_ < 0)
                return false;
            pollfd p{from_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            char chunk[4096];
            const ssize_t n = ::read(from_, chunk, sizeof(chunk));
            if (n <= 0)
                return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    /// Reads until a line starting with `prefix`; false after `timeout_ms`.
    bool wait_for(const std::string& prefix, std::string& line, int timeout_ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !read_line(line, static_cast<int>(left.count())))
                return false;
            if (line.compare(0, prefix.size(), prefix) == 0)
                return true;
        }
    }

private:
    pid_t pid_ = -1;
    int from_ = -1;
    int to_ = -1;
    std::string buffer_;
};

} // namespace kesa::test::sync
