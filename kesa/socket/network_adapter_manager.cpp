#include "kesa/socket/network_adapter_manager.h"

#include <algorithm>
#include <climits>
#include <cstdio>

#include "kesa/log_stream.h"
#include "kesa/socket/ip_address.h"
#include "kesa/string_utils.h"

namespace kesa::socket {

namespace detail {

namespace {

std::string format_mac(const std::array<unsigned char, 6>& bytes)
{
    char text[20];
    std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x\n", bytes[0], bytes[1], bytes[2], bytes[3],
                  bytes[4], bytes[5]);
    return text;
}

/// The leading digits after the last "." (0 when none); -1 without a ".".
std::int32_t host_number_of(const std::string& ip)
{
    const auto dot = ip.rfind('.');
    if (dot == std::string::npos)
        return -1;
    std::int64_t value = 0;
    for (std::size_t i = dot + 1; i < ip.size() && ip[i] >= '0' && ip[i] <= '9' && value <= INT32_MAX; ++i)
        value = value * 10 + (ip[i] - '0');
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, INT32_MAX));
}

/// Fills the fields every record derives from its address and mask.
void derive_fields(network_adapter& record)
{
    const std::uint32_t ip = ip_text_to_value(record.ip);
    const std::uint32_t mask = ip_text_to_value(record.mask);
    record.broadcast = ip_value_to_text(ip | ~mask);
    record.network_id = static_cast<std::int32_t>(ip & mask);
    record.host_number = host_number_of(record.ip);
}

network_adapter localhost_record()
{
    network_adapter record;
    record.ip = "127.0.0.1";
    record.mask = "255.255.255.255";
    record.name = "localhost";
    derive_fields(record);
    return record;
}

} // namespace

std::vector<network_adapter> build_adapter_list(const std::vector<system_address>& addresses, bool read_ok)
{
    std::vector<network_adapter> list;
    if (!read_ok) {
        list.push_back(localhost_record());
        log_error() << "Socket::Adapters Error - GetAdaptersInfo() Failed - Could not get Network Inferfaces "
                       "Informations";
        return list;
    }
    bool has_loopback = false;
    for (const system_address& address : addresses) {
        network_adapter record;
        record.ip = address.ip;
        record.mask = address.mask;
        record.mac = format_mac(address.mac);
        derive_fields(record);
        record.system_name = address.system_name;
        record.name = address.description;
        record.interface_index = address.interface_index;
        log_debug() << "Socket::Adapter : " << record.system_name << "\nName: " << record.name
                    << "\nMAC: " << record.mac << "\nIP: " << record.ip << "\nMask: " << record.mask
                    << "\nBroadcast: " << record.broadcast;
        if (record.ip.find("127.0.0.1") != std::string::npos)
            has_loopback = true;
        list.push_back(std::move(record));
    }
    if (!has_loopback)
        list.push_back(localhost_record());
    return list;
}

bool choose_default_adapter(const std::vector<network_adapter>& adapters, network_adapter& out)
{
    const network_adapter* fallback = nullptr;
    for (const network_adapter& adapter : adapters) {
        if (adapter.ip.empty() || adapter.ip == "0.0.0.0" || !string_utils::is_ip_address(adapter.ip))
            continue;
        if (adapter.ip != "127.0.0.1") {
            out = adapter;
            return true;
        }
        fallback = &adapter;
    }
    if (!fallback)
        return false;
    out = *fallback;
    return true;
}

} // namespace detail

network_adapter_manager::network_adapter_manager()
{
    refresh();
}

void network_adapter_manager::refresh()
{
    std::vector<detail::system_address> addresses;
    const bool read_ok = detail::read_system_addresses(addresses);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    adapters_ = detail::build_adapter_list(addresses, read_ok);
}

std::int32_t network_adapter_manager::get_count() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return static_cast<std::int32_t>(adapters_.size());
}

std::vector<network_adapter> network_adapter_manager::get_adapters() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return adapters_;
}

bool network_adapter_manager::get_adapter_at(std::int32_t position, network_adapter& out) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (position < 0 || position >= static_cast<std::int32_t>(adapters_.size()))
        return false;
    out = adapters_[static_cast<std::size_t>(position)];
    return true;
}

bool network_adapter_manager::find_by_network_id(std::int32_t network_id, network_adapter& out) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (network_id == 0)
        return false;
    for (const network_adapter& adapter : adapters_) {
        if (adapter.network_id == network_id) {
            out = adapter;
            return true;
        }
    }
    return false;
}

bool network_adapter_manager::get_default_adapter(network_adapter& out) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return detail::choose_default_adapter(adapters_, out);
}

} // namespace kesa::socket
