// The scene editor's events driven through the toolkit: the "Add Preset..."
// dialog with its keys, and the primitive file commands with the desktop's
// dialogs (recorded here, none is shown) down to the written and imported
// `.trd` file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/sg/editor/editor_events.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/primitive_records.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/system/desktop.h"
#include "kesa/system/save_file_dialog.h"

namespace kesa::sg {
namespace {

namespace kg = kesa::kglui;

class editor_events : public ::testing::Test {
protected:
    static constexpr std::int32_t b = 1000;
    static constexpr std::int32_t p = 1500; // the presets' base

    scene_graph sg;
    std::vector<kg::event> seen;
    std::string save_answer;
    std::vector<std::string> open_answer;
    int dialogs = 0;
    bool new_file_dialog = false;
    std::filesystem::path dir;

    void SetUp() override
    {
        kg::kglui_interface::destroy_instance();
        system::set_modifier_keys(false, false, false);
        ui().resize(800, 600);
        sg.animation_keys().base_id_ = p;
        // The application's routing: every dispatched event reaches the editor.
        ui().event_handler = [this](const kg::event& e) {
            seen.push_back(e);
            handle_editor_event(sg, b, nullptr, e);
        };
        new_file_dialog = config_singleton::get_toggle(27);
        config_singleton::set_toggle(27, false);
        system::set_save_file_dialog_handler([this](const system::files_dialog_request&) {
            ++dialogs;
            return save_answer;
        });
        system::set_files_dialog_handler(
            [this](const system::files_dialog_request&, std::string& folder, std::vector<std::string>& names) {
                ++dialogs;
                folder = dir.string();
                names = open_answer;
                return !names.empty();
            });
        dir = std::filesystem::temp_directory_path() /
              ("editor_events_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
    }
    void TearDown() override
    {
        system::set_save_file_dialog_handler(nullptr);
        system::set_files_dialog_handler(nullptr);
        config_singleton::set_toggle(27, new_file_dialog);
        kg::kglui_interface::destroy_instance();
        std::filesystem::remove_all(dir);
    }
    static kg::kglui_interface& ui() { return kg::kglui_interface::instance(); }

    primitive* add(std::uint32_t type, const std::string& name)
    {
        auto prim = scene_graph::create_primitive(type, name);
        EXPECT_TRUE(sg.assign_primitive_id(*prim));
        sg.root().add_child(prim);
        return prim.get();
    }
    void press(int key)
    {
        ui().on_key(key, 1);
        ui().on_key(key, 3);
        ui().execute_queued_events();
    }
    kg::container* dialog() { return ui().get_widget(p + 133, 0); }
};

TEST_F(editor_events, add_preset_dialog_is_built_once_named_and_answers_return_and_escape)
{
    primitive* a = add(0, "a");
    primitive* c = add(0, "c");
    add(0, "unselected");
    a->set_selected(true);
    c->set_selected(true);
    sg.animation_keys().new_preset_name_ = "Stage";
    ui().on_mouse_move(400, 300);

    sg.animation_keys().show_add_preset_dialog(true, "presets");
    kg::container* d = dialog();
    ASSERT_NE(d, nullptr);
    sg.animation_keys().show_add_preset_dialog(true, "again");
    EXPECT_EQ(dialog(), d);
    EXPECT_EQ(d->get_text(), "Add Preset...");
    EXPECT_TRUE(d->is_visible());
    // Centred on the mouse.
    EXPECT_NEAR(d->get_position().x + d->get_size().x / 2, 400, 1);
    EXPECT_NEAR(d->get_position().y + d->get_size().y / 2, 300, 1);
    // The name reaches every item, forced over the first one.
    auto* field = dynamic_cast<kg::label*>(d->find_by_id(p + 134, 0));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->get_text(), "Stage");
    EXPECT_EQ(field->get_string_id(), "again");
    ASSERT_NE(d->find_by_id(p + 135, 0), nullptr);
    EXPECT_EQ(d->find_by_id(p + 136, 0)->get_string_id(), "again");

    // A typed name, then Return: each selected primitive gets a key of that name.
    kg::event typed(0, p + 134);
    typed.s_value = "Finale";
    ui().dispatch_event(typed);
    const std::size_t keys_before = a->state_keys().size();
    press(13);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().id, p + 135);
    EXPECT_EQ(seen.back().string_id, "again");
    EXPECT_FALSE(d->is_visible());
    ASSERT_EQ(a->state_keys().size(), keys_before + 1);
    EXPECT_EQ(a->state_keys().get_current_key()->name_, "Finale");
    EXPECT_EQ(c->state_keys().get_current_key()->name_, "Finale");
    EXPECT_EQ(sg.get_primitive(a->get_id() + 2)->state_keys().size(), keys_before);

    // Escape cancels: hidden, nothing added.
    sg.animation_keys().show_add_preset_dialog(true, "again");
    press(27);
    EXPECT_EQ(seen.back().id, p + 136);
    EXPECT_FALSE(d->is_visible());
    EXPECT_EQ(a->state_keys().size(), keys_before + 1);

    // Before the presets have their ids, small ids are nobody's dialog.
    sg.animation_keys().base_id_ = -1;
    EXPECT_FALSE(sg.animation_keys().handle_event(kg::event(0, 134)));
}

TEST_F(editor_events, file_commands_export_and_import_through_the_desktop_dialogs)
{
    primitive* parent = add(0, "parent");
    auto child = scene_graph::create_primitive(0, "child");
    ASSERT_TRUE(sg.assign_primitive_id(*child));
    parent->add_child(child);
    parent->set_selected(true);
    child->set_selected(true);
    const std::size_t count = sg.get_all_primitives().size();

    save_answer = (dir / "rig").string();
    ui().dispatch_event(kg::event(0, b + export_primitives_command_offset));
    EXPECT_EQ(dialogs, 1);
    EXPECT_TRUE(std::filesystem::exists(dir / "rig.trd"));

    // Another server's command opens no dialog.
    kg::event remote(0, b + import_primitives_command_offset);
    remote.network_event = true;
    ui().dispatch_event(remote);
    remote.id = b + export_primitives_command_offset;
    ui().dispatch_event(remote);
    EXPECT_EQ(dialogs, 1);

    // The import command's answer goes out through the toolkit and imports.
    open_answer = {"rig.trd"};
    ui().dispatch_event(kg::event(0, b + import_primitives_command_offset));
    EXPECT_EQ(dialogs, 2);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().id, b + import_primitives_answer_offset);
    EXPECT_TRUE(seen.back().b_value);
    EXPECT_EQ(sg.get_all_primitives().size(), count + 2);

    // A cancelled dialog imports nothing.
    open_answer.clear();
    ui().dispatch_event(kg::event(0, b + import_primitives_command_offset));
    EXPECT_EQ(sg.get_all_primitives().size(), count + 2);

    // Unknown ids are left to others.
    EXPECT_FALSE(handle_editor_event(sg, b, nullptr, kg::event(0, b + 1)));
}

TEST_F(editor_events, a_record_event_applies_only_when_it_came_from_another_server)
{
    primitive* prim = add(0, "lamp");
    const std::int32_t id = prim->get_id();
    kg::event record = make_primitive_record_event(sg, b, {prim});
    sg.delete_primitive(id);
    ASSERT_EQ(sg.get_primitive(id), nullptr);
    ui().dispatch_event(record);
    EXPECT_EQ(sg.get_primitive(id), nullptr);
    record.network_event = true;
    ui().dispatch_event(record);
    EXPECT_NE(sg.get_primitive(id), nullptr);
}

} // namespace
} // namespace kesa::sg
