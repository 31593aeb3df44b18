// Starting and reading real child processes in the process tests.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include "kesa/system/path.h"

extern char** environ;

namespace kesa::test {

/// The helper program built beside the test programs.
inline std::string process_helper_path()
{
    return system::join_path(system::get_module_folder(), "process_helper", "");
}

/// Starts argv (argv[0] searched in PATH); -1 on failure. `stdin_fd` and
/// `stdout_fd`, when not -1, become the child's standard input and output.
inline pid_t spawn_child(const std::vector<std::string>& argv, int stdin_fd = -1, int stdout_fd = -1)
{
    std::vector<char*> v;
    for (const std::string& a : argv)
        v.push_back(const_cast<char*>(a.c_str()));
    v.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdin_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
    if (stdout_fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, v[0], &actions, nullptr, v.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

/// Waits for a child and returns its exit code (-1 when it did not exit).
inline int wait_child(pid_t pid)
{
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

/// The records a helper wrote: each a list of texts, the first being the
/// working folder it ran in.
inline std::vector<std::vector<std::string>> read_records(const std::string& file)
{
    std::vector<std::vector<std::string>> records;
    std::ifstream in(file, std::ios::binary);
    std::size_t count = 0;
    while (in >> count) {
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < count; ++i) {
            std::size_t size = 0;
            in >> size;
            in.get();
            std::string t(size, '\0');
            in.read(t.data(), static_cast<std::streamsize>(size));
            in.get();
            texts.push_back(t);
        }
        if (!in)
            break;
        records.push_back(texts);
    }
    return records;
}

/// Polls until the file holds `count` records or `timeout` passes.
inline std::vector<std::vector<std::string>> wait_for_records(const std::string& file, std::size_t count,
                                                              std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto records = read_records(file);
    while (records.size() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        records = read_records(file);
    }
    return records;
}

/// Ends a child started by the test and reaps it.
inline void kill_child(pid_t pid)
{
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

/// Waits for a child with a deadline: its exit code, -1 when it did not
/// exit normally, -2 (after SIGKILL) when the deadline passed.
inline int wait_child_for(pid_t pid, std::chrono::seconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (r < 0 || std::chrono::steady_clock::now() > deadline) {
            kill_child(pid);
            return -2;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace kesa::test
