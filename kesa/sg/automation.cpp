#include "kesa/sg/automation.h"

#include <chrono>
#include <istream>
#include <ostream>

#include "kesa/log_stream.h"
#include "kesa/socket/network_adapter_manager.h"
#include "kesa/socket/socket_udp.h"
#include "kesa/sg/xml_inline_values.h"
#include "kesa/xml_token_stream.h"

namespace kesa::sg {

namespace {

constexpr const char* settings_source = "kesa/sg/automation_impl";

// The adapter record whose system interface index this is; false for 0.
bool find_adapter_by_index(std::uint32_t index, socket::network_adapter& out)
{
    if (index == 0)
        return false;
    for (const auto& adapter : socket::network_adapter_manager::instance().get_adapters())
        if (adapter.interface_index >= 0 && static_cast<std::uint32_t>(adapter.interface_index) == index) {
            out = adapter;
            return true;
        }
    return false;
}

} // namespace

automation::automation() : socket_(std::make_unique<socket::socket_udp>(1)) {}

automation::~automation() { stop(); }

std::vector<std::pair<std::int32_t, std::string>> automation::get_protocol_names()
{
    std::vector<std::pair<std::int32_t, std::string>> names;
    for (const std::string& name : plugin_names())
        names.emplace_back(13, name);
    const std::pair<std::int32_t, const char*> built_in[] = {
        {14, "Kinesys Net"},        {5, "Ostrel"},          {15, "TLN"},
        {1, "Stage-Tech COD"},      {2, "Stage-One QPOS"},  {3, "Stage-One QPOS 2.0"},
        {6, "Stage-Tech MJ-One"},   {11, "Stage-Tech CT"},  {12, "TAIT eChameleon"},
        {10, "ExMac (variant B)"},  {8, "ExMac (variant A)"}, {9, "WATCHOUT"},
    };
    for (const auto& [mode, label] : built_in)
        names.emplace_back(mode, label);
    return names;
}

// ---------------------------------------------------------------- settings XML

std::ostream& automation::save(std::ostream& os)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    xml_utils::token_writer w(os);
    w.put("<automation>\n");
    write_inline_value(w, "port", static_cast<std::int64_t>(port_));
    write_inline_value(w, "multicast_enabled", multicast_enabled_);
    w.text("multicast_addr", multicast_addr_);
    write_inline_value(w, "network_id", static_cast<std::int64_t>(network_id_));
    write_inline_value(w, "mode", static_cast<std::int64_t>(mode_));
    w.text("protocol_name", protocol_name_);
    write_inline_value(w, "extrapolation", static_cast<std::int64_t>(extrapolation_));
    write_inline_value(w, "latency", static_cast<std::int64_t>(latency_));
    write_inline_value(w, "active", active_);
    write_inline_value(w, "pos_filter", pos_filter_);
    write_inline_value(w, "pos_treshold", pos_treshold_);
    write_inline_value(w, "update_rate", update_rate_);
    write_inline_value(w, "update_rate_treshold", update_rate_treshold_);
    write_inline_value(w, "adaptive_filtering", adaptive_filtering_);
    write_inline_value(w, "speed_threshold", speed_threshold_);
    write_inline_value(w, "sigma", sigma_);
    w.put("</automation>\n");
    return os;
}

std::istream& automation::load(std::istream& is)
{
    xml_utils::token_reader r(is, settings_source);
    if (!r.open("<automation>"))
        return is;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    struct int_child {
        const char* open;
        const char* close;
        std::int32_t* target;
    };
    struct double_child {
        const char* open;
        const char* close;
        double* target;
    };
    const int_child ints[] = {{"<port>", "</port>", &port_},
                              {"<mode>", "</mode>", &mode_},
                              {"<extrapolation>", "</extrapolation>", &extrapolation_},
                              {"<latency>", "</latency>", &latency_}};
    const double_child doubles[] = {{"<pos_filter>", "</pos_filter>", &pos_filter_},
                                    {"<pos_treshold>", "</pos_treshold>", &pos_treshold_},
                                    {"<update_rate>", "</update_rate>", &update_rate_},
                                    {"<update_rate_treshold>", "</update_rate_treshold>", &update_rate_treshold_},
                                    {"<speed_threshold>", "</speed_threshold>", &speed_threshold_},
                                    {"<sigma>", "</sigma>", &sigma_}};
    while (r.next("</automation>")) {
        const std::string& t = r.token();
        bool known = false;
        for (const auto& c : ints)
            if (t == c.open) {
                r.value(*c.target, c.close, __LINE__);
                known = true;
            }
        for (const auto& c : doubles)
            if (!known && t == c.open) {
                r.value(*c.target, c.close, __LINE__);
                known = true;
            }
        if (known)
            continue;
        if (t == "<network_id>") {
            read_unsigned_value(is, network_id_);
            r.expect("</network_id>", __LINE__);
        } else if (t == "<multicast_enabled>") {
            r.value(multicast_enabled_, "</multicast_enabled>", __LINE__);
        } else if (t == "<adaptive_filtering>") {
            r.value(adaptive_filtering_, "</adaptive_filtering>", __LINE__);
        } else if (t == "<active>") {
            r.read_int_bool(active_);
            r.expect("</active>", __LINE__);
        } else if (t == "<multicast_addr>") {
            r.lines(multicast_addr_, "</multicast_addr>", __LINE__);
        } else if (t == "<protocol_name>") {
            r.lines(protocol_name_, "</protocol_name>", __LINE__);
        }
    }
    r.check("</automation>", __LINE__);
    // The fields already hold the new address and flag, so those two calls
    // only store; the network id and the port set the socket up.
    set_network_id(network_id_);
    set_multicast_address(multicast_addr_);
    set_multicast_enabled(multicast_enabled_);
    set_port(port_);
    return is;
}

