// The machine's IPv4 addresses, one record per address of every adapter,
// looked up by list position, by network id or as the default adapter.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "kesa/noncopyable.h"
#include "kesa/singleton.h"

namespace kesa::socket {

/// One IPv4 address of an adapter. A default record means "no adapter".
struct network_adapter {
    /// The adapter's description ("localhost" for the built-in record).
    std::string name;
    /// The system's own adapter name; empty for the built-in record.
    std::string system_name;
    /// Six bytes as "00:1a:2b:3c:4d:5e" and a line feed; empty for the built-in record.
    std::string mac;
    std::string ip;
    std::string mask;
    /// Directed broadcast address: ip OR NOT mask.
    std::string broadcast;
    /// The number after the last "." of `ip`; -1 when there is no ".".
    std::int32_t host_number = -1;
    /// ip AND mask as raw 32 bits; 0 when `ip` is not an address.
    std::int32_t network_id = 0;
    /// The system's interface index; -1 for the built-in record.
    std::int32_t interface_index = -1;
};

namespace detail {

/// One IPv4 address of a system adapter, as the system reports it.
struct system_address {
    std::string system_name;
    std::string description;
    std::array<unsigned char, 6> mac {};
    std::string ip;
    std::string mask;
    std::int32_t interface_index = -1;
};

/// Reads the addresses grouped by adapter, adapters in system order; false
/// when the system could not list them.
bool read_system_addresses(std::vector<system_address>& out);

/// The records of `addresses` in order, then the built-in localhost record
/// unless some address is 127.0.0.1; only that record (and an error line)
/// when the system could not be read.
std::vector<network_adapter> build_adapter_list(const std::vector<system_address>& addresses, bool read_ok);

/// The first valid record that is not 127.0.0.1, else the last 127.0.0.1 record.
bool choose_default_adapter(const std::vector<network_adapter>& adapters, network_adapter& out);

} // namespace detail

/// The process-wide list of adapter records. Every operation hands out
/// copies, so callers never race with `refresh`.
class network_adapter_manager : public singleton<network_adapter_manager>, public noncopyable {
public:
    /// Rebuilds the list from the system.
    void refresh();

    std::int32_t get_count() const;
    std::vector<network_adapter> get_adapters() const;
    /// False (and `out` untouched) unless 0 <= position < count.
    bool get_adapter_at(std::int32_t position, network_adapter& out) const;
    /// The first record with that id; false for 0 or no match.
    bool find_by_network_id(std::int32_t network_id, network_adapter& out) const;
    bool get_default_adapter(network_adapter& out) const;

private:
    friend class singleton<network_adapter_manager>;
    network_adapter_manager();

    mutable std::recursive_mutex mutex_;
    std::vector<network_adapter> adapters_;
};

/// Fills a combo box with one entry per adapter record ("ip - name", value
/// the network id), keeping the selected text. A combo box that already
/// holds as many entries as there are records is left as it is unless
/// `force` is set. Works with any combo type that has `count`, `clear`,
/// `get_current_text`, `add_entry({text, value})` and `select_text`.
template <class Combo> Combo* fill_adapter_combo(Combo* combo, bool force)
{
    if (!combo)
        return nullptr;
    auto& manager = network_adapter_manager::instance();
    if (static_cast<std::int32_t>(combo->count()) == manager.get_count() && !force)
        return combo;
    const std::string current = combo->get_current_text();
    combo->clear();
    for (const network_adapter& adapter : manager.get_adapters())
        combo->add_entry({adapter.ip + " - " + adapter.name, adapter.network_id});
    if (!current.empty())
        combo->select_text(current);
    return combo;
}

} // namespace kesa::socket
