#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "tests/support/test_support.h"

using kesa::config_singleton;
using kesa::test::log_capture;

namespace {

struct fake_texture_manager : kesa::texture_cache_target {
    void set_cache_enabled(bool enabled) override { cache_enabled = enabled; }
    void set_cache_limit_bytes(std::uint64_t bytes) override { limit_bytes = bytes; }
    bool cache_enabled = false;
    std::uint64_t limit_bytes = 0;
};

} // namespace

TEST(config_singleton, toggle_table_defaults_and_saved_flags)
{
    const std::set<int> on_by_default = {26, 27, 29, 31, 37, 40, 50, 61, 62, 63, 66, 70};
    const std::set<int> not_saved = {43, 44, 45, 47, 51, 52, 59, 64, 65};
    const auto* items = config_singleton::get_toggle_items();
    for (int i = 0; i < config_singleton::toggle_count; ++i) {
        const int id = 21 + i;
        SCOPED_TRACE(id);
        EXPECT_EQ(items[i].id, id);
        EXPECT_EQ(config_singleton::get_toggle(id), on_by_default.count(id) == 1);
        EXPECT_EQ(items[i].saved, not_saved.count(id) == 0);
    }
    EXPECT_STREQ(config_singleton::get_toggle_item(21)->label, "Disable low-res controller rendering");
    EXPECT_STREQ(config_singleton::get_toggle_item(kesa::menu_cs_old_p2p)->label, "Use Legacy P2P");
    EXPECT_STREQ(config_singleton::get_toggle_item(70)->label, "Optitrack Tracker Exclusion");
    EXPECT_EQ(config_singleton::get_toggle_item(20), nullptr);
}

TEST(config_singleton, ids_outside_the_range_are_reported)
{
    log_capture log;
    EXPECT_FALSE(config_singleton::get_toggle(20));
    EXPECT_FALSE(config_singleton::get_toggle(71));
    config_singleton::set_toggle(71, true);
    EXPECT_FALSE(config_singleton::get_toggle(71));
    const auto reports = log.containing("Assertion: id > menu_cs_begin_static && id < menu_cs_end_static");
    EXPECT_EQ(reports.size(), 4u);
    EXPECT_TRUE(config_singleton::get_toggle(70)); // the bounds themselves are valid
    EXPECT_FALSE(config_singleton::get_toggle(21));
    config_singleton::set_toggle(21, true);
    EXPECT_TRUE(config_singleton::get_toggle(21));
    config_singleton::set_toggle(21, false);
}

TEST(config_singleton, texture_manager_follows_its_settings)
{
    auto& config = config_singleton::instance();
    fake_texture_manager textures;
    config_singleton::set_texture_cache_target(&textures);
    EXPECT_TRUE(textures.cache_enabled); // given the current values at once
    EXPECT_EQ(textures.limit_bytes, 2147483648u);

    config_singleton::set_toggle(kesa::menu_cs_tex_cache_recycler, false);
    EXPECT_FALSE(textures.cache_enabled);
    config.set_gpu_cache_max_size(1.5);
    EXPECT_EQ(config.get_gpu_cache_max_size(), 1.5);
    EXPECT_EQ(textures.limit_bytes, 1610612736u);
    config.set_gpu_cache_max_size(-1.0);
    EXPECT_EQ(textures.limit_bytes, 0u);

    config_singleton::set_texture_cache_target(nullptr);
    config_singleton::set_toggle(kesa::menu_cs_tex_cache_recycler, true);
    EXPECT_FALSE(textures.cache_enabled); // no longer registered
    config.set_gpu_cache_max_size(2.0);
}

TEST(config_singleton, settings_defaults_and_rules)
{
    auto& config = config_singleton::instance();
    EXPECT_EQ(config.get_panel_id(), -1);
    EXPECT_EQ(config.get_panel(), nullptr);
    EXPECT_FALSE(config.get_zlib());
    EXPECT_FALSE(config.get_restart_on_thread_crash());
    EXPECT_EQ(config.get_update_ids_ref_point_precision(), 0.3);
    EXPECT_EQ(config.get_log_file_expiration(), 30);
    EXPECT_EQ(config.get_h264_max_size(), 2.0);
    EXPECT_TRUE(config.get_gpu_persistent_mapped_pbo());
    EXPECT_EQ(config.get_gpu_pbo_num_buffers(), 3);
    EXPECT_EQ(config.get_draw_thread_value(), -1);
    EXPECT_EQ(config.get_p2p_pool_size(), 33554432);
    EXPECT_EQ(config.get_p2p_max_wait(), 60000);
    EXPECT_EQ(config.get_p2p_convert_perf(), 1.0);
    EXPECT_EQ(config.get_virtual_depth_sensors_count(), 4);
    EXPECT_FALSE(config.get_stutter_fix_v1());
    EXPECT_TRUE(kesa::get_allow_console_output());

    for (auto [given, stored] : {std::pair{1, 2}, {0, 2}, {-4, 2}, {2, 2}, {5, 5}}) {
        config.set_gpu_pbo_num_buffers(given);
        EXPECT_EQ(config.get_gpu_pbo_num_buffers(), stored) << given;
    }
    config.set_gpu_pbo_num_buffers(3);

    const auto& gl = config.get_gl_debug_options();
    EXPECT_EQ(gl.get_source_mask(), 63u);
    EXPECT_EQ(gl.get_type_mask(), 0x13Fu);
    EXPECT_EQ(gl.get_severity_mask(), 3u);
    EXPECT_EQ(gl.describe(), "OpenGL (4.6)");
}
