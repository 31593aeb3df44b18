#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/io/light_sensor_support.h"
#include "kesa/string_utils.h"
#include "tests/support/test_support.h"

using kesa::config_singleton;
using kesa::test::log_capture;

namespace {

const char* const default_settings =
    "<config_singleton>\n<version>1</version><zlib> 0 </zlib> <d_show_control> 0 </d_show_control> "
    "<d_send_message> 0 </d_send_message> <restart_on_thread_crash> 0 </restart_on_thread_crash> "
    "<update_ids_ref_point_precision> 0.3 </update_ids_ref_point_precision> <opti_jpeg> 0</opti_jpeg> "
    "<p2p_max_wait> 60000</p2p_max_wait> <p2p_pool_size> 33554432</p2p_pool_size> "
    "<p2p_convert_perf> 1</p2p_convert_perf> <log_file_expiration> 30 </log_file_expiration> "
    "<vp_transformation_delay> 0 </vp_transformation_delay> <h264_max_size> 2 </h264_max_size> "
    "<gpu_cache_max_size> 2 </gpu_cache_max_size> <gpu_pbo_num_buffers> 3 </gpu_pbo_num_buffers> "
    "<gpu_persistent_mapped_pbo> 1 </gpu_persistent_mapped_pbo> "
    "<virtual_depth_sensors_enabled> 0 </virtual_depth_sensors_enabled> "
    "<virtual_depth_sensors_count> 4 </virtual_depth_sensors_count> <lidar_logging> 0 </lidar_logging> "
    "<debug_exceptions> 0 </debug_exceptions> <prompt_on_error> 0 </prompt_on_error> "
    "<break_on_error> 0 </break_on_error> <natural_sort_order> 1 </natural_sort_order> "
    "<yocto_enabled> 0 </yocto_enabled> <allow_console_output> 1 </allow_console_output> "
    "<stutter_fix_v1> 0 </stutter_fix_v1> ";

std::string written()
{
    std::ostringstream os;
    config_singleton::instance().write(os);
    return os.str();
}

// Reads an element the way the project loader does: inside its wrapper,
// checking that the wrapper's end follows.
void read_wrapped(const std::string& element)
{
    std::istringstream is("<data_config_singleton>\n" + element + "</data_config_singleton>\n");
    std::string token;
    is >> token;
    config_singleton::instance().read(is);
    is >> token;
    EXPECT_EQ(token, "</data_config_singleton>");
}

std::string element(const std::string& body, bool with_version = true)
{
    return "<config_singleton>\n" + std::string(with_version ? "<version>1</version>" : "") + body +
           "\n</config_singleton>\n";
}

struct fake_texture_manager : kesa::texture_cache_target {
    void set_cache_enabled(bool enabled) override { cache_enabled = enabled; }
    void set_cache_limit_bytes(std::uint64_t bytes) override { limit_bytes = bytes; }
    bool cache_enabled = true;
    std::uint64_t limit_bytes = 0;
};

} // namespace

TEST(config_singleton_xml, default_element)
{
    const std::string text = written();
    ASSERT_EQ(text.rfind(default_settings, 0), 0u) << text;
    ASSERT_EQ(text.substr(text.size() - 21), "\n</config_singleton>\n");

    // The rest of the long line: the saved toggles, each as " <tag> value </tag> ".
    std::istringstream toggles(text.substr(std::string(default_settings).size()));
    std::vector<std::string> tags;
    std::string open, value, close;
    while (toggles >> open && open != "</config_singleton>") {
        toggles >> value >> close;
        EXPECT_EQ(close, "</" + open.substr(1));
        tags.push_back(open);
    }
    ASSERT_EQ(tags.size(), 41u);
    EXPECT_EQ(tags.front(), "<Disable_low-res_controller_rendering>");
    EXPECT_EQ(tags.back(), "<Optitrack_Tracker_Exclusion>");
    EXPECT_NE(text.find("</stutter_fix_v1>  <Disable_low-res_controller_rendering> 0 "), std::string::npos);
    EXPECT_NE(text.find(" <Use_new_file_dialog> 1 </Use_new_file_dialog> "), std::string::npos);
    EXPECT_NE(text.find(" <RT_Calib_Passive_-_Non-rigid_Align> 0 "), std::string::npos);
    for (const char* unsaved : {"<x64_conversion>", "<Dev_Mode_Debug>", "<TCP_unclean_shutdown>", "<Convert_Rec_601>",
                                "<GL_Profilers>", "<Show_Profilers>", "<Use_Custom_Skin>", "<Shadow_Blender>",
                                "<Shadow_Samples>"})
        EXPECT_EQ(text.find(unsaved), std::string::npos) << unsaved;
    EXPECT_EQ(text.find("open_groups"), std::string::npos);
}

