// Profiling messages: the JSON texts of hierarchy and frame-data messages
// (checked against Python's json module), the local messages built from the
// trees, and the strict reading of received texts.
#include <cmath>
#include <sstream>

#include <gtest/gtest.h>

#include "kesa/monitoring/profiler_tree.h"
#include "kesa/monitoring/section_id.h"
#include "kesa/monitoring/server_message.h"
#include "kesa/monitoring/thread_usage.h"
#include "tests/monitoring/profiler_v2_support.h"

namespace mon = kesa::monitoring;
using kesa::test::log_capture;
using kesa::test::quiet_store;

namespace {

/// The text with the digits of its "timestamp" replaced by T.
std::string without_timestamp(std::string text)
{
    const std::string key = "\"timestamp\":";
    const std::size_t at = text.find(key);
    if (at != std::string::npos) {
        const std::size_t digits = at + key.size();
        const std::size_t end = text.find_first_not_of("0123456789", digits);
        text.replace(digits, end - digits, "T");
    }
    return text;
}

std::string frame_text(quiet_store& store)
{
    std::ostringstream os;
    std::lock_guard<std::recursive_mutex> lock(store.get_mutex());
    EXPECT_TRUE(mon::write_frame_json(*store.get_trees(), "host-a", os));
    return os.str();
}

std::string hierarchy_text(quiet_store& store)
{
    std::ostringstream os;
    std::lock_guard<std::recursive_mutex> lock(store.get_mutex());
    EXPECT_TRUE(mon::write_hierarchy_json(*store.get_trees(), "host-a", os));
    return os.str();
}

mon::profiler& record_of(quiet_store& store, std::uint32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(store.get_mutex());
    return store.get_trees()->trees.at(mon::current_thread_id())->nodes.at(id)->get_profiler();
}

/// Ids of a parsed frame-data text, in order.
std::vector<std::uint32_t> ids_of(const std::string& text)
{
    mon::server_message message;
    EXPECT_TRUE(mon::parse_server_message(text, message)) << text;
    std::vector<std::uint32_t> ids;
    for (const auto& record : message.frame_profilers)
        ids.push_back(record->get_id());
    return ids;
}

const std::string max_double = "1.7976931348623157e+308";

TEST(profiling_messages, a_section_never_measured_in_the_period)
{
    quiet_store store;
    store.enable_quietly(true);
    const std::uint32_t id = store.begin_section("A", false);
    store.end_section("A");
    store.reset_statistics(false);
    EXPECT_EQ(without_timestamp(frame_text(store)),
              "{\"frame_profilers\":[{\"cpu_last\":0.0,\"cpu_max\":0.0,\"cpu_min\":" + max_double +
                  ",\"cpu_total\":0.0,\"cpu_usage\":0.0,\"gpu_last\":0.0,\"gpu_max\":0.0,\"gpu_min\":" +
                  max_double + ",\"gpu_total\":0.0,\"gpu_usage\":0.0,\"id\":" + std::to_string(id) +
                  ",\"num_iter\":0}],\"host\":\"host-a\",\"msg_type\":2,\"timestamp\":T}");
    EXPECT_EQ(without_timestamp(hierarchy_text(store)),
              "{\"host\":\"host-a\",\"msg_type\":1,\"root\":{\"c\":[{\"a\":true,\"c\":[{\"a\":true,\"c\":null,\"n\":"
              "\"A\"}],\"n\":\"" +
                  std::to_string(mon::current_thread_id()) + "\"}]},\"timestamp\":T}");
}

TEST(profiling_messages, a_host_without_trees)
{
    quiet_store store;
    const std::string frame = frame_text(store);
    const std::string hierarchy = hierarchy_text(store);
    EXPECT_EQ(without_timestamp(frame), "{\"frame_profilers\":null,\"host\":\"host-a\",\"msg_type\":2,\"timestamp\":T}");
    EXPECT_EQ(without_timestamp(hierarchy), "{\"host\":\"host-a\",\"msg_type\":1,\"root\":{\"c\":null},\"timestamp\":T}");
    mon::server_message message;
    ASSERT_TRUE(mon::parse_server_message(frame, message));
    EXPECT_EQ(message.msg_type, mon::smt_frame_data);
    EXPECT_TRUE(message.frame_profilers.empty());
    mon::server_message tree;
    ASSERT_TRUE(mon::parse_server_message(hierarchy, tree));
    EXPECT_EQ(tree.msg_type, mon::smt_hierarchy);
    EXPECT_EQ(tree.host, "host-a");
    EXPECT_TRUE(tree.root.children_.empty());
}

TEST(profiling_messages, disabled_and_running_sections)
{
    quiet_store store;
    store.enable_quietly(true);
    const std::uint32_t a = store.begin_section("A", false);
    store.begin_section("A1", false);
    store.end_section("A1");
    store.end_section("A");
    const std::uint32_t b = store.begin_section("B", false);
    const std::uint32_t b1 = store.begin_section("B1", false);
    store.end_section("B1"); // B stays open
    store.set_section_enabled(mon::current_thread_id(), a, false);

    // A disabled section goes with all its descendants; a running one is
    // left out, its finished children are not.
    EXPECT_EQ(ids_of(frame_text(store)), std::vector<std::uint32_t>{b1});

    // "a" is false below a disabled parent, while the local message keeps
    // the section's own state.
    const std::string thread = std::to_string(mon::current_thread_id());
    const std::string hierarchy = without_timestamp(hierarchy_text(store));
    EXPECT_NE(hierarchy.find("{\"a\":false,\"c\":[{\"a\":false,\"c\":null,\"n\":\"A1\"}],\"n\":\"A\"}"),
              std::string::npos)
        << hierarchy;
    const auto local = store.get_network_manager()->make_hierarchy_message();
    ASSERT_EQ(local->root.children_.size(), 1u);
    const mon::profiler_data_header& root = *local->root.children_[0];
    EXPECT_EQ(root.name_, thread);
    ASSERT_FALSE(root.children_.empty());
    const auto& first = *root.children_[a < b ? 0 : 1];
    EXPECT_EQ(first.name_, "A");
    EXPECT_FALSE(first.active_);
    ASSERT_EQ(first.children_.size(), 1u);
    EXPECT_TRUE(first.children_[0]->active_);

    // The local frame message carries every node: root, disabled and running ones.
    const auto frame = store.get_network_manager()->make_frame_message();
    EXPECT_EQ(frame->msg_type, mon::smt_frame_data);
    EXPECT_EQ(frame->host, "host-a");
    EXPECT_EQ(frame->frame_profilers.size(), 5u);
}

TEST(profiling_messages, python_reads_and_writes_them_byte_for_byte)
{
    quiet_store store;
    store.enable_quietly(true);
    // Names with quotes, backslashes, control characters and UTF-8.
    const std::vector<std::string> names = {"render \"main\"", "C:\\clips", "tab\there\x01", "caf\xc3\xa9 \xe2\x9c\x93"};
    std::vector<std::uint32_t> ids;
    for (const std::string& name : names) {
        ids.push_back(store.begin_section(name, false));
        store.end_section(name);
    }
    const double awkward[] = {0.1 + 0.2, 1e-05, 123456.789, 2.5e-300, 1e+16, 0.0001, 33.333333333333336};
    for (std::size_t i = 0; i < ids.size(); ++i) {
        mon::side_values cpu{static_cast<std::int32_t>(i * 40), awkward[i], awkward[i + 1], awkward[i + 2],
                             awkward[i + 3], 12.5};
        mon::side_values gpu{cpu.count, 0.25, 0.125, 4.0, 1e3, 99.9};
        record_of(store, ids[i]).set_statistics(cpu, gpu);
    }
    quiet_store empty("empty");
    const std::vector<std::string> texts = {frame_text(store), hierarchy_text(store), frame_text(empty)};
    EXPECT_EQ(kesa::test::python_canonical(texts), texts);

    // Parsed back: the statistics and ids as they were.
    mon::server_message message;
    ASSERT_TRUE(mon::parse_server_message(texts[0], message));
    ASSERT_EQ(message.frame_profilers.size(), ids.size());
    for (const auto& record : message.frame_profilers) {
        const mon::profiler& original = record_of(store, record->get_id());
        EXPECT_EQ(record->get_num_iter(), original.get_num_iter());
        EXPECT_EQ(record->get_gpu_count(), original.get_num_iter()) << "the GPU count is the CPU count";
        EXPECT_EQ(record->get_cpu_last(), original.get_cpu_last());
        EXPECT_EQ(record->get_cpu_min(), original.get_cpu_min());
        EXPECT_EQ(record->get_cpu_total(), original.get_cpu_total());
        EXPECT_EQ(record->get_gpu_usage(), original.get_gpu_usage());
        EXPECT_TRUE(record->get_name().empty());
        EXPECT_TRUE(record->is_enabled());
    }
    mon::server_message hierarchy;
    ASSERT_TRUE(mon::parse_server_message(texts[1], hierarchy));
    ASSERT_EQ(hierarchy.root.children_.size(), 1u);
    std::vector<std::string> read;
    for (const auto& child : hierarchy.root.children_[0]->children_)
        read.push_back(child->name_);
    std::vector<std::string> sorted_by_id(names.size());
    std::vector<std::pair<std::uint32_t, std::string>> order;
    for (std::size_t i = 0; i < names.size(); ++i)
        order.emplace_back(ids[i], names[i]);
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i)
        sorted_by_id[i] = order[i].second;
    EXPECT_EQ(read, sorted_by_id) << "children in ascending id order";
}

