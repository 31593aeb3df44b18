// The Advanced Options panel built headless and driven by its events: the
// "System" leftovers, the slider conversions and their clamping, the open
// groups through the options XML, the debug filter bits and the crash test.
#include <csignal>
#include <cstdlib>
#include <sstream>

#include "kesa/advanced_options_panel.h"
#include "kesa/config_singleton.h"
#include "kesa/gl/gl_options.h"
#include "kesa/gl/ui/kglui/skin.h"
#include "kesa/system/directory_manager.h"
#include "tests/kglui/kglui_test_support.h"
#include "tests/support/test_support.h"

namespace kesa::test {

namespace {

constexpr int first = advanced_options::default_first_id;

class advanced_options_panel_test : public kglui_fixture {
protected:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        config_singleton::instance().set_open_groups({});
    }
    void TearDown() override
    {
        advanced_options::destroy_panel();
        config_singleton::instance().set_open_groups({});
        kglui_fixture::TearDown();
    }
    static config_singleton& config() { return config_singleton::instance(); }
    static kglui::widget* panel() { return config().get_panel(); }

    static bool send(int offset, double value)
    {
        event e(5, first + offset, value);
        return advanced_options::on_kglui_event(e);
    }
    static bool send(int offset, bool on)
    {
        event e(3, first + offset, on);
        return advanced_options::on_kglui_event(e);
    }
};

/// The group titled `title` at any depth of `c`.
kglui::widget* find_group(container* c, const std::string& title)
{
    for (item* child : c->get_children()) {
        auto* w = dynamic_cast<kglui::widget*>(child);
        if (!w)
            continue;
        if (w->get_text() == title)
            return w;
        if (auto* inner = find_group(w, title))
            return inner;
    }
    return nullptr;
}

} // namespace