TEST(config_singleton_xml, round_trips_byte_exactly_without_a_panel)
{
    auto& config = config_singleton::instance();
    config.set_zlib(true);
    config.set_p2p_max_wait(-1);
    config.set_p2p_pool_size(64 * 1048576);
    config.set_update_ids_ref_point_precision(0.125);
    config.set_log_file_expiration(7);
    config.set_gpu_pbo_num_buffers(5);
    config.set_stutter_fix_v1(true);
    config_singleton::set_toggle(kesa::menu_cs_multicast_udp_data, false);
    config_singleton::set_toggle(kesa::menu_cs_fps_stats, true);
    config.set_open_groups({"Media", "P2P options"});
    kesa::gl::gl_tools::set_prompt_on_error(true);
    kesa::set_debug_exceptions(true);
    kesa::string_utils::set_natural_sort_order(false);
    kesa::io::set_yocto_enabled(true, false);
    const std::string saved = written();
    EXPECT_NE(saved.find("<p2p_max_wait> -1</p2p_max_wait>"), std::string::npos);
    EXPECT_NE(saved.find(" <open_groups> Media;P2P options </open_groups> \n</config_singleton>\n"), std::string::npos);

    // Another project's values in between.
    config.set_zlib(false);
    config.set_p2p_max_wait(100);
    config.set_gpu_pbo_num_buffers(3);
    config_singleton::set_toggle(kesa::menu_cs_multicast_udp_data, true);
    config_singleton::set_toggle(kesa::menu_cs_fps_stats, false);
    config_singleton::set_toggle(kesa::menu_cs_dev_mode_debug, true); // never saved
    config.set_open_groups({});
    kesa::gl::gl_tools::set_prompt_on_error(false);
    kesa::set_debug_exceptions(false);
    kesa::string_utils::set_natural_sort_order(true);
    kesa::io::set_yocto_enabled(false, false);

    log_capture log;
    read_wrapped(saved);
    EXPECT_TRUE(log.records().empty()) << log.records().front().message;
    EXPECT_EQ(written(), saved);
    EXPECT_FALSE(config_singleton::get_toggle(kesa::menu_cs_multicast_udp_data)) << "a saved 0 stays 0";
    EXPECT_TRUE(config_singleton::get_toggle(kesa::menu_cs_dev_mode_debug)) << "unsaved toggles keep their value";
    EXPECT_EQ(config.get_p2p_max_wait(), -1);
    EXPECT_TRUE(kesa::gl::gl_tools::get_prompt_on_error()) << "handed to the GL layer";
    EXPECT_EQ(config.get_open_groups(), (std::vector<std::string>{"Media", "P2P options"}));
}

TEST(config_singleton_xml, reading_rules)
{
    auto& config = config_singleton::instance();
    fake_texture_manager textures;
    config_singleton::set_texture_cache_target(&textures);
    log_capture log;

    read_wrapped(element("<Multicast_UDP_data> 0 </Multicast_UDP_data> <gpu_pbo_num_buffers> 1 </gpu_pbo_num_buffers> ",
                         false));
    EXPECT_TRUE(config_singleton::get_toggle(kesa::menu_cs_multicast_udp_data)) << "files before the version element";
    EXPECT_EQ(config.get_gpu_pbo_num_buffers(), 2);

    read_wrapped(element("<gpu_triple_buffered_pbo> 1 </gpu_triple_buffered_pbo> "));
    EXPECT_EQ(config.get_gpu_pbo_num_buffers(), 3);
    read_wrapped(element("<gpu_triple_buffered_pbo> 0 </gpu_triple_buffered_pbo> <Dev_Mode_Debug> 1 </Dev_Mode_Debug>"
                         " <Tex_Cache_Recycler> 0 </Tex_Cache_Recycler> <d_drift> 1 </d_drift> "
                         "<no_such_option> 5 </no_such_option> <gpu_cache_max_size> 1.5 </gpu_cache_max_size> "));
    EXPECT_EQ(config.get_gpu_pbo_num_buffers(), 2);
    EXPECT_TRUE(config_singleton::get_toggle(kesa::menu_cs_dev_mode_debug)) << "unsaved toggles are read all the same";
    EXPECT_FALSE(textures.cache_enabled) << "the texture manager follows toggle 31";
    EXPECT_EQ(config.get_gpu_cache_max_size(), 1.5);
    EXPECT_EQ(textures.limit_bytes, 2147483648u) << "reading does not push a byte limit";
    EXPECT_TRUE(log.records().empty()) << "unknown tags are skipped silently";

    read_wrapped(element("<open_groups>  System;(Developer)  </open_groups> "));
    EXPECT_EQ(config.get_open_groups(), (std::vector<std::string>{"System", "(Developer)"}));

    read_wrapped(element("<zlib> 1 <d_send_message> 1 </d_send_message> "));
    EXPECT_TRUE(config.get_zlib());
    EXPECT_EQ(log.containing("Assertion: token == \"</zlib>\"").size(), 1u) << "a missing end tag is reported";
    config_singleton::set_texture_cache_target(nullptr);
}

