// A cluster server as a process of its own (tests/helpers/cluster_node.cpp)
// driven through its standard input and output, for the tests that put the
// cluster link between two processes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/system/path.h"
#include "tests/socket/cluster_fixture.h"
#include "tests/support/test_support.h"
#include "tests/system/child_process.h"

namespace kesa::test::cluster {

/// A cluster_node process with a pipe to its standard input and one from
/// its standard output.
class node_process {
public:
    node_process(const node_info& node, const std::vector<node_info>& cluster)
    {
        folder_ = kesa::test::make_temp_subdir(node.name);
        std::filesystem::create_directories(folder_ + "/config");
        std::vector<std::string> names;
        for (const node_info& n : cluster)
            names.push_back(n.name);
        std::ofstream(folder_ + "/" + kesa::socket::network_communication::hosts_file_path) << hosts_file(names);

        std::vector<std::string> args{kesa::system::join_path(kesa::system::get_module_folder(), "cluster_node", ""),
                                      folder_, node.name, node.address};
        for (const node_info& n : cluster) {
            if (n.name != node.name) {
                args.push_back(n.name);
                args.push_back(n.address);
            }
        }
        int in[2];
        int out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = kesa::test::spawn_child(args, in[0], out[1]);
        ::close(in[0]);
        ::close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~node_process()
    {
        if (to_ >= 0)
            ::close(to_);
        if (from_ >= 0)
            ::close(from_);
        kesa::test::kill_child(pid_);
    }

    bool started() const { return pid_ > 0; }
    /// The process's working folder.
    const std::string& folder() const { return folder_; }

    void command(const std::string& line)
    {
        const std::string text = line + "\n";
        ASSERT_EQ(::write(to_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    /// Waits for the event line "@@ <event>"; false after `timeout_ms`.
    bool wait_for(const std::string& event, int timeout_ms = 8000)
    {
        const std::string wanted = "@@ " + event;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            for (auto newline = buffer_.find('\n'); newline != std::string::npos; newline = buffer_.find('\n')) {
                const std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                if (line == wanted)
                    return true;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p {from_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                return false;
            char chunk[4096];
            const ssize_t n = ::read(from_, chunk, sizeof(chunk));
            if (n <= 0)
                return false;
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    /// Asks the node to quit; its exit code, or -1 when it does not end in time.
    int quit()
    {
        command("quit");
        for (int i = 0; i < 500; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }

private:
    std::string folder_;
    pid_t pid_ = -1;
    int to_ = -1;
    int from_ = -1;
    std::string buffer_;
};


} // namespace kesa::test::cluster
