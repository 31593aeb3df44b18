#include "kesa/socket/log_object.h"

#include <cstdlib>

#include "kesa/log_manager.h"
#include "kesa/socket/socket_platform.h"

namespace kesa::socket {

void log_object::log(const std::string& text, std::int32_t level) const
{
    std::lock_guard<std::recursive_mutex> lock(log_mutex_);
    if (!log_enabled_)
        return;
    log_manager::instance().add_message(text, level, get_log_channel(), timing::date_time(), std::string());
}

void log_object::set_log_enabled(bool enabled)
{
    std::lock_guard<std::recursive_mutex> lock(log_mutex_);
    log_enabled_ = enabled;
}

bool log_object::is_log_enabled() const
{
    std::lock_guard<std::recursive_mutex> lock(log_mutex_);
    return log_enabled_;
}

std::string host_info::get_log_channel() const
{
    return "network.host_info";
}

namespace {

bool is_dotted_quad(const std::string& text)
{
    if (text.empty())
        return false;
    int dots = 0;
    for (char c : text) {
        if (c == '.')
            ++dots;
        else if (c < '0' || c > '9')
            return false;
    }
    return dots == 3;
}

} // namespace

void host_info::resolve(const std::string& host)
{
    if (is_dotted_quad(host)) {
        ip_address = host;
    } else {
        std::uint32_t address = 0;
        if (platform::resolve_ipv4(host, address) != 0) {
            ip_address = "-1";
            last_octet = -1;
            return;
        }
        ip_address = platform::format_ipv4(address);
    }
    const auto dot = ip_address.rfind('.');
    const long octet = std::strtol(ip_address.c_str() + dot + 1, nullptr, 10);
    last_octet = static_cast<std::int32_t>(octet < 0 ? -1 : octet > 0x7FFFFFFF ? 0x7FFFFFFF : octet);
    broadcast_address = ip_address.substr(0, dot + 1) + "255";
}

} // namespace kesa::socket
