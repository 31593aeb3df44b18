// The log call: a message builder that hands its text to the log manager.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "kesa/log_record.h"

namespace kesa {

/// Builds one message for a channel at a fixed level; the text is handed to
/// `log_manager::add_message` by `flush` or, when not empty, on destruction.
/// Text for a level the manager would discard (DEBUG, or VERBOSE while the
/// verbose filter is off) is not even formatted.
class log_stream {
public:
    log_stream(std::int32_t level, std::string_view channel);
    log_stream(log_stream&& other) noexcept;
    log_stream& operator=(log_stream&&) = delete;
    log_stream(const log_stream&) = delete;
    log_stream& operator=(const log_stream&) = delete;
    ~log_stream();

    /// A builder with an empty channel whose text starts with `first_text`.
    static log_stream with_text(std::int32_t level, std::string_view first_text);

    template <class T>
    log_stream& operator<<(const T& value)
    {
        if (enabled_)
            text().stream << value;
        return *this;
    }

    /// Hands the message over (even when empty) and clears the text.
    void flush();

    std::int32_t level() const { return level_; }
    const std::string& channel() const { return channel_; }
    std::string str() const;

private:
    struct buffer {
        std::ostringstream stream;
    };
    buffer& text();

    std::int32_t level_;
    bool enabled_;
    std::string channel_;
    std::unique_ptr<buffer> text_;
};

inline log_stream log_info(std::string_view channel = {}) { return log_stream(log_level_info, channel); }
inline log_stream log_warning(std::string_view channel = {}) { return log_stream(log_level_warning, channel); }
inline log_stream log_error(std::string_view channel = {}) { return log_stream(log_level_error, channel); }
inline log_stream log_debug(std::string_view channel = {}) { return log_stream(log_level_debug, channel); }
inline log_stream log_verbose(std::string_view channel = {}) { return log_stream(log_level_verbose, channel); }

/// The last-report time of one throttled call site.
struct throttle_site {
    std::atomic<std::int64_t> last_report_ms{INT64_MIN};
};

/// True (and the site's last-report time moves to `now_ms`) when at least
/// `period_ms` have passed since the site's last report, or it never reported.
bool throttle_pass(throttle_site& site, std::int64_t period_ms, std::int64_t now_ms);

/// Logs `text` through `site` unless the site reported less than `period_ms`
/// ago; a report carries the note line on repeated issues.
void log_throttled(throttle_site& site, std::int64_t period_ms, std::int32_t level, const std::string& channel,
                   const std::string& text);

/// The note appended to every throttled report.
inline constexpr const char* throttle_note = "(Note: This issue may have been triggered several times.)";

} // namespace kesa

/// Throttled log call with its own per-call-site state; `message` is a chain
/// for a text stream (`"bad packet from " << ip`) built only when reported.
#define KESA_LOG_THROTTLED(period_ms, level, channel, message)                                          \
    do {                                                                                                \
        static ::kesa::throttle_site kesa_throttle_site_;                                               \
        if (::kesa::throttle_pass(kesa_throttle_site_, (period_ms), ::kesa::detail::throttle_clock_ms())) { \
            std::ostringstream kesa_throttle_text_;                                                     \
            kesa_throttle_text_ << message;                                                             \
            ::kesa::detail::emit_throttled((level), (channel), kesa_throttle_text_.str());              \
        }                                                                                               \
    } while (0)

namespace kesa::detail {
std::int64_t throttle_clock_ms();
void emit_throttled(std::int32_t level, const std::string& channel, const std::string& text);
} // namespace kesa::detail
