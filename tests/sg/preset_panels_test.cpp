// The scene editor's preset panels refreshed from the presets: the preset
// list kept or rebuilt, the primitive-preset header, the projector blending
// display, the depth-sensor settings and the blending panel's options.
#include <gtest/gtest.h>

#include <memory>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"

namespace {

using namespace kesa::sg;
namespace kg = kesa::kglui;

// Controls of the panels at the editor's base id 1000 (the presets' 1500).
class preset_panels : public ::testing::Test {
protected:
    static constexpr int p = 1500;
    scene_graph sg;
    sg_animation_key_interface& keys = sg.animation_keys();
    kg::widget* panel = nullptr;
    kg::widget* header = nullptr;
    kg::widget* blending_display = nullptr;
    kg::widget* depth = nullptr;
    kg::list* rows = nullptr;

    void SetUp() override
    {
        kg::kglui_interface::destroy_instance();
        keys.base_id_ = p;
        keys.editor_base_id_ = 1000;
        panel = new kg::widget("presets", p, true, false, false, {0, 0});
        ui().add_widget(panel);
        rows = new kg::list("list", p + 6);
        panel->add_item(rows);
        panel->add_item(new kg::toggle("lock", p + 7));
        header = new kg::widget("header", p + 42, true, false, false, {0, 0});
        panel->add_item(header);
        blending_display = new kg::widget("blending", p + 58, true, false, false, {0, 0});
        header->add_item(blending_display);
        for (int offset : {59, 60, 61, 64, 65})
            blending_display->add_item(new kg::slider("s", p + offset, 0.0, -1e6, 1e6));
        depth = new kg::widget("depth", p + 138, true, false, false, {0, 0});
        header->add_item(depth);
        depth->add_item(new kg::combo("at", p + 139));
        depth->add_item(new kg::combo("mode", p + 146));
        for (int offset : {140, 141, 142, 143, 144})
            depth->add_item(new kg::slider("s", p + offset, 0.0, -1e6, 1e6));
    }
    void TearDown() override { kg::kglui_interface::destroy_instance(); }
    static kg::kglui_interface& ui() { return kg::kglui_interface::instance(); }

