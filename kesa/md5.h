// MD5 digests (RFC 1321), as the projector controls' logins need them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kesa {

/// An MD5 digest in progress; feed bytes with `update`, then `finish`.
class md5 {
public:
    /// Byte count 0 and the four state words of RFC 1321.
    md5() = default;

    void update(const void* data, std::size_t size);
    void update(std::string_view text) { update(text.data(), text.size()); }
    /// The 16-byte digest; the object must not be updated afterwards.
    std::array<std::uint8_t, 16> finish();

    std::uint64_t get_byte_count() const { return byte_count_; }
    const std::array<std::uint32_t, 4>& get_state() const { return state_; }

private:
    void transform(const std::uint8_t* block);

    std::uint64_t byte_count_ = 0;
    std::array<std::uint32_t, 4> state_ = {0x67452301u, 0xefcdab89u, 0x98badcfeu, 0x10325476u};
    std::array<std::uint8_t, 64> buffer_{};
};

/// The MD5 digest of the text's bytes as 32 lower-case hexadecimal digits.
std::string md5_text(std::string_view text);

} // namespace kesa
