// Commands on standard input, one per line, read without blocking the
// helper programs' own work for longer than they ask.
#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

namespace kesa::test {

/// A line from standard input when one came within `timeout_ms`.
inline bool read_command(std::string& buffer, std::string& line, int timeout_ms)
{
    const auto newline = buffer.find('\n');
    if (newline == std::string::npos) {
        pollfd p {0, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = ::read(0, chunk, sizeof(chunk));
        if (n <= 0) {
            line = "quit";
            return true;
        }
        buffer.append(chunk, static_cast<std::size_t>(n));
        return false;
    }
    line = buffer.substr(0, newline);
    buffer.erase(0, newline + 1);
    return true;
}

} // namespace kesa::test
