// The module API: a TCP server (port 9876) for JSON messages, and its
// connector to the toolkit and the custom panels. The application model
// issue fills in the protocol; the project data holds the server.
#pragma once

#include <cstdint>

namespace kesa {

namespace custom_ui {
class custom_ui_manager;
}

/// Constructed and destroyed with the project data; not listening until the
/// application model issue starts it.
class module_server {
public:
    static constexpr std::uint16_t default_port = 9876;

    std::uint16_t get_port() const { return port_; }
    /// The custom panels the toolkit connector reaches, or null before
    /// `module_api::connect_kglui`.
    custom_ui::custom_ui_manager* get_kglui_panels() const { return panels_; }
    void set_kglui_panels(custom_ui::custom_ui_manager* panels) { panels_ = panels; }

private:
    std::uint16_t port_ = default_port;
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
