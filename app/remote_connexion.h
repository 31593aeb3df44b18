// The endpoint of the remote calibration protocol: the cluster link and the
// project it serves, the command handler its requests reach, its own TCP
// server (port 8765, not started) and the requests waiting for an answer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kesa {

class data;

namespace kglui {
class event;
}
namespace socket {
class network_communication;
class tcp_server;
} // namespace socket

/// Held by the application model; main thread only.
class remote_connexion {
public:
    static constexpr std::int32_t tcp_port = 8765;
    /// A pending entry is dropped this long after its time.
    static constexpr double pending_timeout_ms = 5000.0;

    remote_connexion();
    /// Releases the pending entries, then the TCP server, then the callback.
    ~remote_connexion();
    remote_connexion(const remote_connexion&) = delete;
    remote_connexion& operator=(const remote_connexion&) = delete;

    void set_network(socket::network_communication* network) { network_ = network; }
    socket::network_communication* get_network() const { return network_; }
    void set_data(data* d) { data_ = d; }
    data* get_data() const { return data_; }
    void set_event_callback(std::function<void(const kglui::event&)> callback) { callback_ = std::move(callback); }
    const std::function<void(const kglui::event&)>& get_event_callback() const { return callback_; }

    /// Opens and starts the TCP server on `tcp_port` (bound to
    /// `local_address`, all interfaces when empty). Nothing in this build
    /// calls it: the endpoint holds no open port until then.
    void start_tcp_server(const std::string& local_address = std::string());
    bool is_tcp_server_started() const { return tcp_server_ != nullptr; }
    /// Clients connected to the TCP server; 0 while it is not started.
    std::int32_t get_client_count() const;

    /// Decides whether a cue event with this control-event id reaches the handler.
    using cue_event_validator = std::function<bool(std::int32_t control_event)>;
    /// The control event of the remote calibration requests.
    static constexpr std::int32_t calibration_control_event = 71000;
    /// Adds the validator that lets `calibration_control_event` through; a
    /// second call adds nothing.
    void register_cue_filter();
    /// True when a registered validator accepts the event.
    bool accepts_cue_event(std::int32_t control_event) const;
    const std::vector<cue_event_validator>& cue_filters() const { return cue_filters_; }

    /// Notes a request `id` made at `time_ms`.
    void add_pending(std::int32_t id, double time_ms) { pending_[id] = time_ms; }
    const std::map<std::int32_t, double>& pending() const { return pending_; }
    /// Per-frame step: drops the entries older than `pending_timeout_ms` at `now_ms`.
    void update(double now_ms);

private:
    socket::network_communication* network_ = nullptr;
    data* data_ = nullptr;
    std::function<void(const kglui::event&)> callback_;
    std::unique_ptr<socket::tcp_server> tcp_server_;
    std::map<std::int32_t, double> pending_;
    std::vector<cue_event_validator> cue_filters_;
    bool cue_filter_registered_ = false;
};

} // namespace kesa
