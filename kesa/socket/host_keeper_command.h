// The command texts that this server and the Host Keeper (the maker's
// companion application on each server machine) exchange over the cluster
// link's loopback channel, the server's answers to them, and how the Host
// Keeper is found and started.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kesa::socket {

class network_communication;

/// Writer and reader of one command: a type, an optional value of any
/// number of lines and an optional binary payload, between two markers.
class host_keeper_command {
public:
    static constexpr const char* marker = "C7318562-0230-40D6-A61C-B1985D36F382";
    /// Types this server reads and writes.
    static constexpr std::uint32_t get_executable = 1;
    static constexpr std::uint32_t executable = 2;
    static constexpr std::uint32_t quit = 7;

    /// The command text; the value and bin elements only when not empty.
    static std::string write(std::uint32_t type, const std::string& value, const std::string& bin);
    /// Fills the fields whose elements the text holds; true when it starts
    /// with the marker and holds a type. A bin longer than the rest of the
    /// text gives the bytes that are there. A text that breaks the format
    /// is reported at most once per 5 s for each `sender` and fault.
    static bool read(const std::string& text, std::uint32_t& type, std::string& value, std::string& bin,
                     const std::string& sender = std::string());
    /// The same, ignoring a bin element.
    static bool read(const std::string& text, std::uint32_t& type, std::string& value,
                     const std::string& sender = std::string());

    /// "Ostrel Host Keeper": the product name and its main window's title.
    static std::string get_application_name();
    /// The installed executable, from the registry; empty when the Host
    /// Keeper is not installed.
    static std::string get_executable_path();
    /// Starts the installed Host Keeper without waiting for it; false (and
    /// nothing started, nothing logged) when it is not installed.
    static bool start();

    /// The server's part of the exchange, once per frame: reads every
    /// command the link received, answers a request for the executable,
    /// calls `on_quit` for a quit request and logs any other type.
    static void answer_messages(network_communication& link, const std::function<void()>& on_quit);
};

} // namespace kesa::socket