TEST(config_singleton_xml, streams_without_the_element_or_with_bad_values)
{
    auto& config = config_singleton::instance();
    std::istringstream other("<network_log_manager>\n");
    config.read(other);
    EXPECT_TRUE(other.good());
    EXPECT_EQ(other.tellg(), 0);

    log_capture log;
    std::istringstream bad(element("<opti_jpeg> many </opti_jpeg> <zlib> 1 </zlib> "));
    config.read(bad);
    EXPECT_TRUE(bad.fail()) << "the caller sees the failed stream";
    EXPECT_FALSE(config.get_zlib()) << "reading stops at the bad value";
    EXPECT_EQ(log.containing("Assertion: token == \"</config_singleton>\"").size(), 1u);

    log.clear();
    std::istringstream cut("<config_singleton>\n<version>1</version><zlib> 1 </zlib>");
    config.read(cut);
    EXPECT_TRUE(config.get_zlib());
    EXPECT_EQ(log.containing("Assertion: token == \"</config_singleton>\"").size(), 1u);
}

TEST(config_singleton_xml, owned_flags_reach_their_owner_once_bound)
{
    auto& config = config_singleton::instance();
    read_wrapped(element("<lidar_logging> 1 </lidar_logging> "));
    bool owner_value = false;
    config.bind_owned_flag("lidar_logging", [&] { return owner_value; }, [&](bool v) { owner_value = v; });
    EXPECT_TRUE(owner_value) << "the value read before the owner existed";
    owner_value = false;
    EXPECT_NE(written().find("<lidar_logging> 0 </lidar_logging>"), std::string::npos);
    read_wrapped(element("<lidar_logging> 1 </lidar_logging> "));
    EXPECT_TRUE(owner_value);
    config.bind_owned_flag("lidar_logging", nullptr, nullptr);
    EXPECT_TRUE(config.get_owned_flag("lidar_logging")) << "held again after unbinding";
}

TEST(config_singleton_xml, natural_order_and_the_program_wide_switch)
{
    namespace su = kesa::string_utils;
    struct row {
        const char* a;
        const char* b;
        int natural;
    };
    const row rows[] = {{"clip2", "clip10", -1}, {"a", "B", -1},   {"ab", "abc", -1}, {"x01", "x1", 0},
                        {"1", "a", -1},          {"b10", "B2", 1}, {"", "", 0},       {"11.10", "11.9", 1},
                        {"ABC", "abc", 0}};
    for (const row& r : rows) {
        EXPECT_EQ(su::natural_compare(r.a, r.b), r.natural) << r.a << " vs " << r.b;
        EXPECT_EQ(su::natural_compare(r.b, r.a), -r.natural) << r.b << " vs " << r.a;
    }
    EXPECT_TRUE(su::is_natural_sort_order());
    EXPECT_TRUE(su::string_less("clip2", "clip10"));
    su::set_natural_sort_order(false);
    EXPECT_FALSE(su::string_less("clip2", "clip10"));
    EXPECT_TRUE(su::string_less("B2", "b10"));
    su::set_natural_sort_order(true);
}

TEST(config_singleton_xml, a_forced_light_sensor_setting_wins)
{
    kesa::io::set_yocto_enabled(true, true);
    read_wrapped(element("<yocto_enabled> 0 </yocto_enabled> "));
    EXPECT_TRUE(kesa::io::get_yocto_enabled());
    kesa::io::set_yocto_enabled(false, true);
    EXPECT_FALSE(kesa::io::get_yocto_enabled());
}
