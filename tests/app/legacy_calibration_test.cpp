// Older project documents: per-output projector presets become projectors
// with animation keys, calibration presets become scene presets; the
// record readers' edge cases; hostile announced counts.
#include <sstream>

#include <gtest/gtest.h>

#include "app/data.h"
#include "app/legacy_calibration.h"
#include "app/project_file.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/calibration_3d_interface.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_nested_xml.h"
#include "kesa/sg/view_control.h"

namespace {

using kesa::data;

std::string projector_preset(int id, const std::string& name, const std::string& map)
{
    return "<projector_preset_list_iter>\n<multi_calibration_data>\n<multi_calibration_data_name>\n" + name +
           "\n</multi_calibration_data_name>\n<multi_calibration_data_id>\n" + std::to_string(id) +
           "\n</multi_calibration_data_id>\n" + map + "</multi_calibration_data>\n</projector_preset_list_iter>\n";
}

/// A projector preset's calibration map: each key with the calibration
/// element held inside its "<calib_interface>".
std::string calibration_map(const std::vector<std::pair<int, std::string>>& entries)
{
    std::string map = "<multi_calibration_data_map_size>\n" + std::to_string(entries.size()) +
                      "\n</multi_calibration_data_map_size>\n<multi_calibration_data_map_list>\n";
    for (const auto& [key, calibration] : entries)
        map += "<multi_calibration_data_map_list_iter>\n<key>\n" + std::to_string(key) +
               "\n</key>\n<multi_calibration_data>\n<calibration_data>\n<calib_interface>\n" + calibration +
               "</calib_interface>\n</calibration_data>\n</multi_calibration_data>\n"
               "</multi_calibration_data_map_list_iter>\n";
    return map + "</multi_calibration_data_map_list>\n";
}

std::string one_calibration(int key) { return calibration_map({{key, ""}}); }

std::string output(const std::string& name, int id, const std::string& extra, const std::string& presets)
{
    return "<projector_data_list_iter>\n<projector_data>\n<name>\n" + name + "\n</name>\n<id>\n" +
           std::to_string(id) + "\n</id>\n" + extra + "<projector_preset_list>\n" + presets +
           "</projector_preset_list>\n</projector_data>\n</projector_data_list_iter>\n";
}

std::string older_document(const std::string& presets_size, const std::string& wide_map = one_calibration(3))
{
    const std::string entry =
        "<sivrel_data>\n<ip_id>\nsrv1\n</ip_id>\n<projector_data_list>\n" +
        output("no_name", 0, "", projector_preset(5, "Wide", wide_map) + projector_preset(6, "Empty", "")) +
        output("Linked", 1, "<linked_output>\n9\n</linked_output>\n", projector_preset(7, "L", one_calibration(3))) +
        output("Bare", 2, "", "") + "</projector_data_list>\n</sivrel_data>\n";
    return std::string(kesa::Sivrel::magic_token) +
           "\n<data>\n<version>\nTavin 10.2.9000\n</version>\n<sivrel_data_map_size> 1 </sivrel_data_map_size>\n"
           "<sivrel_data_map_list>\n<sivrel_data_map_list_iter>\n<key>\nsrv1\n</key>\n<sivrel_data>\n" +
           entry +
           "</sivrel_data>\n</sivrel_data_map_list_iter>\n</sivrel_data_map_list>\n"
           "<calibration_presets_size>\n" +
           presets_size +
           "\n</calibration_presets_size>\n<calibration_presets_list>\n<calibration_presets_list_iter>\n"
           "<calibration_preset>\n<calibration_preset_name>\nEvening\n</calibration_preset_name>\n"
           "<calibration_preset_list_size>\n1\n</calibration_preset_list_size>\n<calibration_preset_list>\n"
           "<calibration_preset_list_iter>\n<calibration_preset_data>\n<calibration_preset_data_sivrel_id>\nsrv1\n"
           "</calibration_preset_data_sivrel_id>\n<calibration_preset_data_projector_id>\n0\n"
           "</calibration_preset_data_projector_id>\n<calibration_preset_data_preset_id>\n5\n"
           "</calibration_preset_data_preset_id>\n</calibration_preset_data>\n</calibration_preset_list_iter>\n"
           "</calibration_preset_list>\n</calibration_preset>\n</calibration_presets_list_iter>\n"
           "</calibration_presets_list>\n</data>\n" +
           kesa::Sivrel::magic_token + "\n";
}

TEST(legacy_calibration, older_outputs_become_projectors_and_presets_scene_presets)
{
    data d;
    d.set_local_sivrel_id("srv1");
    std::istringstream in(older_document("1"));
    EXPECT_TRUE(kesa::Sivrel::load(d, in));
    const kesa::sivrel_data* srv = d.find_sivrel_data("srv1");
    ASSERT_NE(srv, nullptr);
    ASSERT_EQ(srv->outputs.size(), 3u);
    // "no_name" is an empty name; its projector takes the output's default name.
    EXPECT_EQ(srv->outputs[0].name, "");
    auto& scene = d.get_scene();
    auto projectors = scene.get_primitives_of_type(kesa::sg::projector_type);
    ASSERT_EQ(projectors.size(), 1u) << "one converted output, no duplicate from the second reading";
    auto* p = dynamic_cast<kesa::sg::projector*>(projectors[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->get_label(), srv->outputs[0].label);
    EXPECT_EQ(srv->outputs[0].linked_primitive_id, p->get_id());
    // The preset with a calibration gives a key named after it; the empty one none.
    ASSERT_EQ(p->state_keys().size(), 1u);
    EXPECT_EQ(p->state_keys().get_key(0)->name_, "Wide");
    // The linked output keeps its link, the bare one has no projector.
    EXPECT_EQ(srv->outputs[1].linked_primitive_id, 9);
    EXPECT_EQ(srv->outputs[2].linked_primitive_id, -1);
    // One scene preset per calibration preset, naming the projector's key.
    auto& keys = scene.animation_keys();
    kesa::sg::scene_state_key* evening = keys.get_scene_preset(0);
    ASSERT_NE(evening, nullptr);
    EXPECT_EQ(keys.get_scene_preset(1), nullptr);
    const auto* entry = evening->find_entry(p->get_id());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->primitive_animation_key_id, p->state_keys().get_key(0)->id_);
}

TEST(legacy_calibration, calibrations_with_active_points_become_views_of_their_keys)
{
    kesa::sg::calibration_3d_interface written;
    written.set_points({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0.5}},
                       {{0.1, 0.1}, {0.9, 0.1}, {0.1, 0.9}, {0.9, 0.8}}, {true, false, true, true}, false, false);
    std::ostringstream active;
    kesa::sg::save_calibration(active, written);
    kesa::sg::calibration_3d_interface idle_points;
    idle_points.set_points({{0, 0, 0}}, {{0.5, 0.5}}, {false}, false, false);
    std::ostringstream idle;
    kesa::sg::save_calibration(idle, idle_points);

