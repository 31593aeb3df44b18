// The model's menu commands: "Unlock Borders" drives the LED editor's border
// lock through its toggle, and reads back onto it.
#include <gtest/gtest.h>

#include "app/data.h"
#include "app/sivrel_model.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "tests/support/test_support.h"

namespace kglui = kesa::kglui;

TEST(menu_commands, unlock_borders_sets_the_led_border_lock_to_the_inverse_of_its_toggle)
{
    kglui::kglui_interface::destroy_instance();
    auto& ui = kglui::kglui_interface::instance();
    auto* panel = new kglui::widget("menu", 901, true, false, false, {0, 0});
    panel->set_size(200, 200);
    ui.add_widget(panel);
    auto* toggle = new kglui::toggle("Unlock Borders", 2004, true);
    panel->add_item(toggle);

    kesa::sivrel_model model;
    const auto& led = model.get_data().get_scene().get_led_processor_ui();
    EXPECT_FALSE(model.on_command(2005));
    EXPECT_TRUE(led.are_borders_locked);
    EXPECT_TRUE(model.on_command(2004));
    EXPECT_FALSE(led.are_borders_locked);
    EXPECT_TRUE(toggle->state_);
    toggle->set_state(false);
    EXPECT_TRUE(model.on_command(2004));
    EXPECT_TRUE(led.are_borders_locked);
    EXPECT_FALSE(toggle->state_);

    // Without the toggle the lock stays.
    kglui::kglui_interface::destroy_instance();
    EXPECT_TRUE(model.on_command(2004));
    EXPECT_TRUE(led.are_borders_locked);
}
