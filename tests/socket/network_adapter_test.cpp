// Adapter records: address values, the list built from system addresses,
// the default choice, the combo filling, and the real list against `ip`.
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "kesa/log_record.h"
#include "kesa/socket/ip_address.h"
#include "kesa/socket/network_adapter_manager.h"
#include "tests/support/test_support.h"

using kesa::test::log_capture;
namespace ks = kesa::socket;

namespace {

ks::detail::system_address address(const std::string& name, const std::string& ip, const std::string& mask,
                                   std::int32_t index)
{
    ks::detail::system_address a;
    a.system_name = name;
    a.description = name + " adapter";
    a.mac = {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E};
    a.ip = ip;
    a.mask = mask;
    a.interface_index = index;
    return a;
}

ks::network_adapter record(const std::string& ip)
{
    ks::network_adapter r;
    r.ip = ip;
    return r;
}

std::string run(const char* command)
{
    std::string out;
    if (FILE* p = ::popen(command, "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof(buffer), p))
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

std::string prefix_to_mask(int prefix)
{
    const std::uint32_t mask = prefix == 0 ? 0 : 0xFFFFFFFFu << (32 - prefix);
    return ks::ip_value_to_text(mask);
}

/// The smallest combo box the filling needs, recording what was done to it.
struct fake_combo {
    struct entry {
        std::string text;
        std::int32_t value;
    };
    std::vector<entry> entries;
    int selected = -1;
    int clears = 0;

    std::size_t count() const { return entries.size(); }
    void clear()
    {
        entries.clear();
        selected = -1;
        ++clears;
    }
    std::string get_current_text() const
    {
        return selected >= 0 ? entries[static_cast<std::size_t>(selected)].text : "";
    }
    void add_entry(const entry& e)
    {
        entries.push_back(e);
        if (selected < 0)
            selected = 0;
    }
    bool select_text(const std::string& text)
    {
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (entries[i].text == text) {
                selected = static_cast<int>(i);
                return true;
            }
        selected = -1;
        return false;
    }
};

} // namespace

TEST(ip_address, text_to_value_and_back)
{
    const std::pair<const char*, std::uint32_t> table[] = {
        {"127.0.0.1", 0x7F000001u},
        {"10.1.2.3", 0x0A010203u},
        {"255.255.255.255", 0xFFFFFFFFu},
        {"0.0.0.0", 0u},
        {"1..2.3", 0u},
        {"256.1.1.1", 0u},
        {"1.2.3", 0u},
        {"", 0u},
        {"a.b.c.d", 0u},
    };
    for (const auto& [text, value] : table)
        EXPECT_EQ(ks::ip_text_to_value(text), value) << text;
    EXPECT_EQ(ks::ip_value_to_text(0x7F000001u), "127.0.0.1");
    EXPECT_EQ(ks::ip_value_to_text(0xC0A8FF0Au), "192.168.255.10");
}

TEST(network_adapter_list, records_from_system_addresses)
{
    const auto list = ks::detail::build_adapter_list({address("eth0", "10.1.2.3", "255.255.0.0", 4),
                                                      address("eth0", "192.168.7.20", "255.255.255.0", 4),
                                                      address("eth1", "0.0.0.0", "0.0.0.0", 5)},
                                                     true);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].broadcast, "10.1.255.255");
    EXPECT_EQ(list[0].network_id, static_cast<std::int32_t>(ks::ip_text_to_value("10.1.0.0")));
    EXPECT_EQ(list[0].host_number, 3);
    EXPECT_EQ(list[0].mac, "00:1a:2b:3c:4d:5e\n");
    // two addresses of one adapter share its name, MAC and index
    EXPECT_EQ(list[1].name, list[0].name);
    EXPECT_EQ(list[1].system_name, "eth0");
    EXPECT_EQ(list[1].mac, list[0].mac);
    EXPECT_EQ(list[1].interface_index, 4);
    EXPECT_EQ(list[1].host_number, 20);
    // an adapter without an address
    EXPECT_EQ(list[2].network_id, 0);
    EXPECT_EQ(list[2].broadcast, "255.255.255.255");
    // the built-in record comes last
    EXPECT_EQ(list[3].name, "localhost");
    EXPECT_EQ(list[3].ip, "127.0.0.1");
    EXPECT_EQ(list[3].mask, "255.255.255.255");
    EXPECT_EQ(list[3].broadcast, "127.0.0.1");
    EXPECT_EQ(list[3].network_id, 0x7F000001);
    EXPECT_EQ(list[3].host_number, 1);
    EXPECT_EQ(list[3].mac, "");
    EXPECT_EQ(list[3].interface_index, -1);

    // A listed loopback address means no built-in record.
    const auto with_loopback = ks::detail::build_adapter_list({address("lo", "127.0.0.1", "255.0.0.0", 1)}, true);
    ASSERT_EQ(with_loopback.size(), 1u);
    EXPECT_EQ(with_loopback[0].name, "lo adapter");
    EXPECT_EQ(with_loopback[0].broadcast, "127.255.255.255");
}

TEST(network_adapter_list, unreadable_system_leaves_only_localhost)
{
    log_capture log;
    const auto list = ks::detail::build_adapter_list({address("eth0", "10.1.2.3", "255.0.0.0", 2)}, false);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "localhost");
    const auto r = log.records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].message,
              "Socket::Adapters Error - GetAdaptersInfo() Failed - Could not get Network Inferfaces Informations");
    EXPECT_EQ(r[0].level, kesa::log_level_error);
}

