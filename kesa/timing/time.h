// Show time values: microseconds plus a frame rate, frame and time-code
// conversions, and the "<time>" element.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

namespace kesa::timing {

/// The process default frame rate in milli-hertz (30000 when unset or <= 0).
std::int64_t get_default_frame_rate();
/// Sets the default to max(rate, 0); returns the previous stored value.
std::int64_t set_default_frame_rate(std::int64_t rate_mhz);
/// Classifies a measured rate as a standard rate in milli-hertz, or -1.
std::int64_t frame_rate_from_fps(float fps);

/// The whole-hertz rate (x1000) that frame arithmetic uses for a rate in
/// milli-hertz: 29970 counts as 30000. Rates that round to 0 Hz (below
/// 500 mHz), or are not positive, count as the default rate.
double whole_hertz_rate(std::int64_t rate_mhz);

/// A show time: microseconds (double, may be negative or fractional) and the
/// frame rate at which it is shown, in milli-hertz (0 or below = default).
class time {
public:
    double usec = 0.0;
    std::int64_t frame_rate = 0;

    time() = default;
    explicit time(double microseconds) : usec(microseconds) {}

    static time from_time_code(std::int64_t hours, std::int64_t minutes, std::int64_t seconds, std::int64_t frames);

    void set_time_code(std::int64_t hours, std::int64_t minutes, std::int64_t seconds, std::int64_t frames);
    /// Applies a packed decimal time code HHMMSSFF.
    void packed_to_seconds(std::int64_t packed);
    void from_frame(std::int64_t frame);
    void from_milliseconds(std::int64_t ms);
    void set_usec(double value) { usec = value; }

    std::int64_t to_frame() const;
    std::int64_t to_milliseconds() const;
    std::int64_t get_hours() const;
    std::int64_t get_minutes() const;
    std::int64_t get_seconds() const;
    std::int64_t get_frames() const;
    std::int64_t get_subframes() const;
    std::int64_t to_packed_time_code() const;
    bool is_zero() const { return usec == 0.0; }

    /// HH:MM:SS:FF at the given rate in milli-hertz.
    std::string to_time_code_string(std::int64_t rate_mhz) const;
    /// The time-code text at the effective rate.
    std::string to_string() const;

    /// The "<time>" element with one "<usec>" line.
    void write_xml(std::ostream& os) const;
    /// Reads a "<time>" element; leaves the stream where it was when the next
    /// token is not "<time>".
    static void read_xml(std::istream& is, time& target);

    /// The rate used for conversions: `frame_rate` when positive, else the default.
    std::int64_t effective_rate() const;

    bool operator==(const time& o) const;
    bool operator!=(const time& o) const { return !(*this == o); }
    bool operator<(const time& o) const;
    bool operator<=(const time& o) const;
    bool operator>(const time& o) const;
    bool operator>=(const time& o) const;

    time operator+(const time& o) const;
    time operator-(const time& o) const;
    time& operator+=(const time& o);
    time& operator-=(const time& o);
};

namespace time_code {
/// Parses a typed time code ("01:02:03:04", "1020304", "+10", "-1:00") into
/// `target`; a leading "+" or "-" adds or subtracts. False only for an empty text.
bool parse(const std::string& text, time& target);
} // namespace time_code

} // namespace kesa::timing