TEST(profiling_messages, non_finite_statistics_are_written_null_and_refused)
{
    quiet_store store;
    store.enable_quietly(true);
    const std::uint32_t id = store.begin_section("A", false);
    store.end_section("A");
    record_of(store, id).set_statistics({1, 1.0, 1.0, 1.0, 1.0, 0.1},
                                        {1, 1.0, 1.0, 1.0, 1.0, std::numeric_limits<double>::infinity()});
    const std::string text = frame_text(store);
    EXPECT_NE(text.find("\"gpu_usage\":null"), std::string::npos);
    log_capture log;
    mon::server_message message;
    EXPECT_FALSE(mon::parse_server_message(text, message));
    EXPECT_EQ(log.containing("exception id: 302").size(), 1u);
}

TEST(profiling_messages, invalid_utf8_fails_the_writing)
{
    quiet_store store("bad\xff");
    log_capture log;
    std::ostringstream os;
    EXPECT_FALSE(mon::write_frame_json(*store.get_trees(), "bad\xff", os));
    EXPECT_FALSE(mon::write_hierarchy_json(*store.get_trees(), "bad\xff", os));
    EXPECT_EQ(log.containing("Profiler: Exception raised during frame data serialization: ").size(), 1u);
    EXPECT_EQ(log.containing("Profiler: Exception raised during header data serialization: ").size(), 1u);
}

