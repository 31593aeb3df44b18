// Constants the application layer shares: the server discovery tags, the
// project's file extensions, the fields of a media conversion request, the
// TLN default group and the profiler's column titles.
#pragma once

#include <array>

namespace kesa {

/// Server discovery messages (tag-per-line XML, lists joined by "|").
inline constexpr const char* TAG_SERVER_DISCOVERY_REQUEST = "server_discovery_request";
inline constexpr const char* TAG_SERVER_DISCOVERY_REPLY = "server_discovery_reply";
inline constexpr const char* TAG_REMOVE_SERVER = "remove_server_from_ring";
inline constexpr const char* TAG_SERVER_NAME = "server_name";
inline constexpr const char* TAG_RECIPIENTS = "recipients";
inline constexpr const char* TAG_PORTS = "ports";

/// The files of a project share its base path.
inline constexpr const char* io_file_extension = ".io";
inline constexpr const char* project_file_extension = ".svd";
inline constexpr const char* compressed_project_file_extension = ".svz";
inline constexpr const char* workspace_file_extension = ".uuc";

/// Fields of a media conversion request, with their tags.
inline constexpr std::array<const char*, 9> conversion_fields = {
    "tmp_dir", "src_path", "src_fr", "src_lb", "src_ub", "dest_path", "dest_fr", "dest_lb", "dest_ub"};
inline constexpr std::array<const char*, 9> conversion_open_tags = {
    "<tmp_dir>", "<src_path>", "<src_fr>", "<src_lb>", "<src_ub>", "<dest_path>", "<dest_fr>", "<dest_lb>", "<dest_ub>"};
inline constexpr std::array<const char*, 9> conversion_close_tags = {
    "</tmp_dir>", "</src_path>", "</src_fr>", "</src_lb>", "</src_ub>",
    "</dest_path>", "</dest_fr>", "</dest_lb>", "</dest_ub>"};

/// The multicast group a new TLN tracking endpoint starts with.
inline constexpr const char* tln_default_multicast_group = "236.10.10.10";

/// Profiler column titles by measure: the menu's buttons and the column.
inline constexpr std::array<const char*, 9> profiler_column_titles = {
    "Call/Sec", "CPU Min", "CPU Avg", "CPU Max", "CPU Usage", "GPU Min", "GPU Avg", "GPU Max", "GPU Usage"};
inline constexpr std::array<const char*, 9> profiler_column_short_titles = {
    "Calls/Sec", "Min", "Avg", "Max", "%", "Min", "Avg", "Max", "%"};

} // namespace kesa
