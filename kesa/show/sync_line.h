// The show-time sync line: one ASCII line of tokens per UDP datagram
// ("ID", "ST", "TC", "SP", "GR", "GRT", optional "FRS" positions) with an
// optional binary date-time tail ("SYST").
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kesa::show::sync_line {

/// What one line carries.
struct fields {
    std::int32_t id = -1;
    std::int64_t send_time_ms = 0;
    double time_code_usec = 0.0;
    bool has_speed = false;
    double speed = 0.0;
    /// False when the "GR" or "GRT" token was not where it belongs.
    bool has_anchor_counter = false;
    std::uint32_t anchor_counter = 0;
    bool has_anchor_time = false;
    double anchor_time_usec = 0.0;
    bool has_free_run = false;
    /// The pairs present in the datagram, in their order.
    std::vector<std::pair<std::int32_t, std::int64_t>> free_run;
    bool has_system_time = false;
    /// Year, month, day, hour, minute, second, millisecond.
    std::array<std::int16_t, 7> system_time{};
};

/// The line of `f`, line feed included: numbers at 16 significant digits,
/// "FRS" when `f.free_run` is not empty, "SYST" when `f.has_system_time`.
std::string write(const fields& f);

enum class read_status {
    ok,
    /// The datagram does not begin with "ID".
    not_sync,
    /// ID, ST or TC could not be read (a TC of "nan", "inf" or out of
    /// range included: the stream reads none of them).
    unreadable,
    /// An "SP" token whose value is not a finite number.
    not_finite,
};

/// Reads a datagram. Counts and positions are trusted only as far as the
/// datagram's bytes go: the "FRS" count never sizes a loop or a buffer.
read_status read(const std::string& datagram, fields& out);

} // namespace kesa::show::sync_line
