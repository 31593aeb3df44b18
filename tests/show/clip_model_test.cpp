// The parameter table, keyframe equality, a new clip's entries and state.
#include <gtest/gtest.h>

#include <set>

#include "kesa/media/fx/stack_fx.h"
#include "kesa/show/layer_container.h"
#include "kesa/static_tables.h"

namespace kesa::show {
namespace {

TEST(parameter_table, rows_lookups_and_no_parameter)
{
    ASSERT_EQ(parameter_count(), 53u);
    std::set<std::int64_t> ids;
    std::set<std::string> names;
    for (const auto& row : keyframe_parameters()) {
        ids.insert(row.id);
        names.insert(row.name);
        EXPECT_EQ(find_parameter(row.id), &row);
        EXPECT_EQ(find_parameter_id(row.name), row.id);
        EXPECT_LE(row.minimum, row.default_value) << row.name;
        EXPECT_GE(row.maximum, row.default_value) << row.name;
    }
    EXPECT_EQ(ids.size(), 53u);
    EXPECT_EQ(names.size(), 53u);
    for (std::int64_t id : {19, -1, 159, 500, 12})
        EXPECT_EQ(find_parameter(id), nullptr) << id;
    EXPECT_EQ(find_parameter_id("Opacity"), no_parameter); // exact names only
    EXPECT_EQ(find_parameter_id(""), no_parameter);
    const keyframe_parameter* pos = find_parameter(0);
    ASSERT_NE(pos, nullptr);
    EXPECT_STREQ(pos->name, "position x");
    EXPECT_EQ(pos->high, 100.0);
    EXPECT_EQ(find_parameter_id("free run play/pause"), 150);
    EXPECT_STREQ(keyframe_parameters().front().name, "media index");
    EXPECT_STREQ(keyframe_parameters().back().name, "center y");
}

TEST(container_keyframe, equality_at_the_double_epsilon_and_change_flag)
{
    container_keyframe a;
    EXPECT_EQ(a.parameter_id, 19);
    EXPECT_EQ(a.interpolation, 1);
    EXPECT_EQ(a.ease_in, (std::array<double, 2>{-1.0, 0.0}));
    EXPECT_FALSE(a.changed_);
    a.set_value(0.0);
    EXPECT_FALSE(a.changed_); // same value: no change
    a.set_value(1.0);
    EXPECT_TRUE(a.changed_);
    container_keyframe b = a;
    b.value = 1.0 + 1e-20;
    EXPECT_EQ(a, b);
    b.value = 1.0 + 1e-15;
    EXPECT_NE(a, b);
    b = a;
    b.text_value = "x";
    EXPECT_NE(a, b);
    b = a;
    b.parameter_id = 4;
    EXPECT_NE(a, b);
    b = a;
    b.time = timing::time(1.0);
    EXPECT_NE(a, b);
    b = a;
    b.ease_out = {0.0, 0.0}; // not compared
    EXPECT_EQ(a, b);
}

TEST(layer_container, new_clip_entries_values_and_state)
{
    layer_container clip;
    EXPECT_EQ(clip.media_mode(), 0);
    EXPECT_STREQ(clip_kind_names[static_cast<std::size_t>(clip.media_mode())], "Empty Clip");
    EXPECT_EQ(clip.id, -1);
    EXPECT_TRUE(clip.ti.is_zero());
    EXPECT_TRUE(clip.du.is_zero());
    EXPECT_EQ(clip.selected_parameter_, no_parameter);
    ASSERT_EQ(clip.parameters_.size(), 30u);
    for (const auto& [id, e] : clip.parameters_) {
        EXPECT_TRUE(is_common_parameter(id)) << id;
        EXPECT_EQ(e.default_keyframe.parameter_id, id);
        EXPECT_TRUE(e.default_keyframe.is_set_);
        EXPECT_TRUE(e.default_keyframe.changed_);
        EXPECT_EQ(e.default_keyframe.value, find_parameter(id)->default_value);
        EXPECT_TRUE(e.parameter_changed_);
        EXPECT_FALSE(e.enabled_);
        EXPECT_TRUE(e.constant_);
    }
    EXPECT_TRUE(clip.keyframes_.empty());
    EXPECT_EQ(clip.value(0), 0.5);
    EXPECT_EQ(clip.value(3), 1.0);
    EXPECT_EQ(clip.value(4), 1.0);
    EXPECT_EQ(clip.value(5), 1.0);
    EXPECT_EQ(clip.default_keyframe_value(128), 1.0);
    EXPECT_EQ(clip.default_keyframe_value(147), 0.0); // no entry
    EXPECT_EQ(clip.composer_.width, 1920);
    EXPECT_TRUE(clip.composer_.use_source_alpha);

    const container_state& s = clip.state_;
    EXPECT_EQ(s.file_extension, ".mov");
    EXPECT_EQ(s.fx_src_1, -1);
    EXPECT_EQ(s.pid, 1);
    EXPECT_EQ(s.cc_v2, (std::array<double, 4>{0.3, 0.3, 0.3, 1.0}));
    EXPECT_NE(s.cccs, nullptr);
    EXPECT_EQ(s.comst.w, 1280);
    EXPECT_EQ(s.comst.h, 720);
    EXPECT_EQ(s.apst.channel_map, (std::map<std::int32_t, std::int32_t>{{-1, 1}}));
    EXPECT_EQ(s.cats.contrast, 1.0);
    EXPECT_EQ(s.cats.source_layer_id, -1);
    EXPECT_EQ(s.ms.notes, "Notes");
    EXPECT_EQ(s.sss.s_id, -1);
    EXPECT_EQ(s.playlist_id, -1);
    EXPECT_EQ(s.linked_fixture_id, -1);
    EXPECT_EQ(s.fxs, nullptr);

    clip.set_media_mode(clip_kind::fx_stack);
    ASSERT_NE(clip.state_.fxs, nullptr);
    EXPECT_TRUE(clip.state_.media_mode_changed);
    clip.set_media_mode(clip_kind::media);
    EXPECT_EQ(clip.state_.fxs, nullptr);
}

TEST(layer_container, clearing_keyframes_and_enabling_parameters)
{
    layer_container clip;
    for (auto& [id, e] : clip.parameters_)
        e.parameter_changed_ = false;
    clip.add_keyframe(0, timing::time(2e6), 1.0);
    clip.add_keyframe(0, timing::time(1e6), 0.5);
    clip.add_keyframe(5, timing::time(1e6), 0.0);
    ASSERT_EQ(clip.keyframes_.at(0).size(), 2u);
    EXPECT_EQ(clip.keyframes_.at(0)[0]->value, 0.5); // time order
    clip.clear_keyframes(no_parameter);
    EXPECT_TRUE(clip.keyframes_.empty());
    EXPECT_TRUE(clip.parameters_.at(0).parameter_changed_);
    EXPECT_TRUE(clip.parameters_.at(5).parameter_changed_);
    EXPECT_FALSE(clip.parameters_.at(1).parameter_changed_);

    clip.set_keyframes_enabled(5, true);
    clip.set_keyframes_enabled(128, true);
    EXPECT_EQ(clip.enabled_parameters(), (std::vector<std::int64_t>{5, 128}));
    clip.set_keyframes_enabled(no_parameter, false);
    EXPECT_TRUE(clip.enabled_parameters().empty());
    clip.add_default_keyframe(147);
    clip.add_default_keyframe(19);
    EXPECT_EQ(clip.parameters_.size(), 31u);
}

TEST(static_tables, shared_constants)
{
    EXPECT_EQ(red_alpha_08, (rgba_constant{1.0, 0.0, 0.0, 0.8}));
    EXPECT_EQ(cyan_alpha_08, (rgba_constant{0.0, 1.0, 1.0, 0.8}));
    EXPECT_STREQ(data_type_names[0], "Scalar");
    EXPECT_STREQ(data_type_names[2], "Voxel");
    EXPECT_STREQ(no_type_text, "No Type");
    EXPECT_STREQ(display_ident_option_keys[0], "display_ident_dot");
    EXPECT_STREQ(display_ident_option_keys[11], "solid_color");
    EXPECT_STREQ(clip_kind_names[14], "");
    EXPECT_STREQ(clip_kind_names[24], "Scheduler");
}

} // namespace
} // namespace kesa::show
