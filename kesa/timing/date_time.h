// Calendar date and wall-clock time: log records, file names, version dates.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "kesa/jsonable.h"
#include "kesa/serializable.h"

namespace kesa::timing {

/// Eight 16-bit fields plus the two separators used when formatting. Nothing
/// is normalised or checked: fields hold what they were given.
class date_time : public kesa::serializable<date_time>, public kesa::jsonable {
public:
    std::int16_t year = 1;
    std::int16_t month = 1;
    std::int16_t day = 1;
    std::int16_t day_of_week = 0;
    std::int16_t hour = 0;
    std::int16_t minute = 0;
    std::int16_t second = 0;
    std::int16_t milliseconds = 0;
    std::string date_separator = "/";
    std::string time_separator = ":";

    /// The current local date and time, day of week included.
    date_time();
    date_time(int year, int month, int day);
    date_time(int year, int month, int day, int day_of_week, int hour, int minute, int second,
              int milliseconds);
    /// The date and time of a Julian day number with the time of day as a fraction.
    explicit date_time(double day_number);

    date_time(const date_time&) = default;
    date_time& operator=(const date_time&) = default;
    date_time(date_time&&) = default;
    date_time& operator=(date_time&&) = default;
    ~date_time() override = default;

    /// The process-wide blank value 0001-01-01 00:00:00.000 marking "never set".
    static const date_time& unset_date();

    /// The value under `key` of a JSON object; the blank value when missing.
    static date_time read_json_key(const nlohmann::json& j, const std::string& key);

    void from_json(const nlohmann::json& j) override;
    void to_json(nlohmann::json& j) const override;

    bool operator==(const date_time& o) const;
    bool operator!=(const date_time& o) const { return !(*this == o); }
    bool operator<(const date_time& o) const;
    bool operator>(const date_time& o) const;

    double to_day_number() const;
    date_time next_day() const;
    date_time previous_day() const;
    double to_milliseconds() const;

    /// 2025/07/10 with the default separator.
    std::string format_year() const;
    /// 09:05:07 with the default separator.
    std::string format_hour() const;
    /// 2025/07/10 02:05 PM.
    std::string to_string() const;
    /// 10 Jul 2025.
    std::string to_long_date_string() const;
    /// "Jan" to "Dec"; any other month value gives "The Ides of March".
    static std::string month_abbreviation(int month);
};

/// Stream form: the eight fields as numbers separated by single spaces, in the
/// order year, month, day_of_week, day, hour, minute, second, milliseconds.
std::ostream& operator<<(std::ostream& os, const date_time& d);
std::istream& operator>>(std::istream& is, date_time& d);

} // namespace kesa::timing
