#include "kesa/timing/time.h"

#include <atomic>
#include <cmath>
#include <iomanip>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>

#include "kesa/kesa_utils.h"

namespace kesa::timing {

namespace {

std::atomic<std::int64_t> g_default_frame_rate{30000};

/// Truncation toward zero that never converts NaN or out-of-range values
/// (rates and times come from files and the network).
std::int64_t trunc64(double v)
{
    if (std::isnan(v))
        return 0;
    if (v >= 9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::max();
    if (v <= -9.2233720368547758e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(v);
}

/// a * b as a 64-bit integer product converted to double; beyond the 64-bit
/// range the product is formed in double instead of overflowing.
double product(std::int64_t a, std::int64_t b)
{
    std::int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return static_cast<double>(a) * static_cast<double>(b);
    return static_cast<double>(r);
}

std::int64_t whole_hertz(double rate_mhz)
{
    return trunc64(rate_mhz / 1000.0 + 0.5);
}

std::string two_digits(std::int64_t v)
{
    std::string s = std::to_string(v);
    if (v < 10)
        s.insert(s.begin(), '0');
    return s;
}

/// Reads a decimal integer the way a text stream reads an int: white space
/// skipped, optional sign, stops at the first non-digit; no number gives 0.
std::int64_t read_int(const std::string& text)
{
    std::istringstream is(text);
    int v = 0;
    is >> v;
    return is.fail() && v == 0 ? 0 : v;
}

} // namespace

std::int64_t get_default_frame_rate()
{
    const std::int64_t r = g_default_frame_rate.load();
    return r <= 0 ? 30000 : r;
}

std::int64_t set_default_frame_rate(std::int64_t rate_mhz)
{
    return g_default_frame_rate.exchange(rate_mhz > 0 ? rate_mhz : 0);
}

std::int64_t frame_rate_from_fps(float fps)
{
    const float x = fps * 1000.0f;
    if (!(x >= 23964.5f) || x > 120011.5f)
        return -1;
    static const std::int64_t candidates[] = {24000, 25000, 29970, 30000, 50000, 60000, 120000, 59940, 23976};
    for (std::int64_t c : candidates) {
        if (std::fabs(x - static_cast<float>(c)) < 11.5f)
            return c;
    }
    return -1;
}

double whole_hertz_rate(std::int64_t rate_mhz)
{
    std::int64_t h = rate_mhz > 0 ? whole_hertz(static_cast<double>(rate_mhz)) : 0;
    if (h <= 0)
        h = whole_hertz(static_cast<double>(get_default_frame_rate()));
    if (h <= 0)
        h = 30;
    return static_cast<double>(h * 1000);
}

std::int64_t time::effective_rate() const
{
    return frame_rate > 0 ? frame_rate : get_default_frame_rate();
}

time time::from_time_code(std::int64_t hours, std::int64_t minutes, std::int64_t seconds, std::int64_t frames)
{
    time t;
    t.set_time_code(hours, minutes, seconds, frames);
    return t;
}

void time::set_time_code(std::int64_t hours, std::int64_t minutes, std::int64_t seconds, std::int64_t frames)
{
    const double f = whole_hertz_rate(effective_rate());
    usec = product(hours, 3600000000LL) + product(minutes, 60000000LL) + product(seconds, 1000000LL);
    usec += product(frames, 1000000000LL) / f;
}

void time::packed_to_seconds(std::int64_t packed)
{
    set_time_code((packed / 1000000) % 100, (packed / 10000) % 100, (packed / 100) % 100, packed % 100);
}

void time::from_frame(std::int64_t frame)
{
    usec = product(frame, 1000000000LL) / whole_hertz_rate(effective_rate());
}

void time::from_milliseconds(std::int64_t ms)
{
    usec = product(ms, 1000);
}

std::int64_t time::to_frame() const
{
    const double f = whole_hertz_rate(effective_rate());
    return trunc64((f * usec + 0.5) / 1000000000.0);
}

std::int64_t time::to_milliseconds() const
{
    return trunc64(usec / 1000.0);
}

std::int64_t time::get_hours() const
{
    return trunc64(usec / 3600000000.0);
}

std::int64_t time::get_minutes() const
{
    return trunc64((usec - product(get_hours(), 3600000000LL)) / 60000000.0);
}

std::int64_t time::get_seconds() const
{
    const std::int64_t m = trunc64(usec / 60000000.0);
    return trunc64((usec - product(m, 60000000LL)) / 1000000.0);
}

std::int64_t time::get_frames() const
{
    const double f = whole_hertz_rate(effective_rate());
    const std::int64_t s = trunc64(usec / 1000000.0);
    return trunc64((f * (usec - product(s, 1000000LL)) + 0.5) / 1000000000.0);
}

std::int64_t time::get_subframes() const
{
    const double f = whole_hertz_rate(effective_rate());
    const std::int64_t n = to_frame();
    std::int64_t scaled = 0;
    double start;
    if (__builtin_mul_overflow(n, 1000000000LL, &scaled))
        start = std::trunc(static_cast<double>(n) * 1e9 / f);
    else
        start = static_cast<double>(scaled / static_cast<std::int64_t>(f));
    return trunc64((f * ((usec - start) * 100.0) + 0.5) / 1000000000.0);
}

std::int64_t time::to_packed_time_code() const
{
    return get_frames() + get_seconds() * 100 + get_minutes() * 10000 + get_hours() * 1000000;
}

std::string time::to_time_code_string(std::int64_t rate_mhz) const
{
    const double f = whole_hertz_rate(rate_mhz);
    std::string text;
    double value = usec;
    if (value < 0) {
        text = "-";
        value = -value;
    }
    const std::int64_t hours = trunc64(value / 3600000000.0);
    value -= product(hours, 3600000000LL);
    const std::int64_t minutes = trunc64(value / 60000000.0);
    value -= product(minutes, 60000000LL);
    const std::int64_t seconds = trunc64(value / 1000000.0);
    value -= product(seconds, 1000000LL);
    const std::int64_t frames = trunc64((value * f + 0.5) / 1000000000.0);
    text += two_digits(hours) + ":" + two_digits(minutes) + ":" + two_digits(seconds) + ":" + two_digits(frames);
    return text;
}

std::string time::to_string() const
{
    return to_time_code_string(effective_rate());
}

void time::write_xml(std::ostream& os) const
{
    const std::streamsize old = os.precision(32);
    os << "<time>\n" << "<usec> " << usec << " </usec>\n" << "</time>\n";
    os.precision(old);
}

void time::read_xml(std::istream& is, time& target)
{
    const bool had_position = static_cast<bool>(is);
    const std::istream::pos_type start = had_position ? is.tellg() : std::istream::pos_type(-1);
    std::string token;
    is >> token;
    if (token != "<time>") {
        if (had_position && start != std::istream::pos_type(-1)) {
            is.clear();
            is.seekg(start);
        }
        return;
    }
    while (is && token != "</time>") {
        if (!(is >> token))
            break;
        if (token == "<usec>") {
            double v = 0.0;
            if (is >> v)
                target.usec = v;
            is >> token;
            report_assertion(token == "</usec>", "token == \"</usec>\"", "kesa/timing/time", __LINE__);
        } else if (token == "<time_frame>") {
            std::int64_t frame = 0;
            if (is >> frame)
                target.from_frame(frame);
            is >> token;
            report_assertion(token == "</time_frame>", "token == \"</time_frame>\"", "kesa/timing/time", __LINE__);
        }
    }
    report_assertion(token == "</time>", "token == \"</time>\"", "kesa/timing/time", __LINE__);
}

bool time::operator==(const time& o) const
{
    return trunc64(usec) == trunc64(o.usec);
}

bool time::operator<(const time& o) const
{
    return trunc64(usec) < trunc64(o.usec);
}

bool time::operator<=(const time& o) const
{
    return trunc64(usec) <= trunc64(o.usec);
}

bool time::operator>(const time& o) const
{
    return trunc64(usec) > trunc64(o.usec);
}

bool time::operator>=(const time& o) const
{
    return trunc64(usec) >= trunc64(o.usec);
}

time time::operator+(const time& o) const
{
    time r = *this;
    r.usec += o.usec;
    return r;
}

time time::operator-(const time& o) const
{
    time r = *this;
    r.usec -= o.usec;
    return r;
}

time& time::operator+=(const time& o)
{
    usec += o.usec;
    return *this;
}

time& time::operator-=(const time& o)
{
    usec -= o.usec;
    return *this;
}

namespace time_code {

bool parse(const std::string& input, time& target)
{
    if (input.empty())
        return false;
    std::string text = input;
    int mode = 0; // 0 replace, 1 add, -1 subtract
    if (text[0] == '+') {
        mode = 1;
        text.erase(0, 1);
    } else if (text[0] == '-') {
        mode = -1;
        text.erase(0, 1);
    }

    std::int64_t fields[4] = {0, 0, 0, 0}; // frames, seconds, minutes, hours
    if (text.find(':') != std::string::npos) {
        for (int i = 0; i < 4; ++i) {
            const auto colon = text.rfind(':');
            if (colon == std::string::npos) {
                fields[i] = read_int(text);
                text.clear();
            } else {
                fields[i] = read_int(text.substr(colon + 1));
                text.resize(colon);
            }
        }
    } else {
        for (int i = 0; i < 3 && !text.empty(); ++i) {
            const std::size_t take = text.size() < 2 ? text.size() : 2;
            if (i == 0 && text.size() < 3) {
                fields[0] = read_int(text);
                text.clear();
                break;
            }
            fields[i] = read_int(text.substr(text.size() - take));
            text.erase(text.size() - take);
        }
        if (!text.empty())
            fields[3] = read_int(text);
    }
    for (auto& f : fields)
        if (f < 0)
            f = 0;

    const time parsed = time::from_time_code(fields[3], fields[2], fields[1], fields[0]);
    if (mode == 0)
        target = parsed;
    else if (mode > 0)
        target.usec += parsed.usec;
    else
        target.usec -= parsed.usec;
    return true;
}

} // namespace time_code

} // namespace kesa::timing
