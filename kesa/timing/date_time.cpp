#include "kesa/timing/date_time.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <istream>
#include <ostream>

#include <sys/time.h>

#include <nlohmann/json.hpp>

#include "kesa/kesa_utils.h"

namespace kesa::timing {

namespace {

std::string two_digits(int v)
{
    std::string s = std::to_string(v);
    if (v < 10)
        s.insert(s.begin(), '0');
    return s;
}

/// The local broken-down time of one second. `localtime_r` takes a
/// process-wide lock (it checks the time zone on every call); every thread
/// keeps the second it converted last, so the log path of many threads
/// converts once per second each instead of once per message.
const std::tm& local_time_of(time_t secs)
{
    thread_local time_t cached_secs = -1;
    thread_local std::tm cached{};
    if (secs != cached_secs) {
        localtime_r(&secs, &cached);
        cached_secs = secs;
    }
    return cached;
}

} // namespace

date_time::date_time()
{
    timeval tv{};
    gettimeofday(&tv, nullptr);
    const std::tm& tm = local_time_of(tv.tv_sec);
    year = static_cast<std::int16_t>(tm.tm_year + 1900);
    month = static_cast<std::int16_t>(tm.tm_mon + 1);
    day = static_cast<std::int16_t>(tm.tm_mday);
    day_of_week = static_cast<std::int16_t>(tm.tm_wday);
    hour = static_cast<std::int16_t>(tm.tm_hour);
    minute = static_cast<std::int16_t>(tm.tm_min);
    second = static_cast<std::int16_t>(tm.tm_sec);
    milliseconds = static_cast<std::int16_t>(tv.tv_usec / 1000);
}

date_time::date_time(int y, int m, int d)
    : year(static_cast<std::int16_t>(y)), month(static_cast<std::int16_t>(m)), day(static_cast<std::int16_t>(d))
{
}

date_time::date_time(int y, int m, int d, int dow, int h, int mi, int s, int ms)
    : year(static_cast<std::int16_t>(y)), month(static_cast<std::int16_t>(m)),
      day(static_cast<std::int16_t>(d)), day_of_week(static_cast<std::int16_t>(dow)),
      hour(static_cast<std::int16_t>(h)), minute(static_cast<std::int16_t>(mi)),
      second(static_cast<std::int16_t>(s)), milliseconds(static_cast<std::int16_t>(ms))
{
}

date_time::date_time(double day_number)
{
    // Richards' inverse of the Julian day number; half a millisecond is added
    // so the time of day rounds to the nearest millisecond.
    const double x = day_number + 0.0005 / 86400.0;
    const double jf = std::floor(x);
    const std::int64_t j = static_cast<std::int64_t>(jf);
    const std::int64_t f = j + 1401 + (((4 * j + 274277) / 146097) * 3) / 4 - 38;
    const std::int64_t e = 4 * f + 3;
    const std::int64_t g = (e % 1461) / 4;
    const std::int64_t h = 5 * g + 2;
    day = static_cast<std::int16_t>((h % 153) / 5 + 1);
    month = static_cast<std::int16_t>(((h / 153 + 2) % 12) + 1);
    year = static_cast<std::int16_t>(e / 1461 - 4716 + (14 - month) / 12);

    double r = (x - jf) * 86400000.0;
    hour = static_cast<std::int16_t>(std::floor(r / 3600000.0));
    r -= hour * 3600000.0;
    minute = static_cast<std::int16_t>(std::floor(r / 60000.0));
    r -= minute * 60000.0;
    second = static_cast<std::int16_t>(std::floor(r / 1000.0));
    milliseconds = static_cast<std::int16_t>(std::floor(r - second * 1000.0));
    day_of_week = 0;
}

const date_time& date_time::unset_date()
{
    static const date_time blank(1, 1, 1);
    return blank;
}

date_time date_time::read_json_key(const nlohmann::json& j, const std::string& key)
{
    date_time result(1, 1, 1);
    if (!json::read_object(j, key, result))
        return date_time(1, 1, 1);
    return result;
}

void date_time::from_json(const nlohmann::json& j)
{
    year = json::get_int16(j, "year");
    month = json::get_int16(j, "month");
    day_of_week = json::get_int16(j, "day_of_week");
    day = json::get_int16(j, "day");
    hour = json::get_int16(j, "hour");
    minute = json::get_int16(j, "minute");
    second = json::get_int16(j, "second");
    milliseconds = json::get_int16(j, "milliseconds");
}

void date_time::to_json(nlohmann::json& j) const
{
    j["year"] = year;
    j["month"] = month;
    j["day_of_week"] = day_of_week;
    j["day"] = day;
    j["hour"] = hour;
    j["minute"] = minute;
    j["second"] = second;
    j["milliseconds"] = milliseconds;
}

bool date_time::operator==(const date_time& o) const
{
    return year == o.year && month == o.month && day == o.day && day_of_week == o.day_of_week &&
           hour == o.hour && minute == o.minute && second == o.second && milliseconds == o.milliseconds;
}

bool date_time::operator<(const date_time& o) const
{
    return to_day_number() < o.to_day_number();
}

bool date_time::operator>(const date_time& o) const
{
    // A strict order: greater exactly when the day number is greater. Two
    // values that differ only in day_of_week are neither less nor greater.
    return o.to_day_number() < to_day_number();
}

double date_time::to_day_number() const
{
    // Fliegel and Van Flandern, with divisions truncating toward zero.
    const std::int32_t y = year, m = month, d = day;
    const std::int32_t a = (m - 14) / 12;
    const std::int32_t jdn = (1461 * (y + 4800 + a)) / 4 + (367 * (m - 2 - 12 * a)) / 12 -
                             (3 * ((y + 4900 + a) / 100)) / 4 + d - 32075;
    const double fraction =
        static_cast<double>(((hour * 60 * 60 + minute * 60 + second) * 1000) + milliseconds) / 86400000.0;
    return jdn + fraction;
}

date_time date_time::next_day() const
{
    return date_time(to_day_number() + 1.0);
}

date_time date_time::previous_day() const
{
    return date_time(to_day_number() - 1.0);
}

double date_time::to_milliseconds() const
{
    return to_day_number() * 86400000.0;
}

std::string date_time::format_year() const
{
    return std::to_string(year) + date_separator + two_digits(month) + date_separator + two_digits(day);
}

std::string date_time::format_hour() const
{
    return two_digits(hour) + time_separator + two_digits(minute) + time_separator + two_digits(second);
}

std::string date_time::to_string() const
{
    // 12-hour clock: 0 and 12 both read as 12 (midnight AM, noon PM).
    int h12 = hour % 12;
    if (h12 == 0)
        h12 = 12;
    const char* suffix = hour < 12 ? "AM" : "PM";
    return format_year() + " " + two_digits(h12) + time_separator + two_digits(minute) + " " + suffix;
}

std::string date_time::to_long_date_string() const
{
    return std::to_string(day) + " " + month_abbreviation(month) + " " + std::to_string(year);
}

std::string date_time::month_abbreviation(int m)
{
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (m < 1 || m > 12)
        return "The Ides of March";
    return names[m - 1];
}

std::ostream& operator<<(std::ostream& os, const date_time& d)
{
    os << static_cast<std::uint16_t>(d.year) << ' ' << static_cast<std::uint16_t>(d.month) << ' '
       << static_cast<std::uint16_t>(d.day_of_week) << ' ' << static_cast<std::uint16_t>(d.day) << ' '
       << static_cast<std::uint16_t>(d.hour) << ' ' << static_cast<std::uint16_t>(d.minute) << ' '
       << static_cast<std::uint16_t>(d.second) << ' ' << static_cast<std::uint16_t>(d.milliseconds);
    return os;
}

std::istream& operator>>(std::istream& is, date_time& d)
{
    is >> d.year >> d.month >> d.day_of_week >> d.day >> d.hour >> d.minute >> d.second >> d.milliseconds;
    return is;
}

} // namespace kesa::timing
