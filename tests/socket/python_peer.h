// Runs tests/socket/framed_peer.py (Python's socket module: an implementation
// of the wire format independent of ours) as a child process with a list of
// steps, and collects the lines it prints. Every wait is bounded.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace kesa::test::net {

/// Bytes as lower-case hexadecimal, the form the Python peer takes and prints.
inline std::string to_hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

inline std::string from_hex(std::string_view hex)
{
    std::string out;
    auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<char>(value(hex[i]) * 16 + value(hex[i + 1])));
    return out;
}

/// Builds the JSON list of steps for the Python peer.
class peer_steps {
public:
    peer_steps& connect(int port) { return add("[\"connect\", " + std::to_string(port) + "]"); }
    peer_steps& listen(int port = 0) { return add("[\"listen\", " + std::to_string(port) + "]"); }
    peer_steps& accept() { return add("[\"accept\"]"); }
    peer_steps& send(std::string_view bytes) { return add("[\"send\", \"" + to_hex(bytes) + "\"]"); }
    /// Each piece in its own send, `gap_ms` apart.
    peer_steps& pieces(const std::vector<std::string>& parts, int gap_ms)
    {
        std::string list;
        for (const auto& p : parts)
            list += (list.empty() ? "\"" : ", \"") + to_hex(p) + "\"";
        return add("[\"pieces\", [" + list + "], " + std::to_string(gap_ms) + "]");
    }
    peer_steps& recv(std::size_t bytes, int ms)
    {
        return add("[\"recv\", " + std::to_string(bytes) + ", " + std::to_string(ms) + "]");
    }
    peer_steps& recv_frames(std::string_view delimiter, int count, int ms)
    {
        return add("[\"recv_frames\", \"" + to_hex(delimiter) + "\", " + std::to_string(count) + ", " +
                   std::to_string(ms) + "]");
    }
    peer_steps& sleep(int ms) { return add("[\"sleep\", " + std::to_string(ms) + "]"); }
    peer_steps& flood(std::size_t total, int ms)
    {
        return add("[\"flood\", " + std::to_string(total) + ", " + std::to_string(ms) + "]");
    }
    peer_steps& burst(int count, int size, std::string_view delimiter)
    {
        return add("[\"burst\", " + std::to_string(count) + ", " + std::to_string(size) + ", \"" +
                   to_hex(delimiter) + "\"]");
    }
    peer_steps& half_close() { return add("[\"half_close\"]"); }
    peer_steps& wait_closed(int ms) { return add("[\"wait_closed\", " + std::to_string(ms) + "]"); }
    peer_steps& multi_flood(int connections, std::size_t total, int ms)
    {
        return add("[\"multi_flood\", " + std::to_string(connections) + ", " + std::to_string(total) + ", " +
                   std::to_string(ms) + "]");
    }
    peer_steps& close() { return add("[\"close\"]"); }
    peer_steps& reset() { return add("[\"reset\"]"); }

    /// Appends the steps of `other`.
    peer_steps& then(const peer_steps& other) { return other.body_.empty() ? *this : add(other.body_); }

    std::string json() const { return "[" + body_ + "]"; }

private:
    peer_steps& add(const std::string& step)
    {
        body_ += (body_.empty() ? "" : ", ") + step;
        return *this;
    }
    std::string body_;
};

/// One run of the Python peer.
class python_peer {
public:
    /// `steps_json` is the JSON list of steps (see framed_peer.py).
    explicit python_peer(const peer_steps& steps) : python_peer(steps.json()) {}
    explicit python_peer(const std::string& steps_json)
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string script = std::string(KESA_SOURCE_DIR) + "/tests/socket/framed_peer.py";
        std::vector<std::string> args = {"python3", script, steps_json};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        reader_ = std::thread([this, fd = fds[0]] { read_lines(fd); });
    }

    ~python_peer()
    {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        if (reader_.joinable())
            reader_.join();
    }

    python_peer(const python_peer&) = delete;
    python_peer& operator=(const python_peer&) = delete;

    /// The first printed line starting with `prefix` (without the prefix), or
    /// "<timeout>" after `timeout_ms`.
    std::string wait_line(const std::string& prefix, int timeout_ms = 20000)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        std::string found = "<timeout>";
        cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
            for (std::size_t i = next_; i < lines_.size(); ++i) {
                if (lines_[i].rfind(prefix, 0) == 0) {
                    found = lines_[i].substr(prefix.size());
                    next_ = i + 1;
                    return true;
                }
            }
            return closed_;
        });
        return found;
    }

    /// The bytes of the next "recv" line.
    std::string received(int timeout_ms = 20000) { return from_hex(wait_line("recv ", timeout_ms)); }

    /// Waits for the process to end; its exit status, or -1.
    int finish(int timeout_ms = 10000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (pid_ > 0 && !exited_) {
            int status = 0;
            const pid_t r = ::waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                exited_ = true;
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }

private:
    void read_lines(int fd)
    {
        std::string pending;
        char buffer[65536];
        for (;;) {
            const ssize_t r = ::read(fd, buffer, sizeof(buffer));
            if (r <= 0)
                break;
            pending.append(buffer, static_cast<std::size_t>(r));
            std::size_t nl;
            while ((nl = pending.find('\n')) != std::string::npos) {
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(pending.substr(0, nl));
                pending.erase(0, nl + 1);
                cv_.notify_all();
            }
        }
        ::close(fd);
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        cv_.notify_all();
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
    bool closed_ = false;
};

} // namespace kesa::test::net