TEST_F(advanced_options_panel_test, leftover_toggles_join_system_with_a_warning)
{
    log_capture logged;
    advanced_options::create_panel(first);
    ASSERT_NE(panel(), nullptr);
    EXPECT_FALSE(panel()->is_visible());
    EXPECT_EQ(panel()->get_text(), "Advanced Options");
    EXPECT_EQ(logged.containing("Added 10 ConfigSingleton items.").size(), 1u);
    EXPECT_TRUE(logged.containing("used_ids").empty()) << "no id placed twice";

    kglui::widget* system = find_group(panel(), "System");
    ASSERT_NE(system, nullptr);
    const auto children = system->get_children();
    ASSERT_GE(children.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(children[children.size() - 10 + i]->get_id(), first + 61 + i);
    EXPECT_NE(find_group(panel(), gl::gl_options().describe()), nullptr);

    // The first id shows and hides it; a relayed command does nothing.
    event relayed(2, first);
    relayed.remote_event = true;
    EXPECT_TRUE(advanced_options::on_kglui_event(relayed));
    EXPECT_FALSE(panel()->is_visible());
    EXPECT_TRUE(advanced_options::on_kglui_event(event(2, first)));
    EXPECT_TRUE(panel()->is_visible());
    EXPECT_TRUE(advanced_options::on_kglui_event(event(2, first)));
    EXPECT_FALSE(panel()->is_visible());
    EXPECT_FALSE(advanced_options::on_kglui_event(event(2, first + 499)));
    EXPECT_FALSE(advanced_options::on_kglui_event(event(2, first + 500)));
}

TEST_F(advanced_options_panel_test, slider_values_are_converted_and_clamped)
{
    advanced_options::create_panel(first);
    const std::int64_t pool = config().get_p2p_pool_size();
    const double perf = config().get_p2p_convert_perf();
    const std::int32_t buffers = config().get_gpu_pbo_num_buffers();
    const std::int32_t wait = config().get_p2p_max_wait();

    struct slider_case {
        int offset;
        double value;
        std::function<double()> stored;
        double expected;
    };
    const slider_case cases[] = {
        {109, 64, [] { return double(config().get_p2p_pool_size()); }, 67108864},
        {109, -5, [] { return double(config().get_p2p_pool_size()); }, 8 * 1048576.0},
        {109, 1e30, [] { return double(config().get_p2p_pool_size()); }, 512 * 1048576.0},
        {110, 50, [] { return config().get_p2p_convert_perf(); }, 0.5},
        {110, 0, [] { return config().get_p2p_convert_perf(); }, 0.01},
        {144, 0, [] { return double(config().get_gpu_pbo_num_buffers()); }, 2},
        {144, 7.9, [] { return double(config().get_gpu_pbo_num_buffers()); }, 7},
        {144, 5e12, [] { return double(config().get_gpu_pbo_num_buffers()); }, 10},
        {108, -1e12, [] { return double(config().get_p2p_max_wait()); }, -1},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(send(c.offset, c.value));
        EXPECT_DOUBLE_EQ(c.stored(), c.expected) << c.offset << " <- " << c.value;
    }
    // The refresh shows the stored values without an event.
    dispatched.clear();
    advanced_options::update_kglui();
    EXPECT_DOUBLE_EQ(panel()->get_slider_value(first + 109), 512);
    EXPECT_TRUE(dispatched.empty());

    // Toggle 46 is ignored; another option toggle is set.
    const bool t46 = config_singleton::get_toggle(46);
    EXPECT_TRUE(send(46, !t46));
    EXPECT_EQ(config_singleton::get_toggle(46), t46);
    const bool t21 = config_singleton::get_toggle(21);
    EXPECT_TRUE(send(21, !t21));
    EXPECT_EQ(config_singleton::get_toggle(21), !t21);
    config_singleton::set_toggle(21, t21);

    config().set_p2p_pool_size(pool);
    config().set_p2p_convert_perf(perf);
    config().set_gpu_pbo_num_buffers(buffers);
    config().set_p2p_max_wait(wait);
}

TEST_F(advanced_options_panel_test, debug_filter_bits_follow_their_toggles)
{
    advanced_options::create_panel(first);
    auto& gl_debug = config().get_gl_debug_options();
    const std::uint32_t sources = gl_debug.get_source_mask();
    const std::uint32_t types = gl_debug.get_type_mask();
    EXPECT_TRUE(send(120, false)); // "Shader Compiler", bit 4
    EXPECT_EQ(gl_debug.get_source_mask(), sources & ~4u);
    EXPECT_TRUE(send(132, false)); // type "Other", bit 256
    EXPECT_EQ(gl_debug.get_type_mask(), types & ~256u);
    EXPECT_TRUE(send(136, true)); // "Notification", bit 8
    EXPECT_TRUE(gl_debug.has_severity(8));
    gl_debug.set_source(4, sources & 4u);
    gl_debug.set_type(256, types & 256u);
    gl_debug.set_severity(8, false);
}

TEST_F(advanced_options_panel_test, open_groups_go_through_the_options_xml)
{
    advanced_options::create_panel(first);
    config().set_open_groups({"System", "P2P options", "Media"});
    EXPECT_EQ(config().get_open_groups(), (std::vector<std::string>{"Media", "P2P options", "System"}));
    std::ostringstream saved;
    config().write(saved);
    EXPECT_NE(saved.str().find("Media;P2P options;System"), std::string::npos);

    config().set_open_groups({});
    EXPECT_TRUE(config().get_open_groups().empty());
    std::istringstream back(saved.str());
    config().read(back);
    EXPECT_FALSE(find_group(panel(), "System")->is_minimized());
    EXPECT_TRUE(find_group(panel(), "I/O")->is_minimized());

    // A rebuilt panel keeps them.
    advanced_options::create_panel(first);
    EXPECT_EQ(config().get_open_groups(), (std::vector<std::string>{"Media", "P2P options", "System"}));
}

TEST_F(advanced_options_panel_test, the_options_object_takes_its_panel_down)
{
    advanced_options::create_panel(first);
    const item_ref alive(panel());
    ASSERT_NE(alive.get(), nullptr);
    config_singleton::destroy_instance();
    EXPECT_EQ(alive.get(), nullptr);
    EXPECT_EQ(config().get_panel(), nullptr);

    // The toolkit went first and took the panel: the options object deletes nothing twice.
    advanced_options::create_panel(first);
    kglui_interface::destroy_instance();
    config_singleton::destroy_instance();
    advanced_options::create_panel(first);
    EXPECT_NE(panel(), nullptr);
}

TEST_F(advanced_options_panel_test, crash_test_only_for_local_input)
{
    advanced_options::create_panel(first);
    config_singleton::set_toggle(44, true);
    event e(2, first + 137);
    e.key_modifiers_state = {true, true, true};
    for (int source = 0; source < 4; ++source) {
        event relayed(e);
        relayed.network_event = source == 0;
        relayed.remote_event = source == 1;
        relayed.external_trigger = source == 2;
        relayed.cue_trigger = source == 3;
        EXPECT_TRUE(advanced_options::on_kglui_event(relayed)) << source;
    }
    event two_keys(e);
    two_keys.key_modifiers_state.shift = false;
    EXPECT_TRUE(advanced_options::on_kglui_event(two_keys));

    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(advanced_options::on_kglui_event(e), ::testing::KilledBySignal(SIGABRT), "");
}

} // namespace kesa::test

namespace kesa::test {

TEST_F(advanced_options_panel_test, custom_skin_toggle_switches_between_the_two_skins)
{
    const std::string startup = make_temp_subdir("startup_skin");
    const std::string builtin = make_temp_subdir("builtin_skin");
    const std::string saved_startup = directory_manager::instance().get_directory(dir_skin);
    directory_manager::instance().set_directory(dir_skin, startup);
    ::setenv("KESA_SKINS_DIR", builtin.c_str(), 1);
    advanced_options::create_panel(first);
    auto& skin = ui().get_skin();
    skin.variant = 2;

    // The skin of start-up is remembered the first time the toggle moves.
    send(59, false);
    EXPECT_EQ(skin.folder, builtin);
    EXPECT_EQ(skin.variant, 1);
    EXPECT_FALSE(config_singleton::get_toggle(59));
    send(59, true);
    EXPECT_EQ(skin.folder, startup);
    EXPECT_EQ(skin.variant, 2);
    EXPECT_TRUE(config_singleton::get_toggle(59));

    config_singleton::set_toggle(59, false);
    ::unsetenv("KESA_SKINS_DIR");
    directory_manager::instance().set_directory(dir_skin, saved_startup);
}

} // namespace kesa::test
