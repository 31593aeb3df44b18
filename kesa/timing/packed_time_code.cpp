#include "kesa/timing/packed_time_code.h"

#include <cmath>

namespace kesa::timing::time_code {

namespace {
constexpr double day_usec = 86400.0 * 1e6;
}

fields unpack(std::int64_t packed)
{
    return {(packed / 1000000) % 100, (packed / 10000) % 100, (packed / 100) % 100, packed % 100};
}

bool is_valid_packed(std::int64_t packed, std::int64_t rate_mhz)
{
    if (packed < 0 || packed >= 100000000)
        return false;
    const fields f = unpack(packed);
    const auto rate = static_cast<std::int64_t>(whole_hertz_rate(rate_mhz) / 1000.0);
    return f.hours < 24 && f.minutes < 60 && f.seconds < 60 && f.frames < rate;
}

std::int64_t convert_frames(std::int64_t packed, std::int64_t from_mhz, std::int64_t to_mhz)
{
    // Frames are counted at whole hertz (29.97 as 30): rescaling between
    // such rates would lose a frame on every round trip.
    if (from_mhz <= 0 || to_mhz <= 0 || whole_hertz_rate(from_mhz) == whole_hertz_rate(to_mhz))
        return packed;
    const fields f = unpack(packed);
    std::int64_t frames = f.frames * to_mhz / from_mhz;
    const auto top = static_cast<std::int64_t>(whole_hertz_rate(to_mhz) / 1000.0) - 1;
    if (frames > top)
        frames = top;
    return packed - f.frames + frames;
}

time packed_to_time(std::int64_t packed, std::int64_t rate_mhz)
{
    time t;
    t.frame_rate = rate_mhz;
    t.packed_to_seconds(packed);
    return t;
}

std::int64_t time_to_packed(const time& t, std::int64_t rate_mhz)
{
    time w = t;
    w.frame_rate = rate_mhz;
    if (!(w.usec >= 0.0))
        return 0;
    w.usec = std::fmod(w.usec, day_usec);
    return w.to_packed_time_code();
}

} // namespace kesa::timing::time_code
