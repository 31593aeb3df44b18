// The product's name and version as fixed when the program is built.
#pragma once

namespace kesa::build {

inline constexpr const char* product_name = "Tavin";
inline constexpr int version_major = 11;
inline constexpr int version_minor = 5;
inline constexpr const char* build_text = "13437";
/// 128 marks a lab build; anything else a show build.
inline constexpr int build_kind = 134;
inline constexpr int build_year = 2025;
inline constexpr int build_month = 7;
inline constexpr int build_day = 10;

/// Product name and full version, as the log file header, crash reports and
/// event-log entries show it.
inline constexpr const char* product_and_version = "Tavin 11.5.13437";

} // namespace kesa::build
