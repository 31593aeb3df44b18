#include "kesa/socket/socket_client.h"

#include <chrono>
#include <thread>

#include "kesa/log_manager.h"
#include "kesa/log_stream.h"

namespace kesa::socket {

namespace {

throttle_site g_server_creation_site;

} // namespace

socket_client::socket_client() : socket(0) {}

socket_client::~socket_client() = default;

std::string socket_client::get_log_channel() const
{
    return "network.socket.client";
}

bool socket_client::connect(const std::string& host, std::int32_t port, bool verbose)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    reset();

    platform::endpoint remote;
    remote.port = static_cast<std::uint16_t>(port);
    if (host.find('.') != std::string::npos) {
        // A dotted text that is no address would otherwise become the
        // all-ones (broadcast) address.
        if (!platform::parse_ipv4(host, remote.address)) {
            log("Socket_Client_V3::connect() - invalid address : " + host, log_level_error);
            return false;
        }
        peer_address_ = host;
    } else {
        if (platform::resolve_ipv4(host, remote.address) != 0) {
            log("gethostbyname failed : " + socket_error_name(get_last_socket_error()), log_level_error);
            return false;
        }
        peer_address_ = platform::format_ipv4(remote.address);
        if (verbose)
            log("Socket_Client_V3 - remote host-name : " + host + " IP : " + peer_address_, log_level_debug);
    }

    if (!local_address_.empty()) {
        platform::endpoint local;
        if (!platform::parse_ipv4(local_address_, local.address) || platform::bind(handle_, local) < 0) {
            log("Socket_Client_V3::connect() - cannot connect from " + local_address_ + " : " +
                    socket_error_name(get_last_socket_error()),
                log_level_error);
            return false;
        }
    }

    if (platform::connect(handle_, remote) == 0) {
        refusal_reported_ = false;
        connected_ = true;
        if (verbose)
            log("connected to '" + host + "' " + peer_address_ + ":" + std::to_string(port) + "]", log_level_debug);
        return true;
    }

    const std::int32_t e = get_last_socket_error();
    const bool refused = e == error::conn_refused || e == error::host_unreach;
    if (refused && refusal_reported_)
        return false;
    if (refused)
        refusal_reported_ = true;
    log("connecting to " + host + ":[" + std::to_string(port) + "] " + socket_error_name(e), log_level_error);
    // Keeps a caller that retries at once from spinning on a dead host.
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    return false;
}

void socket_client::set_local_address(const std::string& address)
{
    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    local_address_ = address;
}

socket_server::socket_server(std::uint16_t port, std::int32_t backlog, std::int32_t non_blocking,
                             const std::string& local_address)
    : socket(0)
{
    const std::string port_text = std::to_string(port);
    log_info() << "Creating server socket on port : " << port_text;

    std::lock_guard<std::recursive_mutex> lock(socket_mutex_);
    if (handle_ == invalid_socket_handle) {
        log_throttled(g_server_creation_site, 1000, log_level_warning, std::string(),
                      "failed to create server socket on port : " + port_text +
                          " with error : " + socket_error_name(get_last_socket_error()));
        return;
    }
    platform::set_reuse_address(handle_, true);
    if (non_blocking == 1)
        platform::set_non_blocking(handle_, true);

    platform::endpoint local;
    local.port = port;
    if (!local_address.empty() && !platform::parse_ipv4(local_address, local.address)) {
        log_warning() << "failed to bind to port : " << port_text << " on " << local_address
                      << " : not an address";
        platform::close(handle_);
        handle_ = invalid_socket_handle;
        return;
    }
    if (platform::bind(handle_, local) < 0) {
        log_warning() << "failed to bind to port : " << port_text
                      << " with error : " << socket_error_name(get_last_socket_error());
        platform::close(handle_);
        handle_ = invalid_socket_handle;
        return;
    }
    platform::listen(handle_, backlog);
}

std::string socket_server::get_log_channel() const
{
    return "network.socket.server";
}

} // namespace kesa::socket
