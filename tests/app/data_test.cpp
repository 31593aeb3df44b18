// The project data object's server map as one table of operations and the
// state each leaves; and server discovery's addressing and messages.
#include <functional>

#include <gtest/gtest.h>

#include "app/data.h"
#include "app/sivrel_model.h"
#include "tests/support/test_support.h"

namespace {

using kesa::data;

std::vector<std::string> keys(data& d)
{
    std::vector<std::string> k;
    for (auto& s : d.all_sivrel_data())
        k.push_back(s.get().get_name());
    return k;
}

TEST(project_data, server_map_operations)
{
    struct row {
        const char* name;
        std::function<void(data&)> act;
        std::function<void(data&)> check;
    };
    const auto three = [](data& d) {
        d.set_local_sivrel_id("b");
        d.get_or_create_sivrel_data("a");
        d.get_or_create_sivrel_data("c");
        d.update_sivrel_ids();
    };
    const std::vector<row> rows = {
        {"defaults", [](data&) {},
         [](data& d) {
             EXPECT_EQ(d.selected_sivrel, "-1");
             EXPECT_EQ(d.local_sivrel_id, "-1");
             EXPECT_EQ(d.default_sivrel_settings_id, "-1");
             EXPECT_FALSE(d.accurate_vsync);
             EXPECT_EQ(d.vsync_fps, 60.0);
             EXPECT_EQ(d.autosave_frequency, 5.0f);
             EXPECT_TRUE(d.gsync_time && d.individual_genlock && d.alt_tab_fix);
             EXPECT_FLOAT_EQ(d.flash_intensity, 0.3f);
             kesa::test::log_capture log;
             EXPECT_EQ(d.local_sivrel_data(), nullptr);
             EXPECT_EQ(log.containing("local_sivrel_data != 0").size(), 1u);
         }},
        {"local id keeps an existing entry",
         [](data& d) {
             d.get_or_create_sivrel_data("b").canvas_width = 640;
             d.set_local_sivrel_id("b");
         },
         [](data& d) {
             EXPECT_EQ(d.local_sivrel_data()->canvas_width, 640);
             EXPECT_EQ(d.selected_sivrel, "b");
             EXPECT_TRUE(d.sivrel_ids.empty()); // not rebuilt
         }},
        {"removing the local entry does nothing",
         [three](data& d) {
             three(d);
             d.remove_sivrel_data("b");
             d.remove_sivrel_data("zz");
         },
         [](data& d) { EXPECT_EQ(keys(d), (std::vector<std::string>{"a", "b", "c"})); }},
        {"removal selects the following key",
         [three](data& d) {
             three(d);
             d.selected_sivrel = "c";
             d.remove_sivrel_data("a");
         },
         [](data& d) {
             EXPECT_EQ(d.selected_sivrel, "b");
             EXPECT_EQ(d.sivrel_ids, (std::vector<std::string>{"b", "c"}));
         }},
        {"removing the last key keeps the selection",
         [three](data& d) {
             three(d);
             d.selected_sivrel = "c";
             d.remove_sivrel_data("c");
         },
         [](data& d) {
             EXPECT_EQ(d.selected_sivrel, "c");
             EXPECT_EQ(d.selected_sivrel_data(), nullptr);
             EXPECT_EQ(d.sivrel_ids, (std::vector<std::string>{"a", "b"}));
         }},
        {"reset leaves only the local id",
         [three](data& d) {
             three(d);
             d.reset_sivrel_data();
         },
         [](data& d) {
             EXPECT_EQ(d.sivrel_ids, (std::vector<std::string>{"b"}));
             EXPECT_EQ(d.local_sivrel_data()->canvas_width, 1280);
         }},
        {"canvas size for all entries",
         [three](data& d) {
             three(d);
             d.set_canvas_width(800, true);
             d.set_canvas_height(600, true);
         },
         [](data& d) {
             for (auto& s : d.all_sivrel_data())
                 EXPECT_TRUE(s.get().canvas_width == 800 && s.get().canvas_height == 600);
         }},
        {"canvas size without a selection changes nothing",
         [three](data& d) {
             three(d);
             d.selected_sivrel = "none";
             d.set_canvas_width(800, false);
             d.set_selected_ui_options(kesa::ui_options{.projector_x_offset = 1});
         },
         [](data& d) {
             for (auto& s : d.all_sivrel_data()) {
                 EXPECT_EQ(s.get().canvas_width, 1280);
                 EXPECT_EQ(s.get().options.projector_x_offset, 1920);
             }
         }},
        {"canvas size and options of the selected entry",
         [three](data& d) {
             three(d);
             d.selected_sivrel = "a";
             d.set_canvas_height(700, false);
             d.set_local_ui_options(kesa::ui_options{.projector_x_offset = 7});
         },
         [](data& d) {
             EXPECT_EQ(d.find_sivrel_data("a")->canvas_height, 700);
             EXPECT_EQ(d.find_sivrel_data("c")->canvas_height, 1024);
             EXPECT_EQ(d.find_sivrel_data("b")->options.projector_x_offset, 7);
             EXPECT_EQ(d.find_sivrel_data("a")->options.projector_x_offset, 1920);
         }},
        {"remote point moves between outputs",
         [three](data& d) {
             three(d);
             auto& first = d.find_sivrel_data("a")->add_output();
             first.linked_primitive_id = 5;
             auto& second = d.find_sivrel_data("c")->add_output();
             second.linked_primitive_id = 9;
             d.set_output_remote_point(5, 1.0, 2.0, 3.0);
             d.set_output_remote_point(9, 1.0, 2.0, 3.0);
         },
         [](data& d) {
             const auto outputs = d.all_outputs();
             ASSERT_EQ(outputs.size(), 2u);
             EXPECT_EQ(outputs[0].get().name, "a01");
             EXPECT_EQ(outputs[0].get().remote_point, (std::array<double, 3>{0.0, 0.0, 0.0}));
             EXPECT_EQ(outputs[1].get().remote_point, (std::array<double, 3>{1.0, 2.0, 3.0}));
             d.clear_output_remote_points();
             EXPECT_EQ(outputs[1].get().remote_point, (std::array<double, 3>{0.0, 0.0, 0.0}));
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        data d;
        r.act(d);
        r.check(d);
    }
}

TEST(server_discovery, a_request_addresses_whole_names_only)
{
    struct row {
        const char* recipients;
        bool addressed;
    };
    const row rows[] = {
        {"", true},          {"show1", true},        {"show10", false},       {"show10|show1", true},
        {"show1|show10", true}, {"show|show11", false}, {"SHOW1", true},       {"xshow1|show1x", false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.recipients);
        EXPECT_EQ(kesa::discovery::addresses(r.recipients, "show1"), r.addressed);
    }
}

TEST(server_discovery, messages_round_trip_and_recipients_are_optional)
{
    const std::string with = kesa::discovery::write_request("a|b", "1|2|3|4");
    EXPECT_EQ(with, "<server_discovery_request>\n<recipients>\na|b\n</recipients>\n<ports>\n1|2|3|4\n</ports>\n"
                    "</server_discovery_request>\n");
    std::string recipients = "x";
    std::string ports;
    recipients.clear();
    ASSERT_TRUE(kesa::discovery::read_request(with, recipients, ports));
    EXPECT_EQ(recipients, "a|b");
    EXPECT_EQ(ports, "1|2|3|4");

    const std::string without = kesa::discovery::write_request("", "5|6|7|8");
    EXPECT_EQ(without.find("recipients"), std::string::npos);
    recipients.clear();
    ASSERT_TRUE(kesa::discovery::read_request(without, recipients, ports));
    EXPECT_TRUE(recipients.empty());
    EXPECT_TRUE(kesa::discovery::addresses(recipients, "anyone"));

    EXPECT_FALSE(kesa::discovery::read_request("<sivrel_name_ip>\nx\n</sivrel_name_ip>\n", recipients, ports));
    EXPECT_EQ(kesa::discovery::write_reply("show1", "a|b", "1|2|3|4"),
              "<server_discovery_reply>\n<server_name>\nshow1\n</server_name>\n<recipients>\na|b\n</recipients>\n"
              "<ports>\n1|2|3|4\n</ports>\n</server_discovery_reply>\n");
    EXPECT_EQ(kesa::discovery::write_removal("show2", "show1"),
              "<remove_server_from_ring>\n<server_name>\nshow2\n</server_name>\n<recipients>\nshow1\n</recipients>\n"
              "</remove_server_from_ring>\n");
}

} // namespace
