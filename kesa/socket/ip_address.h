// Dotted IPv4 texts and their 32-bit values (first number in the highest
// byte), as adapter records and network ids use them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kesa::socket {

/// The four numbers packed with the first in the highest byte; 0 unless
/// `string_utils::is_ip_address` accepts the text.
std::uint32_t ip_text_to_value(std::string_view text);

/// The four bytes from the highest to the lowest, joined by ".".
std::string ip_value_to_text(std::uint32_t value);

} // namespace kesa::socket