// ---------------------------------------------------------------- network

void automation::leave_group() { socket_->leave_multicast_group(multicast_addr_, ""); }

void automation::bind_port()
{
    const std::int32_t port = port_;
    // A port the socket cannot take would wrap to another one.
    if (port < 0 || port > 65535) {
        log_error() << "automation : port " << port << " is outside 0..65535; the socket is not bound again";
        return;
    }
    socket_->bind(static_cast<std::uint16_t>(port), "");
    socket_->set_socket_mode(1);
}

void automation::join_group() { socket_->join_multicast_group(multicast_addr_, selected_interface_address_); }

void automation::set_port(std::int32_t port)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Stored first: the bind takes the stored port, under the same lock.
    port_ = port;
    if (mode_ != tln_mode) {
        if (multicast_enabled_)
            leave_group();
        bind_port();
        if (multicast_enabled_)
            join_group();
    }
}

void automation::set_multicast_enabled(bool enabled)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (enabled == multicast_enabled_)
        return;
    if (mode_ != tln_mode) {
        if (enabled) {
            bind_port();
            join_group();
        } else {
            leave_group();
        }
    }
    multicast_enabled_ = enabled;
}

void automation::set_multicast_address(const std::string& address)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (multicast_enabled_ && address != multicast_addr_ && mode_ != tln_mode) {
        leave_group();
        bind_port();
        socket_->join_multicast_group(address, selected_interface_address_);
    }
    multicast_addr_ = address;
}

void automation::set_network_id(std::uint32_t network_id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    network_id_ = network_id;
    selected_interface_address_.clear();
    socket::network_adapter adapter;
    if (find_adapter_by_index(network_id, adapter))
        selected_interface_address_ = adapter.ip;
    log_info() << "Selected Automation IP : " << selected_interface_address_;
    set_port(port_);
}

std::string automation::get_selected_interface_address()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return selected_interface_address_;
}

// ---------------------------------------------------------------- values

void automation::filter_value(std::int32_t id, double sample)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    automation_filter::update(axis_values_[id], sample, update_rate_ / 1000.0, update_rate_treshold_ / 1000.0,
                              pos_treshold_ / 1000.0, pos_filter_ / 100.0, adaptive_filtering_, speed_threshold_,
                              sigma_, debug_ >= 0.5);
}

// ---------------------------------------------------------------- timer thread

void automation::set_packet_parser(packet_parser parser)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    parser_ = std::move(parser);
}

void automation::start(std::int32_t period_ms)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (timer_.joinable())
        return;
    stop_ = false;
    timer_ = std::thread([this, period_ms] { run(period_ms > 0 ? period_ms : 1); });
}

void automation::stop()
{
    stop_ = true;
    if (timer_.joinable())
        timer_.join();
}

void automation::run(std::int32_t period_ms)
{
    std::string datagram;
    std::vector<char> buffer(65536);
    while (!stop_) {
        {
            std::lock_guard<std::recursive_mutex> lock(mutex_);
            // In the tracking mode the socket belongs to the tracking input.
            while (mode_ != tln_mode && !stop_) {
                const std::int32_t n = socket_->receive_from(buffer.data(), static_cast<std::int32_t>(buffer.size()));
                if (n <= 0)
                    break;
                datagram.assign(buffer.data(), static_cast<std::size_t>(n));
                if (parser_)
                    parser_(*this, datagram);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(period_ms));
    }
}

} // namespace kesa::sg
