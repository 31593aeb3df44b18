// The network log's record text and settings element, without the network.
#include <sstream>

#include <gtest/gtest.h>

#include "kesa/network_log_manager.h"
#include "tests/support/test_support.h"

using kesa::log_record;
using kesa::network_log_manager;

TEST(network_log_text, six_escaped_fields_that_read_back)
{
    log_record r;
    r.id = 42;
    r.time.year = 2025;
    r.time.month = 7;
    r.time.day_of_week = 4;
    r.time.day = 10;
    r.time.hour = 14;
    r.time.minute = 3;
    r.time.second = 22;
    r.time.milliseconds = 9;
    r.module = "global.io.artnet";
    r.level = kesa::log_level_warning;
    r.message = "a<b & c\nsecond line";
    r.server_name = "node-a";
    const std::string text = network_log_manager::to_text(r);
    EXPECT_EQ(text, "<id>\n42\n</id>\n<time>\n2025 7 4 10 14 3 22 9\n</time>\n<module>\nglobal.io.artnet\n</module>\n"
                    "<level>\n1\n</level>\n<message>\na&lt;b &amp; c&#xA;second line\n</message>\n"
                    "<server_name>\nnode-a\n</server_name>\n");

    log_record back;
    ASSERT_TRUE(network_log_manager::parse(text, back));
    EXPECT_EQ(back.id, 42);
    EXPECT_EQ(back.time.minute, 3);
    EXPECT_EQ(back.time.milliseconds, 9);
    EXPECT_EQ(back.module, r.module);
    EXPECT_EQ(back.level, r.level);
    EXPECT_EQ(back.message, r.message);
    EXPECT_EQ(back.server_name, r.server_name);
}

TEST(network_log_text, texts_that_are_not_records)
{
    log_record r;
    r.module = "m";
    r.message = "text";
    r.server_name = "b";
    const std::string good = network_log_manager::to_text(r);
    const auto cut = [&](const std::string& field) {
        const std::string open = "<" + field + ">";
        const std::string close = "</" + field + ">\n";
        std::string t = good;
        const auto from = t.find(open);
        t.erase(from, t.find(close) + close.size() - from);
        return t;
    };
    struct row {
        const char* what;
        std::string text;
        bool is_record;
    };
    const row rows[] = {
        {"the record", good, true},
        {"an unknown field besides", "<extra>\n1\n</extra>\n" + good, true},
        {"empty", "", false},
        {"plain words", "hello there", false},
        {"no server_name", cut("server_name"), false},
        {"no id", cut("id"), false},
        {"a level that is no number", "<level>\nhigh\n</level>\n" + cut("level"), false},
        {"a time that is no date", "<time>\nnow\n</time>\n" + cut("time"), false},
        {"cut inside a field", good.substr(0, good.size() - 10), false},
    };
    for (const row& c : rows) {
        log_record out;
        EXPECT_EQ(network_log_manager::parse(c.text, out), c.is_record) << c.what;
    }
}

TEST(network_log_settings, element_around_the_mesh_and_other_elements_left_alone)
{
    network_log_manager log;
    log.get_network().set_servers("a", {{"a", "127.0.0.1", false}, {"b", "127.0.0.2", false}});
    log.get_network().set_subscription("a", "b", true);
    std::ostringstream out;
    log.write_xml(out);
    EXPECT_EQ(out.str(), "<network_log_manager>\n<network>\n<mesh_network>\n<server>\n<name>\na\n</name>\n"
                         "<destinations>\nb\n</destinations>\n</server>\n<server>\n<name>\nb\n</name>\n</server>\n"
                         "<port>\n55507\n</port>\n<multicast_ip>\n\n</multicast_ip>\n</mesh_network>\n\n</network>\n"
                         "</network_log_manager>\n");

    network_log_manager other;
    std::istringstream not_ours("<network_log_other>\n" + out.str());
    other.read_xml(not_ours);
    EXPECT_EQ(not_ours.tellg(), 0);
    EXPECT_TRUE(other.get_network().get_server_names().empty());

    std::istringstream in(out.str() + "<next>\n");
    other.read_xml(in);
    EXPECT_TRUE(other.get_network().is_subscribed("a", "b"));
    EXPECT_EQ(other.get_network().get_port(), 55507);
    std::string rest;
    in >> rest;
    EXPECT_EQ(rest, "<next>");
}