    // Key 2 has no active point, key 3 has three, key 4 has no calibration.
    data d;
    d.set_local_sivrel_id("srv1");
    std::istringstream in(older_document("1", calibration_map({{2, idle.str()}, {3, active.str()}, {4, ""}})));
    EXPECT_TRUE(kesa::Sivrel::load(d, in));
    auto projectors = d.get_scene().get_primitives_of_type(kesa::sg::projector_type);
    ASSERT_EQ(projectors.size(), 1u);
    auto* p = dynamic_cast<kesa::sg::projector*>(projectors[0]);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->state_keys().size(), 1u);
    auto* key = dynamic_cast<kesa::sg::projector_animation_key*>(p->state_keys().get_key(0));
    ASSERT_NE(key, nullptr);
    // The key's own first view, then one view for the calibration that has active points.
    ASSERT_EQ(key->view_control_count(), 2);
    EXPECT_EQ(key->find_view_control(2), nullptr);
    kesa::sg::view_control* view = key->find_view_control(3);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view, key->get_view_control(1));
    EXPECT_EQ(view->calib_interface_.points_3d_, written.points_3d_);
    EXPECT_EQ(view->calib_interface_.pixels_, written.pixels_);
    EXPECT_EQ(view->calib_interface_.active_, written.active_);
    EXPECT_EQ(view->calib_interface_.active_count(), 3);
    // Visible from the first view added on: keys 3 and 4, not 2.
    EXPECT_EQ(key->get_visible_ids(true), (std::vector<std::int32_t>{3, 4}));
}

TEST(legacy_calibration, hostile_announced_counts_allocate_only_what_is_present)
{
    for (const char* count : {"-5", "2000000000", "0"}) {
        SCOPED_TRACE(count);
        data d;
        d.set_local_sivrel_id("srv1");
        std::istringstream in(older_document(count));
        kesa::Sivrel::load(d, in);
        EXPECT_LE(d.legacy_presets.size(), 4096u);
    }
}

TEST(legacy_calibration, record_readers)
{
    kesa::preset_cc_data cc;
    std::istringstream gamma("<color_correction_data>\n<proj_gamma>\n2.0\n</proj_gamma>\n<gamma>\n4\n</gamma>\n"
                             "</color_correction_data>\n");
    kesa::read_preset_cc_data(gamma, cc);
    EXPECT_DOUBLE_EQ(cc.proj_gamma, 0.5);
    EXPECT_DOUBLE_EQ(cc.alpha_gamma, 0.25);
    std::istringstream zero("<color_correction_data>\n<proj_gamma>\n0\n</proj_gamma>\n</color_correction_data>\n");
    kesa::read_preset_cc_data(zero, cc);
    EXPECT_DOUBLE_EQ(cc.proj_gamma, 0.5);

    // A missing element leaves the stream and the target.
    kesa::legacy_calibration calibration;
    calibration.calib_interface = "kept";
    std::istringstream other("<other>\n");
    kesa::read_calibration_data(other, calibration);
    std::string t;
    other >> t;
    EXPECT_EQ(t, "<other>");
    EXPECT_EQ(calibration.calib_interface, "kept");

    // Keys 1 and 2 held, key 2 read: key 2 alone remains.
    kesa::multi_calibration_data preset;
    preset.calibrations[1];
    preset.calibrations[2];
    std::istringstream map("<multi_calibration_data>\n" + one_calibration(2) +
                           "<multi_calibration_data_video_render_bb>\n3 1 1 1 1 1 1\n"
                           "</multi_calibration_data_video_render_bb>\n</multi_calibration_data>\n");
    kesa::read_multi_calibration_data(map, preset);
    ASSERT_EQ(preset.calibrations.size(), 1u);
    EXPECT_EQ(preset.calibrations.begin()->first, 2);
    EXPECT_EQ(preset.video_render_bb[2], 0.0) << "a box without 4 vertices is not taken";
}

} // namespace
