// Shared pieces of the cluster link tests: the hosts file in the test's
// working folder and cluster nodes on their own loopback addresses.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kesa/socket/network_communication.h"

namespace kesa::test::cluster {

/// Port of the cluster datagrams, as the application model passes it.
inline constexpr std::int32_t cluster_udp_port = 55504;

/// Writes config/network_config.dat (creating the folder) with `text`.
inline void write_hosts_file(const std::string& text)
{
    std::filesystem::create_directories("config");
    std::ofstream(socket::network_communication::hosts_file_path, std::ios::trunc) << text;
}

/// A hosts file naming `hosts` with the default ports.
inline std::string hosts_file(const std::vector<std::string>& hosts)
{
    std::string text = "<hosts_list>\n";
    for (const std::string& host : hosts)
        text += host + "\n";
    return text + "</hosts_list>\n\n<udp_port>\n55502\n</udp_port>\n\n<tcp_port>\n55501\n</tcp_port>\n\n"
                  "<udp_show_control_port>\n55503\n</udp_show_control_port>\n\n";
}

inline std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

/// One server of the cluster: its name and loopback address.
struct node_info {
    std::string name;
    std::string address;
};

inline const std::vector<node_info>& three_nodes()
{
    static const std::vector<node_info> nodes{
        {"node-a", "127.0.0.1"}, {"node-b", "127.0.0.2"}, {"node-c", "127.0.0.3"}};
    return nodes;
}

/// A link running as `node`, knowing every node's address as the cluster
/// datagrams would have announced it.
inline std::unique_ptr<socket::network_communication> make_node(const node_info& node,
                                                                 const std::vector<node_info>& cluster)
{
    auto link = std::make_unique<socket::network_communication>(cluster_udp_port,
                                                                 socket::network_identity{node.name, node.address});
    for (const node_info& other : cluster)
        link->register_host(other.name, other.address, other.name);
    return link;
}

} // namespace kesa::test::cluster
