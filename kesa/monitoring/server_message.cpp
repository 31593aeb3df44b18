#include "kesa/monitoring/server_message.h"

#include <cmath>
#include <limits>
#include <ostream>

#include <nlohmann/json.hpp>

#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler_tree.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/timing/clock.h"

namespace kesa::monitoring {

namespace {

using json = nlohmann::json;

const json& null_json()
{
    static const json value;
    return value;
}

/// The value under `key`, or null when the object has none.
const json& member(const json& object, const char* key)
{
    const auto it = object.find(key);
    return it == object.end() ? null_json() : *it;
}

[[noreturn]] void throw_type(const json& value, const char* expected)
{
    throw json::type_error::create(302, std::string("type must be ") + expected + ", but is " + value.type_name(),
                                   &value);
}

/// A JSON number (and, when `allow_bool`, true or false as 1 or 0) as an
/// integer of type T; a fraction is cut towards zero, a value outside T is
/// refused rather than wrapped.
template <class T>
T read_integer(const json& value, bool allow_bool)
{
    if (value.is_boolean()) {
        if (!allow_bool)
            throw_type(value, "number");
        return value.get<bool>() ? 1 : 0;
    }
    constexpr double low = static_cast<double>(std::numeric_limits<T>::min());
    constexpr double high = static_cast<double>(std::numeric_limits<T>::max());
    constexpr auto max_value = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v <= max_value)
            return static_cast<T>(v);
    } else if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= static_cast<std::int64_t>(std::numeric_limits<T>::min()) &&
            (v < 0 || static_cast<std::uint64_t>(v) <= max_value))
            return static_cast<T>(v);
    } else if (value.is_number_float()) {
        const double v = std::trunc(value.get<double>());
        // high + 1 is exact for the widths used here; comparing below it
        // keeps the conversion defined.
        if (v >= low && v < high + 1.0)
            return static_cast<T>(v);
    } else {
        throw_type(value, "number");
    }
    throw json::out_of_range::create(406, "number " + value.dump() + " is out of range", &value);
}

/// A section id: the 32 bits of any integer from -2^31 to 2^32 - 1.
std::uint32_t read_id(const json& value)
{
    if (value.is_number_integer() && !value.is_number_unsigned() && value.get<std::int64_t>() < 0)
        return static_cast<std::uint32_t>(read_integer<std::int32_t>(value, true));
    if (value.is_number_float() && value.get<double>() < 0.0)
        return static_cast<std::uint32_t>(read_integer<std::int32_t>(value, true));
    return read_integer<std::uint32_t>(value, true);
}

double read_double(const json& value)
{
    if (!value.is_number())
        throw_type(value, "number");
    return value.get<double>();
}

/// Calls `f` for each element: the items of an array, the values of an
/// object in key order, nothing for null, the value itself otherwise.
template <class F>
void for_each_element(const json& value, F&& f)
{
    if (value.is_null())
        return;
    if (value.is_array() || value.is_object()) {
        for (const json& element : value)
            f(element);
        return;
    }
    f(value);
}

json statistics_json(const profiler& record)
{
    json value = json::object();
    value["cpu_last"] = record.get_cpu_last();
    value["cpu_max"] = record.get_cpu_max();
    value["cpu_min"] = record.get_cpu_min();
    value["cpu_total"] = record.get_cpu_total();
    value["cpu_usage"] = record.get_cpu_usage();
    value["gpu_last"] = record.get_gpu_last();
    value["gpu_max"] = record.get_gpu_max();
    value["gpu_min"] = record.get_gpu_min();
    value["gpu_total"] = record.get_gpu_total();
    value["gpu_usage"] = record.get_gpu_usage();
    value["id"] = record.get_id();
    value["num_iter"] = record.get_num_iter();
    return value;
}

using side_keys = const char* const[5];
side_keys cpu_keys = {"cpu_last", "cpu_min", "cpu_max", "cpu_total", "cpu_usage"};
side_keys gpu_keys = {"gpu_last", "gpu_min", "gpu_max", "gpu_total", "gpu_usage"};

side_values read_side(const json& element, side_keys& keys, std::int32_t count)
{
    side_values side;
    side.count = count;
    side.last = read_double(member(element, keys[0]));
    side.min = read_double(member(element, keys[1]));
    side.max = read_double(member(element, keys[2]));
    side.total = read_double(member(element, keys[3]));
    side.usage = read_double(member(element, keys[4]));
    return side;
}

void read_frame_json(const json& list, server_message& message)
{
    for_each_element(list, [&](const json& element) {
        auto record = std::make_shared<profiler>();
        message.frame_profilers.push_back(record);
        if (!element.is_object())
            throw_type(element, "object");
        record->set_id(read_id(member(element, "id")));
        const std::int32_t count = read_integer<std::int32_t>(member(element, "num_iter"), true);
        // The GPU count is not sent: it is the CPU count.
        record->set_statistics(read_side(element, cpu_keys, count), read_side(element, gpu_keys, count));
    });
}

void log_json_error(const char* prefix, const json::exception& e)
{
    log_error() << prefix << e.what() << "\n exception id: " << e.id;
}

