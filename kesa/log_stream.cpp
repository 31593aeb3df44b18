#include "kesa/log_stream.h"

#include "kesa/log_manager.h"
#include "kesa/timing/clock.h"

namespace kesa {

namespace {

bool level_enabled(std::int32_t level)
{
    if (level == log_level_debug)
        return false;
    if (level == log_level_verbose)
        return log_manager::verbose_enabled();
    return true;
}

} // namespace

log_stream::log_stream(std::int32_t level, std::string_view channel)
    : level_(level), enabled_(level_enabled(level)), channel_(channel)
{
}

log_stream::log_stream(log_stream&& other) noexcept
    : level_(other.level_), enabled_(other.enabled_), channel_(std::move(other.channel_)),
      text_(std::move(other.text_))
{
    other.channel_.clear();
}

log_stream::~log_stream()
{
    if (!text_)
        return;
    // A destructor must not throw; a message that cannot be handed over is lost.
    try {
        if (text_->stream.tellp() > 0)
            flush();
    } catch (...) {
    }
}

log_stream log_stream::with_text(std::int32_t level, std::string_view first_text)
{
    log_stream s(level, {});
    s << first_text;
    return s;
}

log_stream::buffer& log_stream::text()
{
    if (!text_)
        text_ = std::make_unique<buffer>();
    return *text_;
}

std::string log_stream::str() const
{
    return text_ ? text_->stream.str() : std::string();
}

void log_stream::flush()
{
    if (enabled_)
        log_manager::instance().add_message(str(), level_, channel_, timing::date_time(), std::string());
    text_.reset();
}

bool throttle_pass(throttle_site& site, std::int64_t period_ms, std::int64_t now_ms)
{
    std::int64_t last = site.last_report_ms.load(std::memory_order_relaxed);
    if (last != INT64_MIN && now_ms - last < period_ms)
        return false;
    // Two threads passing at once may both report; that is accepted.
    site.last_report_ms.store(now_ms, std::memory_order_relaxed);
    return true;
}

void log_throttled(throttle_site& site, std::int64_t period_ms, std::int32_t level, const std::string& channel,
                   const std::string& text)
{
    if (throttle_pass(site, period_ms, detail::throttle_clock_ms()))
        detail::emit_throttled(level, channel, text);
}

namespace detail {

std::int64_t throttle_clock_ms()
{
    // 64-bit monotonic: the 32-bit millisecond clock wraps after 49.7 days
    // and would silence throttled sites.
    return timing::get_monotonic_ms();
}

void emit_throttled(std::int32_t level, const std::string& channel, const std::string& text)
{
    log_manager::instance().add_message(text + "\n" + throttle_note, level, channel, timing::date_time(),
                                        std::string());
}

} // namespace detail

} // namespace kesa
