// The machine's IPv4 addresses from getifaddrs, grouped by interface in the
// order the system lists them; the hardware address comes from the
// interface's link-layer entry.
#include <map>

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "kesa/socket/network_adapter_manager.h"
#include "kesa/socket/socket_platform.h"

namespace kesa::socket::detail {

namespace {

/// The interface of an address label such as "eth0:1".
std::string interface_of(const char* label)
{
    std::string name = label ? label : "";
    const auto colon = name.find(':');
    return colon == std::string::npos ? name : name.substr(0, colon);
}

std::string address_text(const sockaddr* a)
{
    if (!a || a->sa_family != AF_INET)
        return "0.0.0.0";
    return platform::format_ipv4(reinterpret_cast<const sockaddr_in*>(a)->sin_addr.s_addr);
}

} // namespace

bool read_system_addresses(std::vector<system_address>& out)
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;

    std::map<std::string, std::array<unsigned char, 6>> macs;
    std::vector<std::string> order;
    std::map<std::string, std::vector<system_address>> by_interface;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr)
            continue;
        const std::string name = interface_of(entry->ifa_name);
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            std::array<unsigned char, 6> mac {};
            for (std::size_t i = 0; i < mac.size(); ++i)
                mac[i] = link->sll_addr[i];
            macs[name] = mac;
            continue;
        }
        if (entry->ifa_addr->sa_family != AF_INET)
            continue;
        system_address address;
        address.system_name = name;
        // No adapter descriptions here: the interface name stands for it.
        address.description = name;
        address.ip = address_text(entry->ifa_addr);
        address.mask = address_text(entry->ifa_netmask);
        const unsigned index = ::if_nametoindex(name.c_str());
        address.interface_index = index ? static_cast<std::int32_t>(index) : -1;
        auto& addresses = by_interface[name];
        if (addresses.empty())
            order.push_back(name);
        addresses.push_back(std::move(address));
    }
    ::freeifaddrs(list);

    for (const std::string& name : order) {
        for (system_address& address : by_interface[name]) {
            address.mac = macs[name];
            out.push_back(std::move(address));
        }
    }
    return true;
}

} // namespace kesa::socket::detail