const char* const frame_prefix = "Profiler: Exception raised during frame data serialization: ";
const char* const hierarchy_prefix = "Profiler: Exception raised during header data serialization: ";
const char* const parse_prefix = "Profiler: Exception raised during server message serialization: ";

} // namespace

void profiler_data_header::write_json(nlohmann::json& value) const
{
    value["n"] = name_;
    value["c"] = nullptr;
    for (const auto& child : children_) {
        json node = json::object();
        child->write_json(node);
        value["c"].push_back(std::move(node));
    }
}

void profiler_node::write_hierarchy_json(nlohmann::json& value) const
{
    value["n"] = profiler_.get_name();
    bool active = profiler_.is_enabled();
    if (const std::shared_ptr<profiler_node> parent = get_parent())
        active = active && parent->profiler_.is_enabled();
    value["a"] = active;
    value["c"] = nullptr;
    for (const auto& [id, child] : children_) {
        json node = json::object();
        child->write_hierarchy_json(node);
        value["c"].push_back(std::move(node));
    }
}

void profiler_node::write_values_json(nlohmann::json& list, bool is_root) const
{
    if (!profiler_.is_enabled())
        return;
    // A running section's statistics are still changing: it waits for the
    // next message, its finished children do not.
    if (!is_root && !profiler_.is_running())
        list.push_back(statistics_json(profiler_));
    for (const auto& [id, child] : children_)
        child->write_values_json(list, false);
}

void copy_hierarchy(const profiler_node& node, profiler_data_header& parent)
{
    auto header = std::make_shared<profiler_data_header>();
    header->active_ = node.get_profiler().is_enabled();
    header->name_ = node.get_profiler().get_name();
    for (const auto& [id, child] : node.children_)
        copy_hierarchy(*child, *header);
    parent.children_.push_back(std::move(header));
}

bool write_hierarchy_json(const profiler_trees& trees, const std::string& host, std::ostream& os)
{
    try {
        json c;
        trees.for_each_tree([&c](const profiler_tree& tree) {
            json node = json::object();
            tree.root->write_hierarchy_json(node);
            c.push_back(std::move(node));
        });
        json message = json::object();
        message["root"]["c"] = std::move(c);
        message["msg_type"] = static_cast<std::int32_t>(smt_hierarchy);
        message["timestamp"] = static_cast<std::int64_t>(timing::get_time_ms());
        message["host"] = host;
        os << message.dump();
        return true;
    } catch (const json::exception& e) {
        log_json_error(hierarchy_prefix, e);
        return false;
    }
}

bool write_frame_json(const profiler_trees& trees, const std::string& host, std::ostream& os)
{
    try {
        json list;
        trees.for_each_tree([&list](const profiler_tree& tree) { tree.root->write_values_json(list, true); });
        json message = json::object();
        message["msg_type"] = static_cast<std::int32_t>(smt_frame_data);
        message["timestamp"] = static_cast<std::int64_t>(timing::get_time_ms());
        message["host"] = host;
        message["frame_profilers"] = std::move(list);
        os << message.dump();
        return true;
    } catch (const json::exception& e) {
        log_json_error(frame_prefix, e);
        return false;
    }
}

void read_hierarchy_node_json(const nlohmann::json& value, profiler_data_header& header)
{
    if (!value.is_object())
        return;
    if (const auto n = value.find("n"); n != value.end())
        header.name_ = n->get<std::string>();
    if (const auto a = value.find("a"); a != value.end())
        header.active_ = a->get<bool>();
    if (const auto c = value.find("c"); c != value.end()) {
        for_each_element(*c, [&](const json& element) {
            auto child = std::make_shared<profiler_data_header>();
            read_hierarchy_node_json(element, *child);
            header.children_.push_back(std::move(child));
        });
    }
}

bool json_depth_within(std::string_view text, int max_depth)
{
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

bool parse_server_message(std::string_view text, server_message& message)
{
    try {
        // The readers below recurse once per level: a datagram of brackets
        // must not exhaust the receiving thread's stack.
        if (!json_depth_within(text, max_json_depth)) {
            log_error() << parse_prefix << "the text nests deeper than " << max_json_depth << " levels";
            return false;
        }
        const json value = json::parse(text.begin(), text.end(), nullptr, true, false);
        if (!value.is_object())
            return false;
        const auto type = value.find("msg_type");
        if (type == value.end())
            return false;
        message.msg_type = static_cast<server_message_type>(read_integer<std::int32_t>(*type, false));
        message.timestamp = read_integer<std::int64_t>(member(value, "timestamp"), false);
        message.host = member(value, "host").get<std::string>();
        if (message.msg_type == smt_hierarchy) {
            const auto root = value.find("root");
            if (root == value.end())
                return false;
            read_hierarchy_node_json(*root, message.root);
            return true;
        }
        if (message.msg_type == smt_frame_data) {
            const auto list = value.find("frame_profilers");
            if (list == value.end())
                return false;
            read_frame_json(*list, message);
            return true;
        }
        return false;
    } catch (const json::exception& e) {
        log_json_error(parse_prefix, e);
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace kesa::monitoring