TEST(network_adapter_list, default_adapter_choice)
{
    struct row {
        std::vector<std::string> ips;
        bool found;
        const char* chosen;
    } rows[] = {
        {{"127.0.0.1"}, true, "127.0.0.1"},
        {{"0.0.0.0", "0.0.0.0"}, false, ""},
        {{"127.0.0.1", "10.0.0.5"}, true, "10.0.0.5"},
        {{"", "1.2.3", "300.1.1.1", "1..2.3", "192.168.1.9"}, true, "192.168.1.9"},
        {{}, false, ""},
    };
    for (const auto& r : rows) {
        std::vector<ks::network_adapter> list;
        for (const auto& ip : r.ips)
            list.push_back(record(ip));
        ks::network_adapter out;
        EXPECT_EQ(ks::detail::choose_default_adapter(list, out), r.found) << r.chosen;
        EXPECT_EQ(out.ip, r.chosen);
    }
}

TEST(network_adapter_manager, lists_what_ip_reports)
{
    // `ip -o -4 addr` prints one line per address: "N: dev    inet A/P ...".
    std::istringstream lines(run("ip -o -4 addr show 2>/dev/null"));
    std::vector<std::tuple<std::string, std::string, std::string, int>> expected;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string index, device, family, cidr;
        words >> index >> device >> family >> cidr;
        const auto slash = cidr.find('/');
        expected.emplace_back(device, cidr.substr(0, slash), prefix_to_mask(std::stoi(cidr.substr(slash + 1))),
                              std::stoi(index));
    }
    ASSERT_FALSE(expected.empty());

    auto& manager = ks::network_adapter_manager::instance();
    manager.refresh();
    const auto adapters = manager.get_adapters();
    std::vector<std::tuple<std::string, std::string, std::string, int>> listed;
    for (const auto& a : adapters)
        if (a.name != "localhost" || !a.system_name.empty())
            listed.emplace_back(a.system_name, a.ip, a.mask, a.interface_index);
    EXPECT_EQ(listed, expected);

    for (const auto& a : adapters) {
        if (a.system_name.empty())
            continue;
        std::ifstream sys("/sys/class/net/" + a.system_name + "/address");
        std::string mac;
        if (sys >> mac) {
            EXPECT_EQ(a.mac, mac.substr(0, 17) + "\n") << a.system_name;
        }
    }

    EXPECT_EQ(manager.get_count(), static_cast<std::int32_t>(adapters.size()));
    ks::network_adapter out;
    out.name = "untouched";
    EXPECT_FALSE(manager.get_adapter_at(-1, out));
    EXPECT_FALSE(manager.get_adapter_at(manager.get_count(), out));
    EXPECT_EQ(out.name, "untouched");
    EXPECT_TRUE(manager.get_adapter_at(0, out));
    EXPECT_EQ(out.ip, adapters[0].ip);
    EXPECT_FALSE(manager.find_by_network_id(0, out));
    ASSERT_TRUE(manager.get_default_adapter(out));
    ks::network_adapter by_id;
    ASSERT_TRUE(manager.find_by_network_id(out.network_id, by_id));
    EXPECT_EQ(by_id.network_id, out.network_id);
}

TEST(network_adapter_manager, combo_is_refilled_only_when_needed)
{
    auto& manager = ks::network_adapter_manager::instance();
    const auto adapters = manager.get_adapters();
    ASSERT_FALSE(adapters.empty());

    fake_combo combo;
    EXPECT_EQ(ks::fill_adapter_combo<fake_combo>(nullptr, true), nullptr);
    EXPECT_EQ(ks::fill_adapter_combo(&combo, false), &combo);
    ASSERT_EQ(combo.entries.size(), adapters.size());
    EXPECT_EQ(combo.entries[0].text, adapters[0].ip + " - " + adapters[0].name);
    EXPECT_EQ(combo.entries[0].value, adapters[0].network_id);

    // As many entries as records: untouched unless forced.
    combo.selected = static_cast<int>(combo.entries.size()) - 1;
    const std::string chosen = combo.get_current_text();
    combo.clears = 0;
    ks::fill_adapter_combo(&combo, false);
    EXPECT_EQ(combo.clears, 0);
    ks::fill_adapter_combo(&combo, true);
    EXPECT_EQ(combo.clears, 1);
    EXPECT_EQ(combo.get_current_text(), chosen);
}
