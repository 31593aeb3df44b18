// The module API: a TCP server (port 9876) for JSON messages that end with
// "</fennik>", and its connector to the toolkit and the custom panels. The
// application model issue fills in the protocol; the project data holds the
// server.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>

namespace kesa {

namespace custom_ui {
class custom_ui_manager;
}
namespace socket {
class tcp_server;
}

/// Constructed and destroyed with the project data. It listens only once
/// `listen` is called (start-up does), so project data built for loads,
/// undo or tests takes no port and starts no thread.
class module_server {
public:
    static constexpr std::uint16_t default_port = 9876;
    static constexpr const char* delimiter = "</fennik>";

    explicit module_server(std::uint16_t port = default_port);
    /// Stops the server's thread and closes every client.
    ~module_server();
    module_server(const module_server&) = delete;
    module_server& operator=(const module_server&) = delete;

    /// Starts accepting clients (on every interface, or on the dotted
    /// `local_address` only); a second call does nothing. A port that
    /// cannot be bound is logged and leaves a server that accepts nobody.
    void listen(const std::string& local_address = std::string());
    bool is_listening() const;
    /// The bound port (useful with port 0); 0 when not listening.
    std::int32_t get_listening_port() const;
    std::int32_t get_client_count() const;

    /// Once per frame: takes every message received since the last call,
    /// oldest first, each without its delimiter.
    std::list<std::string> update();
    /// Queues the text and the delimiter to every connected client.
    void send(const std::string& text);

    std::uint16_t get_port() const { return port_; }
    /// The custom panels the toolkit connector reaches, or null before
    /// `module_api::connect_kglui`.
    custom_ui::custom_ui_manager* get_kglui_panels() const { return panels_; }
    void set_kglui_panels(custom_ui::custom_ui_manager* panels) { panels_ = panels; }

private:
    std::uint16_t port_;
    std::unique_ptr<socket::tcp_server> server_;
    custom_ui::custom_ui_manager* panels_ = nullptr;
};

namespace module_api {
/// Builds the toolkit connector on the server and the project's custom panels.
inline void connect_kglui(module_server& server, custom_ui::custom_ui_manager& panels)
{
    server.set_kglui_panels(&panels);
}
} // namespace module_api

} // namespace kesa
