// The network half of the show clock: sockets, sync lines, the master
// election and the slave's correction onto the master's time code.
#include <arpa/inet.h>

#include <cmath>
#include <limits>
#include <utility>

#include "kesa/config_singleton.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/show/sync_line.h"
#include "kesa/show/time_engine.h"
#include "kesa/socket/network_adapter_manager.h"
#include "kesa/socket/socket_udp.h"
#include "kesa/timing/clock.h"

namespace kesa::show {

/// A parsed line as `udp_receive_sync` hands it on.
struct time_engine::received_line {
    sync_line::fields fields;
};

namespace {
using lock_type = std::lock_guard<std::recursive_mutex>;

constexpr const char* assertion_source = "kesa/show/time_engine_impl";
constexpr std::int64_t report_period_ms = 5000;

bool multicast_toggle() { return config_singleton::get_toggle(menu_cs_multicast_udp_data); }

/// The adapter that carries the sync, with the throttled warning when none.
bool find_sync_adapter(std::int32_t network_id, socket::network_adapter& out)
{
    auto& adapters = socket::network_adapter_manager::instance();
    const bool found = network_id != 0 ? adapters.find_by_network_id(network_id, out) : adapters.get_default_adapter(out);
    if (!found)
        KESA_LOG_THROTTLED(report_period_ms, log_level_warning, "",
                           "time_engine : failed to find an adapter for network id : "
                               << network_id << ". No sync can be sent or received");
    return found;
}

std::int32_t saturate_32(double v)
{
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    if (!(v > lo))
        return std::numeric_limits<std::int32_t>::min();
    if (v >= hi)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::int64_t saturating_sub(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r))
        return b < 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
    return r;
}

/// Milli-hertz as a divisor: rates of 1 or less count as 1.
double divisor_rate(std::int32_t framerate) { return framerate <= 1 ? 1.0 : static_cast<double>(framerate); }

/// Orders servers by identity, then by address when two share a last number.
std::pair<std::int64_t, std::uint32_t> server_key(std::int32_t id, const std::string& address)
{
    in_addr a{};
    const std::uint32_t host = inet_pton(AF_INET, address.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0xffffffffu;
    return {id, host};
}

/// Reports a refused line at most once per period for each kind: a peer
/// sending garbage must not flood the log.
void report_refused(throttle_site& site, const char* condition, unsigned line, const char* message)
{
    if (throttle_pass(site, report_period_ms, detail::throttle_clock_ms()))
        report_assertion(false, condition, assertion_source, line, message);
}

throttle_site g_invalid_site;
throttle_site g_gr_site;
throttle_site g_grt_site;
} // namespace

time_engine::time_engine(std::int64_t frame_rate_mhz, bool network_sync)
    : framerate_(static_cast<std::int32_t>(frame_rate_mhz > 0 ? frame_rate_mhz : timing::get_default_frame_rate())),
      network_enabled_(network_sync)
{
    if (!network_enabled_)
        return;
    // The sockets open at the first send or receive (the toggle differs
    // from the -1 they start with): an engine that is never pumped joins
    // no group and binds no port.
    const bool multicast = multicast_toggle();
    socket::network_adapter adapter;
    if (find_sync_adapter(network_id_, adapter)) {
        address_ = multicast ? sync_multicast_group : adapter.broadcast;
        ip_id_ = adapter.host_number;
        adapter_address_ = adapter.ip;
    }
    log_info() << "show::time_engine" << " networked sync. Using network " << address_
               << (multicast ? " (multicast)" : " (broadcast)") << " ip_id : " << ip_id_;
}

void time_engine::set_enabled(bool enabled)
{
    lock_type lock(mutex_);
    if (enabled == network_enabled_)
        return;
    network_enabled_ = enabled;
    is_master_ = false;
    master_id_ = -1;
    master_heard_ms_ = 0;
    master_address_.clear();
}

void time_engine::set_network_id(std::int32_t network_id)
{
    bool multicast = false;
    {
        lock_type lock(mutex_);
        if (network_id == network_id_)
            return;
        network_id_ = network_id;
        // Sockets not opened yet open at the first send or receive.
        if (multicast_mode_ < 0)
            return;
        multicast = multicast_mode_ > 0;
    }
    open_socket(multicast);
}

void time_engine::set_port(std::int32_t port)
{
    lock_type lock(mutex_);
    if (port == port_)
        return;
    port_ = port;
    if (multicast_mode_ >= 0)
        open_socket(multicast_mode_ > 0);
}

void time_engine::open_socket(bool multicast)
{
    std::int32_t network_id = 0;
    std::uint16_t port = 0;
    auto send = std::make_shared<socket::socket_udp>(0);
    auto receive = std::make_shared<socket::socket_udp>(1);
    receive->set_socket_shared(true);
    {
        lock_type lock(mutex_);
        if (!network_enabled_)
            return;
        // Threads that still use the old sockets keep them alive until done.
        send_socket_ = send;
        receive_socket_ = receive;
        network_id = network_id_;
        port = static_cast<std::uint16_t>(port_);
    }
    socket::network_adapter adapter;
    if (!find_sync_adapter(network_id, adapter))
        return;
    if (multicast) {
        lock_type lock(mutex_);
        address_ = sync_multicast_group;
        send->set_multicast_interface(adapter.ip);
        // Bound first: binding opens a fresh handle, which would lose the options.
        receive->bind(port, "");
        receive->set_multicast_interface(adapter.ip);
        receive->join_multicast_group(sync_multicast_group, adapter.ip);
        ip_id_ = adapter.host_number;
        adapter_address_ = adapter.ip;
        return;
    }
    // The socket layer logs a failed leave; it changes nothing here.
    receive->leave_multicast_group(sync_multicast_group, adapter.ip);
    lock_type lock(mutex_);
    address_ = adapter.broadcast;
    ip_id_ = adapter.host_number;
    adapter_address_ = adapter.ip;
}

void time_engine::check_multicast_mode()
{
    const std::int32_t wanted = multicast_toggle() ? 1 : 0;
    {
        lock_type lock(mutex_);
        if (wanted == multicast_mode_)
            return;
    }
    open_socket(wanted == 1);
    lock_type lock(mutex_);
    multicast_mode_ = wanted;
}

void time_engine::send_sync()
{
    if (!network_sync())
        return;
    check_multicast_mode();
    std::string text;
    std::string destination;
    std::shared_ptr<socket::socket_udp> socket;
    std::uint16_t port = 0;
    {
        lock_type lock(mutex_);
        const std::int64_t local = local_time_ms();
        if (local <= 0)
            return;
        sync_line::fields f;
        f.id = ip_id_;
        f.send_time_ms = local;
        f.time_code_usec = current_time().usec;
        f.speed = speed_;
        f.anchor_counter = anchor_frame_counter_;
        f.anchor_time_usec = anchor_time_.usec;
        // Positions are handed over once: each line carries what the
        // free-run step stored since the last one.
        f.free_run.assign(free_run_positions_.begin(), free_run_positions_.end());
        free_run_positions_.clear();
        if (send_system_time_) {
            system_time_ = timing::date_time();
            f.has_system_time = true;
            f.system_time = {system_time_.year,   system_time_.month,  system_time_.day,         system_time_.hour,
                             system_time_.minute, system_time_.second, system_time_.milliseconds};
        }
        text = sync_line::write(f);
        destination = address_;
        socket = send_socket_;
        port = static_cast<std::uint16_t>(port_);
    }
    if (socket && !destination.empty())
        socket->send(text, port, destination);
}

void time_engine::udp_receive_sync()
{
    if (network_sync())
        check_multicast_mode();
    std::shared_ptr<socket::socket_udp> socket;
    std::uint16_t port = 0;
    {
        lock_type lock(mutex_);
        socket = receive_socket_;
        port = static_cast<std::uint16_t>(port_);
    }
    if (!socket)
        return;
    const std::int64_t local = local_time_ms();
    std::string datagram;
    if (socket->receive(datagram, port, "", 0, "") <= 0)
        return;
    const std::string sender = socket->get_sender_address();

    lock_type lock(mutex_);
    if (!network_enabled_ || local <= 0)
        return;
    received_line line;
    switch (sync_line::read(datagram, line.fields)) {
    case sync_line::read_status::not_sync:
        report_refused(g_invalid_site, "message.substr( 0, 2 ) == \"ID\"", __LINE__,
                       "time_engine::udp_receive_sync : invalid sync message");
        return;
    case sync_line::read_status::unreadable:
        KESA_LOG_THROTTLED(report_period_ms, log_level_warning, "",
                           "time_engine::udp_receive_sync : sync line from " << sender
                                                                             << " dropped: ID, ST or TC unreadable");
        return;
    case sync_line::read_status::not_finite:
        KESA_LOG_THROTTLED(report_period_ms, log_level_warning, "",
                           "time_engine::udp_receive_sync : sync line from " << sender
                                                                             << " dropped: TC or SP not finite");
        return;
    case sync_line::read_status::ok:
        break;
    }
    apply_line(line, local, sender);
}

bool time_engine::is_own_sender(const std::string& sender) const
{
    if (sender == adapter_address_)
        return true;
    // A broadcast may leave through another address of this machine.
    for (const auto& adapter : socket::network_adapter_manager::instance().get_adapters())
        if (adapter.ip == sender)
            return true;
    return false;
}

void time_engine::apply_line(const received_line& line, std::int64_t local_ms, const std::string& sender)
{
    const sync_line::fields& f = line.fields;
    const bool own = f.id == ip_id_ && is_own_sender(sender);
    const std::string& address = own ? adapter_address_ : sender;

    // Election: the lowest identity heard wins at once; a higher one only
    // after the master has been silent for longer than the take-over time.
    const auto key = server_key(f.id, address);
    if (f.id != master_id_ || address != master_address_) {
        const bool master_alive = master_id_ >= 0 && local_ms - master_heard_ms_ <= master_timeout_ms;
        if (master_alive && server_key(master_id_, master_address_) <= key)
            return;
        master_id_ = f.id;
        master_address_ = address;
        log_info() << "New sync master : " << f.id;
    }
    const bool was_master = is_master_;

    track_process_time(saturating_sub(local_ms, f.send_time_ms));

    if (f.has_anchor_counter)
        anchor_frame_counter_ = f.anchor_counter;
    else
        report_refused(g_gr_site, "token == \"GR\"", __LINE__, nullptr);
    if (!f.has_anchor_time)
        report_refused(g_grt_site, "token == \"GRT\"", __LINE__, nullptr);
    else if (f.anchor_time_usec > 0.0)
        anchor_time_.usec = f.anchor_time_usec;

    if (f.has_free_run && !was_master) {
        free_run_positions_.clear();
        for (const auto& [clip, position] : f.free_run)
            if (clip >= 0)
                free_run_positions_[clip] = position;
    }
    if (f.has_system_time && !was_master) {
        const auto& s = f.system_time;
        system_time_.year = s[0];
        system_time_.month = s[1];
        system_time_.day = s[2];
        system_time_.hour = s[3];
        system_time_.minute = s[4];
        system_time_.second = s[5];
        system_time_.milliseconds = s[6];
    }
    master_heard_ms_ = local_ms;

    if (own) {
        is_master_ = true;
        return;
    }
    is_master_ = false;
    if (f.has_speed)
        speed_ = f.speed;
    correct_clock(f.time_code_usec, local_ms);
}

void time_engine::track_process_time(std::int64_t received_delta_ms)
{
    process_history_.add(saturate_32(static_cast<double>(saturating_sub(received_delta_ms, process_reference_ms_))));
    const double mean = std::fabs(process_history_.get_mean_value());
    const double threshold =
        (1000000.0 / divisor_rate(framerate_)) * static_cast<double>(network_sync_max_system_time_frame_offset_);
    if (mean > process_history_.get_standard_deviation() && mean >= threshold) {
        process_reference_ms_ = received_delta_ms;
        process_history_.clear();
    }
}

void time_engine::correct_clock(double time_code_usec, std::int64_t local_ms)
{
    const timing::time now = current_time(local_ms);
    const std::int32_t offset = saturate_32(std::trunc(time_code_usec / 1000.0) - static_cast<double>(now.to_milliseconds()));
    sync_history_.add(offset);
    const double jump_ms = network_sync_max_frame_offset_ * 1000000.0 / divisor_rate(framerate_);
    bool jump = std::fabs(static_cast<double>(offset)) >= jump_ms;
    if (!jump) {
        // Compared in milliseconds as it stands: this threshold is not
        // converted from frames.
        const double mean = std::fabs(sync_history_.get_mean_value());
        jump = mean > sync_history_.get_standard_deviation() && mean >= network_sync_max_avg_frame_offset_;
    }
    if (!jump)
        return;
    reference_time_.usec = time_code_usec;
    reference_local_ms_ = local_ms;
    sync_history_.clear();
}

bool time_engine::is_master() const
{
    lock_type lock(mutex_);
    return is_master_;
}

std::int32_t time_engine::master_id() const
{
    lock_type lock(mutex_);
    return master_id_;
}

std::int64_t time_engine::master_heard_ms() const
{
    lock_type lock(mutex_);
    return master_heard_ms_;
}

std::int32_t time_engine::ip_id() const
{
    lock_type lock(mutex_);
    return ip_id_;
}

std::string time_engine::address() const
{
    lock_type lock(mutex_);
    return address_;
}

std::int32_t time_engine::port() const
{
    lock_type lock(mutex_);
    return port_;
}

std::int32_t time_engine::multicast_mode() const
{
    lock_type lock(mutex_);
    return multicast_mode_;
}

void time_engine::set_free_run_position(std::int32_t clip_id, std::int64_t position)
{
    lock_type lock(mutex_);
    free_run_positions_[clip_id] = position;
}

std::map<std::int32_t, std::int64_t> time_engine::free_run_positions() const
{
    lock_type lock(mutex_);
    return free_run_positions_;
}

void time_engine::set_send_system_time(bool on)
{
    lock_type lock(mutex_);
    send_system_time_ = on;
}

timing::date_time time_engine::system_time() const
{
    lock_type lock(mutex_);
    return system_time_;
}

} // namespace kesa::show
