// The Logs panel with a second server: "b" on 127.0.0.2 sends its records to
// this process's network log on 127.0.0.1, inside the test's private network
// namespace; they are listed only while b's Visibility toggle is on.
#include <algorithm>

#include "kesa/log_manager.h"
#include "kesa/log_stream.h"
#include "kesa/network_log_manager.h"
#include "tests/kglui/kglui_test_support.h"
#include "tests/socket/loopback_peer.h"
#include "tests/support/test_support.h"

namespace kesa::test {

namespace {

namespace net = kesa::test::net;
constexpr std::uint16_t port = network_log_manager::default_port;
constexpr int base = 4100;

bool lists(widget* panel, const std::string& needle)
{
    auto* messages = dynamic_cast<container*>(panel->find_by_id(base + 9, 0));
    if (!messages)
        return false;
    const auto lines = messages->get_children();
    return std::any_of(lines.begin(), lines.end(),
                       [&](const item* line) { return line->get_text().find(needle) != std::string::npos; });
}

using log_panel_servers = kglui_fixture;

} // namespace

TEST_F(log_panel_servers, records_of_another_server_follow_its_visibility_toggle)
{
    auto& manager = log_manager::instance();
    auto& log = manager.get_network_log();
    net::fd_guard peer = net::bound_socket(SOCK_DGRAM, "127.0.0.2", port);
    ASSERT_GE(peer.get(), 0);
    log.get_network().set_servers("a", {{"a", "127.0.0.1", false}, {"b b", "127.0.0.2", false}});
    log.start();

    auto* panel = new widget("Logs", base, true, true, false, {0, 0});
    panel->set_size(768, 300);
    ui().add_widget(panel);
    manager.build_panel(panel);
    manager.update_kglui();
    const auto toggles = panel->find_all_by_id(base + 25, 0);
    ASSERT_EQ(toggles.size(), 2u);
    item* toggle_b = toggles[1];
    EXPECT_FALSE(static_cast<toggle*>(toggle_b)->get_value());

    log_record r;
    r.module = "global.media";
    r.level = log_level_warning;
    r.message = "from the stage";
    r.server_name = "b b";
    net::send_datagram(peer.get(), network_log_manager::to_text(r), "127.0.0.1", port);
    ASSERT_TRUE(net::eventually([&] { return !manager.get_messages("global", 31).empty() &&
                                             manager.get_messages("global.media", 2).size() == 1; }));
    log_info("panel") << "here";
    manager.update_kglui();
    EXPECT_TRUE(lists(panel, "here"));
    EXPECT_FALSE(lists(panel, "from the stage"));

    event on(3, base + 25, true);
    on.string_id = toggle_b->get_string_id();
    manager.on_kglui_event(on);
    EXPECT_TRUE(log.get_network().is_subscribed("b b", "a"));
    EXPECT_TRUE(lists(panel, "from the stage"));
    EXPECT_TRUE(lists(panel, "here"));

    event off(on);
    off.b_value = false;
    manager.on_kglui_event(off);
    EXPECT_FALSE(lists(panel, "from the stage"));
    log.stop();
}

} // namespace kesa::test