std::string statistics(const std::string& replace_key = "", const std::string& with = "")
{
    std::string object = "{";
    const char* keys[] = {"cpu_last", "cpu_max", "cpu_min", "cpu_total", "cpu_usage", "gpu_last",
                          "gpu_max",  "gpu_min", "gpu_total", "gpu_usage", "id",        "num_iter"};
    bool first = true;
    for (const char* key : keys) {
        if (key == replace_key && with.empty())
            continue;
        object += std::string(first ? "" : ",") + "\"" + key + "\":" + (key == replace_key ? with : "1");
        first = false;
    }
    return object + "}";
}

TEST(profiling_messages, received_texts_are_read_strictly)
{
    const std::string frame_head = "{\"host\":\"b\",\"timestamp\":5,\"msg_type\":2,\"frame_profilers\":";
    const std::string tree_head = "{\"host\":\"b\",\"timestamp\":5,\"msg_type\":1,\"root\":";
    struct parse_case {
        std::string text;
        bool accepted;
        /// Logged error id; empty when nothing is logged.
        std::string logged;
    };
    const std::string deep = tree_head + std::string(300, '[') + std::string(300, ']') + "}";
    const parse_case cases[] = {
        {frame_head + "[" + statistics() + "]}", true, ""},
        {frame_head + "[" + statistics("gpu_usage") + "]}", false, "exception id: 302"},
        {frame_head + "[" + statistics() + "," + statistics("cpu_last", "\"1\"") + "]}", false, "exception id: 302"},
        {frame_head + "[" + statistics("num_iter", "true") + "]}", true, ""},
        {frame_head + "[" + statistics("id", "4294967295") + "]}", true, ""},
        {frame_head + "[" + statistics("id", "4294967296") + "]}", false, "exception id: 406"},
        {frame_head + "[" + statistics("num_iter", "1e300") + "]}", false, "exception id: 406"},
        {frame_head + "[7]}", false, "exception id: 302"},
        {"{\"host\":\"b\",\"timestamp\":5,\"msg_type\":2.9,\"frame_profilers\":null}", true, ""},
        {"{\"host\":\"b\",\"timestamp\":5,\"msg_type\":true,\"frame_profilers\":null}", false, "exception id: 302"},
        {"{\"host\":\"b\",\"timestamp\":5,\"msg_type\":3}", false, ""},
        {"{\"host\":\"b\",\"msg_type\":3}", false, "exception id: 302"},
        {"{\"timestamp\":5,\"msg_type\":1,\"root\":{}}", false, "exception id: 302"},
        {"{\"host\":\"b\",\"timestamp\":5,\"msg_type\":1}", false, ""},
        {"{\"host\":\"b\",\"timestamp\":5,\"msg_type\":2}", false, ""},
        {"[1,2]", false, ""},
        {"{\"host\":\"b\"}", false, ""},
        {tree_head + "{\"c\":[{\"a\":1}]}}", false, "exception id: 302"},
        {tree_head + "{\"c\":[{\"n\":5}]}}", false, "exception id: 302"},
        {"\x16\x03\x01 not json", false, "exception id: 101"},
        {"{\"host\":\"b\",\"timestamp\":5,\"msg_type\":1,\"root\":{}} trailing", false, "exception id: 101"},
        {deep, false, "nests deeper than 256 levels"},
    };
    for (const parse_case& c : cases) {
        log_capture log;
        mon::server_message message;
        EXPECT_EQ(mon::parse_server_message(c.text, message), c.accepted) << c.text.substr(0, 120);
        if (c.logged.empty()) {
            EXPECT_TRUE(log.containing("Profiler: Exception raised").empty()) << c.text.substr(0, 120);
        } else {
            EXPECT_EQ(log.containing("Profiler: Exception raised during server message serialization: ").size(), 1u)
                << c.text.substr(0, 120);
            EXPECT_EQ(log.containing(c.logged).size(), 1u) << c.text.substr(0, 120);
        }
    }

    // What an accepted text holds.
    mon::server_message frame;
    ASSERT_TRUE(mon::parse_server_message(frame_head + "[" + statistics("id", "-1") + "]}", frame));
    EXPECT_EQ(frame.frame_profilers.at(0)->get_id(), 4294967295u) << "the 32 bits of a negative id";
    mon::server_message truncated;
    ASSERT_TRUE(mon::parse_server_message(
        "{\"host\":\"b\",\"timestamp\":5.7,\"msg_type\":2.9,\"frame_profilers\":null}", truncated));
    EXPECT_EQ(truncated.msg_type, mon::smt_frame_data);
    EXPECT_EQ(truncated.timestamp, 5);

    mon::server_message tree;
    ASSERT_TRUE(mon::parse_server_message(
        tree_head + "{\"c\":[{\"n\":\"1\",\"c\":{\"x\":{\"n\":\"y\",\"a\":false},\"w\":7}},{}]}}", tree));
    ASSERT_EQ(tree.root.children_.size(), 2u);
    const auto& thread = *tree.root.children_[0];
    EXPECT_EQ(thread.name_, "1");
    ASSERT_EQ(thread.children_.size(), 2u) << "the values of an object, in key order";
    EXPECT_TRUE(thread.children_[0]->name_.empty()) << "a child that is not an object gets the defaults";
    EXPECT_TRUE(thread.children_[0]->active_);
    EXPECT_EQ(thread.children_[1]->name_, "y");
    EXPECT_FALSE(thread.children_[1]->active_);
    EXPECT_TRUE(tree.root.children_[1]->name_.empty()) << "a node without \"n\"";
    EXPECT_TRUE(tree.root.children_[1]->active_) << "a node without \"a\"";
}

} // namespace
