#include "kesa/socket/ip_address.h"

#include "kesa/string_utils.h"

namespace kesa::socket {

std::uint32_t ip_text_to_value(std::string_view text)
{
    if (!string_utils::is_ip_address(text))
        return 0;
    std::uint32_t value = 0;
    for (const std::string& part : string_utils::split(text, '.'))
        value = (value << 8) | static_cast<std::uint32_t>(std::stoul(part));
    return value;
}

std::string ip_value_to_text(std::uint32_t value)
{
    return std::to_string(value >> 24) + "." + std::to_string((value >> 16) & 0xFF) + "." +
        std::to_string((value >> 8) & 0xFF) + "." + std::to_string(value & 0xFF);
}

} // namespace kesa::socket