    primitive* add(std::uint32_t type)
    {
        auto prim = scene_graph::create_primitive(type, "m");
        EXPECT_TRUE(sg.assign_primitive_id(*prim));
        sg.root().add_child(prim);
        return prim.get();
    }
    double slider(kg::container& c, int offset) { return c.get_slider_value(p + offset); }
};

TEST_F(preset_panels, the_list_keeps_its_rows_or_is_rebuilt)
{
    keys.add_scene_preset("");
    keys.add_scene_preset("");
    keys.cur_ = 1;
    keys.auto_save_locked_ = true;
    keys.update_preset_panel();
    ASSERT_EQ(rows->rows().size(), 3u);
    EXPECT_EQ(rows->rows()[2]->get_text(), "Scene Preset 2");
    EXPECT_EQ(rows->rows()[2]->custom_id_, 2);
    EXPECT_EQ(rows->get_selected_index(), 1);
    EXPECT_TRUE(panel->get_toggle_state(p + 7));
    EXPECT_EQ(header->get_text(), "Primitive Preset");

    // A rename changes that row alone: the rows stay.
    const kg::list_item* first_row = rows->rows()[0];
    keys.scene_presets_[1].name = "renamed";
    keys.update_preset_panel();
    EXPECT_EQ(rows->rows()[0], first_row);
    EXPECT_EQ(rows->rows()[1]->get_text(), "renamed");
    EXPECT_EQ(rows->rows()[0]->get_text(), "Scene Preset 0");

    // A fourth preset rebuilds the list and selects the current one.
    keys.add_scene_preset("fourth");
    keys.update_preset_panel();
    ASSERT_EQ(rows->rows().size(), 4u);
    EXPECT_EQ(rows->rows()[3]->get_text(), "fourth");
    EXPECT_EQ(rows->get_selected_index(), 3);
}

TEST_F(preset_panels, projector_blending_display_follows_the_focus)
{
    // No focus: visible, disabled.
    keys.update_preset_panel();
    EXPECT_TRUE(blending_display->is_visible());
    EXPECT_FALSE(blending_display->is_enabled());
    EXPECT_FALSE(depth->is_visible());

    primitive* proj = add(4);
    proj->set_label("Left");
    fix_data* data = get_current_projector_key(*proj)->add_fix_data();
    data->bpd.alpha_contrast = 0.5;
    data->bpd.alpha_gamma_new = 1.8;
    data->bpd.black_level = 0.02;
    sg.editor().current_primitive_id_ = proj->get_id();
    proj->set_selected(true);
    keys.update_preset_panel();
    EXPECT_EQ(header->get_text(), "Primitive Preset - Left");
    EXPECT_TRUE(blending_display->is_visible());
    EXPECT_TRUE(blending_display->is_enabled());
    EXPECT_DOUBLE_EQ(slider(*blending_display, 59), 50.0);
    EXPECT_DOUBLE_EQ(slider(*blending_display, 60), 1.8);
    EXPECT_DOUBLE_EQ(slider(*blending_display, 61), 1.0);
    EXPECT_DOUBLE_EQ(slider(*blending_display, 64), 20.0);
    EXPECT_DOUBLE_EQ(slider(*blending_display, 65), 2.0);
    EXPECT_EQ(header->get_string_id(), "<selection> " + std::to_string(proj->get_id()) + " </selection>\n");

    // An object in focus: hidden and disabled.
    primitive* obj = add(0);
    sg.editor().current_primitive_id_ = obj->get_id();
    keys.update_preset_panel();
    EXPECT_FALSE(blending_display->is_visible());
    EXPECT_FALSE(blending_display->is_enabled());
}

TEST_F(preset_panels, a_depth_sensor_in_focus_shows_its_settings)
{
    auto* sensor = static_cast<depth_sensor_primitive*>(add(13));
    sensor->at_ = 1;
    sensor->tmi_ = 42;
    sensor->ir_ = 3.5;
    sensor->second_mode_ = 2;
    kg::combo* at = static_cast<kg::combo*>(depth->find_by_id(p + 139, 12));
    for (int i = 0; i < 3; ++i)
        at->add_entry("mode", i);
    kg::combo* mode = static_cast<kg::combo*>(depth->find_by_id(p + 146, 12));
    for (int i = 0; i < 3; ++i)
        mode->add_entry("mode", i);
    sg.editor().current_primitive_id_ = sensor->get_id();
    keys.update_preset_panel();
    EXPECT_FALSE(blending_display->is_visible());
    EXPECT_TRUE(depth->is_visible());
    EXPECT_EQ(depth->get_combo_index(p + 139), 1);
    EXPECT_EQ(depth->get_combo_index(p + 146), 2);
    EXPECT_DOUBLE_EQ(slider(*depth, 140), 42.0);
    EXPECT_DOUBLE_EQ(slider(*depth, 143), 3.5);
    // Thresholds only for "at" 0 or 2, infrared only for 1 or 2.
    struct row {
        int at;
        bool thresholds, infrared;
    };
    for (const row r : {row{0, true, false}, row{1, false, true}, row{2, true, true}}) {
        sensor->at_ = r.at;
        keys.update_depth_sensor_panel(header);
        EXPECT_EQ(depth->find_by_id(p + 141, 4)->is_visible(), r.thresholds) << r.at;
        EXPECT_EQ(depth->find_by_id(p + 144, 4)->is_visible(), r.infrared) << r.at;
    }
}

TEST_F(preset_panels, calibration_display_mode_fills_the_selection_panel)
{
    auto* selection = new kg::widget("selection", 1000 + 9005, true, false, false, {0, 0});
    ui().add_widget(selection);
    auto* part = new kg::widget("part", p + 96, true, false, false, {0, 0});
    selection->add_item(part);
    auto* child = new kg::toggle("child", 77);
    part->add_item(child);
    child->set_string_id_direct("old");
    primitive* proj = add(4);
    sg.editor().mode_ = 1;
    sg.editor().selected_calibration_display_id_ = proj->get_id();
    proj->set_sel_anim(true);
    keys.update_preset_panel();
    const std::string text = "<selection> " + std::to_string(proj->get_id()) + " </selection>\n";
    EXPECT_EQ(part->get_string_id(), text);
    EXPECT_EQ(child->get_string_id(), text); // emptied by force first, so it takes the text
    EXPECT_EQ(header->get_text(), "header"); // the primitive-preset header is left alone
}

TEST_F(preset_panels, blending_panel_shows_the_options_of_the_type)
{
    auto* widget = new kg::widget("blending", 3000, true, false, false, {0, 0});
    ui().add_widget(widget);
    auto* options = new kg::widget("options", p + 94, true, false, false, {0, 0});
    widget->add_item(options);
    struct compute_button : kg::item {
        compute_button() : kg::item("Compute Mask", p + 47) {}
        int get_type() const override { return 2; }
    };
    auto* compute = new compute_button;
    widget->add_item(compute);
    widget->add_item(new kg::toggle("enable", p + 44));
    widget->add_item(new kg::toggle("debug", p + 56));
    auto* type = new kg::combo("type", p + 46);
    for (int i = 0; i < 9; ++i)
        type->add_entry("t", i);
    widget->add_item(type);
    for (int offset : {48, 49, 50, 53})
        widget->add_item(new kg::slider("s", p + offset, 0.0, -1e6, 1e6));

    mask_blending& blending = keys.blending_interface_;
    blending.mask_width = 1024;
    blending.blending_zone_size = 12.5;
    blending.show_blending_debug = true;
    struct row {
        int type;
        bool compute_visible, options_visible;
    };
    for (const row r : {row{7, false, false}, row{8, true, false}, row{3, true, true}}) {
        blending.mode = r.type;
        keys.update_blending_panel(widget);
        EXPECT_EQ(compute->is_visible(), r.compute_visible) << r.type;
        EXPECT_EQ(options->is_visible(), r.options_visible) << r.type;
        EXPECT_EQ(widget->get_combo_index(p + 46), r.type);
    }
    EXPECT_TRUE(widget->get_toggle_state(p + 44));
    EXPECT_TRUE(widget->get_toggle_state(p + 56));
    EXPECT_DOUBLE_EQ(widget->get_slider_value(p + 48), 1024.0);
    EXPECT_DOUBLE_EQ(widget->get_slider_value(p + 53), 12.5);
    keys.update_blending_panel(nullptr); // no widget: nothing happens
}

} // namespace
