#include "kesa/log_stream.h"

#include <vector>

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

/// Set when a thread's spares are destroyed: destructors that run after
/// them (a static's at exit) still log, without spares.
thread_local bool spares_gone = false;

/// Each thread's spare text buffers. Building a text stream looks up the
/// locale's facets and counts references on the process-wide locale, which
/// every logging thread would otherwise do for every message.

template <class buffer_type>
struct spare_list {
    std::vector<std::unique_ptr<buffer_type>> items;
    ~spare_list() { spares_gone = true; }
};

template <class buffer_type>
std::vector<std::unique_ptr<buffer_type>>* spare_buffers()
{
    if (spares_gone)
        return nullptr;
    thread_local spare_list<buffer_type> spares;
    return &spares.items;
}

/// Enough for the streams one thread builds at once (a message whose value
/// logs while it is written); a long text's room is not kept.
constexpr std::size_t max_spare_buffers = 4;
constexpr std::streamoff max_kept_text = 64 * 1024;

template <class buffer_type>
void give_back(std::unique_ptr<buffer_type> buffer)
{
    auto* spares = spare_buffers<buffer_type>();
    if (!buffer || !spares || spares->size() >= max_spare_buffers || buffer->stream.tellp() > max_kept_text)
        return;
    auto& stream = buffer->stream;
    stream.str(std::string());
    // A caller's manipulators must not reach the next message.
    stream.clear();
    stream.flags(std::ios_base::dec | std::ios_base::skipws);
    stream.precision(6);
    stream.width(0);
    stream.fill(' ');
    spares->push_back(std::move(buffer));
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
        else
            give_back(std::move(text_));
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
    if (!text_) {
        auto* spares = spare_buffers<buffer>();
        if (!spares || spares->empty()) {
            text_ = std::make_unique<buffer>();
        } else {
            text_ = std::move(spares->back());
            spares->pop_back();
        }
    }
    return *text_;
}

std::string log_stream::str() const
{
    return text_ ? text_->stream.str() : std::string();
}

void log_stream::flush()
{
    // Given back first: the manager may log (and so build a stream) itself.
    std::string text = str();
    give_back(std::move(text_));
    if (enabled_)
        log_manager::instance().add_message(std::move(text), level_, channel_, timing::date_time(), std::string());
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
