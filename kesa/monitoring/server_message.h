// Profiling messages: the hierarchy of section names and the statistics of
// a second, as objects handed to local subscribers and as the compact JSON
// texts that travel between hosts, one text per datagram.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kesa::monitoring {

class profiler;
class profiler_node;
struct profiler_trees;

enum server_message_type : std::int32_t {
    smt_none = 0,
    smt_hierarchy = 1,
    smt_frame_data = 2,
};

/// A node of a tree of section names.
struct profiler_data_header {
    bool active_ = true;
    /// The section name; for a thread's root, the decimal thread id.
    std::string name_;
    std::vector<std::shared_ptr<profiler_data_header>> children_;

    /// Fills a node object with "c" and "n" (the form of recording headers).
    void write_json(nlohmann::json& value) const;
};

/// One profiling message. Shared read-only once handed to subscribers.
struct server_message {
    server_message_type msg_type = smt_none;
    /// Frame data: one record per section.
    std::vector<std::shared_ptr<profiler>> frame_profilers;
    /// Hierarchy: its children are the thread trees.
    profiler_data_header root;
    /// The sender's millisecond clock when the message was built; only
    /// comparable between messages of one host.
    std::int64_t timestamp = 0;
    /// The sender's server name.
    std::string host;
};

/// Deepest JSON nesting a received text may have; deeper texts are refused
/// before they are parsed.
constexpr int max_json_depth = 256;

/// Appends to `parent`'s children a header for `node` and its subtree.
void copy_hierarchy(const profiler_node& node, profiler_data_header& parent);

/// Appends the JSON text of a hierarchy message for the trees; false (and
/// an error logged) when it cannot be written. The caller holds the trees'
/// lock.
bool write_hierarchy_json(const profiler_trees& trees, const std::string& host, std::ostream& os);
/// The same for a frame-data message.
bool write_frame_json(const profiler_trees& trees, const std::string& host, std::ostream& os);

/// Parses one received text into a fresh message; true when it now holds a
/// hierarchy or a frame-data message. JSON errors are logged.
bool parse_server_message(std::string_view text, server_message& message);

/// Reads a node object (or any value) into `header`, children included.
void read_hierarchy_node_json(const nlohmann::json& value, profiler_data_header& header);

/// True when no array or object of the text nests deeper than `max_depth`
/// (strings are skipped; the text need not be valid JSON).
bool json_depth_within(std::string_view text, int max_depth);

} // namespace kesa::monitoring
