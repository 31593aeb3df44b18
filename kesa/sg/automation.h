// The stage-automation input of the scene: its settings (network, protocol,
// extrapolation, filter), the UDP socket it receives on, the filter state of
// every received value and the timer thread that hands datagrams to the
// protocol parser of the current mode; and the process-wide table of the
// automation protocol plug-ins (".vap" libraries). One recursive mutex guards
// everything: the settings reader holds it while it calls the network
// operations, which hold it themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "kesa/sg/automation_channel.h"

namespace kesa::socket {
class socket_udp;
}

namespace kesa::sg {

/// The filter states of the automation input by value id.
using automation_axis_values = std::map<std::int32_t, automation_channel>;

class automation {
public:
    /// The mode in which the socket belongs to the tracking protocol and
    /// the network operations only store their values.
    static constexpr std::int32_t tln_mode = 15;

    automation();
    /// Stops the timer thread first.
    ~automation();
    automation(const automation&) = delete;
    automation& operator=(const automation&) = delete;

    std::recursive_mutex& mutex() { return mutex_; }

    /// Unloads the plug-ins, then loads every ".vap" library below `folder`
    /// (any depth) that exports "get_name" and "process_packet" and names a
    /// protocol; a later library of the same name replaces the earlier one.
    static void load_plugins(const std::string& folder);
    /// Frees every plug-in library; no entry point is called afterwards.
    static void unload_plugins();
    /// The protocol names of the loaded plug-ins, in byte order.
    static std::vector<std::string> plugin_names();
    /// Hands a packet to the plug-in of that protocol; false when none is
    /// loaded under the name or it refused the packet. The call runs under
    /// the plug-in table's mutex, so no library is unloaded while one of its
    /// entry points runs.
    static bool process_packet(const std::string& protocol, const unsigned char* data, std::uint64_t length,
                               unsigned char* out, std::uint64_t* out_length);
    /// (mode, label) of every protocol the editor offers: one (13, name) per
    /// loaded plug-in, then the built-in protocols in the editor's order.
    static std::vector<std::pair<std::int32_t, std::string>> get_protocol_names();

    /// `<automation>`: written and read under the mutex; the reader applies
    /// the network settings once its opening tag was read.
    std::ostream& save(std::ostream& os);
    std::istream& load(std::istream& is);

    /// The network operations: each stores its value and, outside the
    /// tracking mode, sets the socket up again (leave, bind, join).
    void set_port(std::int32_t port);
    void set_multicast_enabled(bool enabled);
    void set_multicast_address(const std::string& address);
    /// Selects the adapter with that interface index (0: none, all
    /// interfaces), logs it and binds again through `set_port`.
    void set_network_id(std::uint32_t network_id);
    std::string get_selected_interface_address();

    bool is_active()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return active_;
    }
    void set_active(bool active)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        active_ = active;
    }
    /// Replaces the filter states.
    void set_axis_values(automation_axis_values values)
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        axis_values_ = std::move(values);
    }
    /// A copy taken under the mutex.
    automation_axis_values copy_axis_values()
    {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        return axis_values_;
    }
    /// Runs the filter of value `id` on a received sample with the filter
    /// settings; the protocol parsers call it under the mutex.
    void filter_value(std::int32_t id, double sample);

    /// What the timer thread does with a datagram: the protocol parser of
    /// the current mode, called under the mutex. Without one, datagrams are
    /// received and dropped.
    using packet_parser = std::function<void(automation&, const std::string& datagram)>;
    void set_packet_parser(packet_parser parser);
    /// Starts the timer thread (once); it polls the socket every `period_ms`.
    void start(std::int32_t period_ms = 2);
    /// Stops and joins the timer thread; nothing when it is not running.
    void stop();

    // Settings, under the mutex.
    std::int32_t port_ = 55510;
    bool multicast_enabled_ = false;
    std::string multicast_addr_ = "239.195.0.1";
    std::uint32_t network_id_ = 0;
    std::int32_t mode_ = 0;
    std::string protocol_name_;
    std::int32_t extrapolation_ = 0;
    std::int32_t latency_ = 0;
    bool active_ = true;
    double pos_filter_ = 0.0;
    double pos_treshold_ = 0.0;
    double update_rate_ = 10.0;
    double update_rate_treshold_ = 0.0;
    bool adaptive_filtering_ = false;
    double speed_threshold_ = 0.3;
    double sigma_ = 1.05;
    /// The parsers log (and the filter logs) from 0.5 on; not saved.
    double debug_ = 0.0;

private:
    void run(std::int32_t period_ms);
    void leave_group();
    void bind_port();
    void join_group();

    std::recursive_mutex mutex_;
    std::string selected_interface_address_;
    std::unique_ptr<socket::socket_udp> socket_;
    automation_axis_values axis_values_;
    packet_parser parser_;
    std::thread timer_;
    std::atomic<bool> stop_{false};
};

} // namespace kesa::sg
