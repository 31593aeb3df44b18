// A clip's keyframes: interpolation against worked values, the automatic
// handles, key edits, evaluation into the clip's current values, the
// parameter set of each clip kind with effect and colour-correction
// parameters, and the renumbering of source layers.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kesa/auto_parameter.h"
#include "kesa/color_correction_interface.h"
#include "kesa/media/fx/fx_registry.h"
#include "kesa/media/fx/light_fx.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/show_xml.h"
#include "tests/support/test_support.h"

namespace kesa::show {
namespace {

timing::time frames(std::int64_t n)
{
    timing::time t;
    t.from_frame(n);
    return t;
}

std::unique_ptr<container_keyframe> key(std::int64_t frame, double value, std::int32_t type)
{
    auto k = std::make_unique<container_keyframe>();
    k->parameter_id = 0;
    k->time = frames(frame);
    k->value = value;
    k->interpolation = type;
    return k;
}

TEST(keyframe_interpolation, linear_constant_and_smooth_against_worked_values)
{
    auto a = key(10, 1.0, interpolation_type::linear);
    auto b = key(20, 3.0, interpolation_type::linear);
    EXPECT_DOUBLE_EQ(interpolate_keys(a.get(), b.get(), 15.0), 2.0);
    EXPECT_DOUBLE_EQ(interpolate_keys(a.get(), b.get(), 25.0), 4.0); // not clamped
    b->interpolation = interpolation_type::smooth;                   // linear then smooth: smooth
    a->ease_out = {3.0, 0.5};
    b->ease_in = {-3.0, -0.5};
    // s = 0.5: 1/8·1 + 3/8·1.5 + 3/8·2.5 + 1/8·3
    EXPECT_DOUBLE_EQ(interpolate_keys(a.get(), b.get(), 15.0), 0.125 + 0.5625 + 0.9375 + 0.375);
    a->interpolation = interpolation_type::constant;
    EXPECT_DOUBLE_EQ(interpolate_keys(a.get(), b.get(), 19.0), 1.0);
    EXPECT_DOUBLE_EQ(interpolate_keys(a.get(), nullptr, 19.0), 0.0);
    // Before the earlier key's frame the smooth curve holds the earlier
    // key's value (the marker -1 never becomes a parameter value).
    a->interpolation = interpolation_type::smooth;
    a->value = 0.25;
    EXPECT_DOUBLE_EQ(interpolate_keys(a.get(), b.get(), 9.5), 0.25);
    // Keys on one frame: the earlier key's value, never a division by zero.
    auto c = key(10, 7.0, interpolation_type::smooth);
    EXPECT_DOUBLE_EQ(interpolate_keys(a.get(), c.get(), 10.0), 0.25);
    // Absolute handles are the key's frame and value plus the offsets.
    const auto h = absolute_handles(*a);
    EXPECT_DOUBLE_EQ(h[1][0], 13.0);
    EXPECT_DOUBLE_EQ(h[1][1], 0.75);
}

class clip_keyframes : public ::testing::Test {
protected:
    void SetUp() override
    {
        clip.ti = frames(100);
        clip.du = frames(300);
    }
    timing::time at(std::int64_t relative_frame) const { return clip.ti + frames(relative_frame); }
    layer_container clip;
};

TEST_F(clip_keyframes, add_keyframe_rules_and_automatic_handles)
{
    // At the start: the default keyframe; inside the start frame: nothing.
    EXPECT_EQ(clip.add_keyframe(clip.ti, 0), clip.find_parameter_entry(0) ? &clip.find_parameter_entry(0)->default_keyframe : nullptr);
    timing::time inside = clip.ti;
    inside.usec += 1000.0;
    EXPECT_EQ(clip.add_keyframe(inside, 0), nullptr);
    EXPECT_EQ(clip.add_keyframe(at(5), 999), nullptr); // no such parameter

    // The worked example: the only other key at frame 10, a new key at 40.
    container_keyframe* k10 = clip.add_keyframe(at(10), 0);
    ASSERT_NE(k10, nullptr);
    k10->set_value(0.8);
    container_keyframe* k40 = clip.add_keyframe(at(40), 0);
    ASSERT_NE(k40, nullptr);
    EXPECT_DOUBLE_EQ(k40->value, 0.8);
    EXPECT_EQ(k40->ease_in, (std::array<double, 2>{-11.0, 0.0}));
    EXPECT_EQ(k40->ease_out, (std::array<double, 2>{11.0, 0.0}));
    EXPECT_EQ(clip.add_keyframe(at(40), 0), k40); // the key already there

    // Between two linear keys the linear value; after a smooth pair, smooth.
    k10->set_interpolation(interpolation_type::linear);
    k40->set_interpolation(interpolation_type::linear);
    k40->set_value(2.0);
    EXPECT_DOUBLE_EQ(clip.add_keyframe(at(25), 0)->value, 0.8 + 0.5 * 1.2);
    ASSERT_EQ(clip.keyframes_.at(0).size(), 3u);
    EXPECT_EQ(clip.keyframes_.at(0)[1]->frame(), 25); // kept in time order
}

TEST_F(clip_keyframes, lookups_edits_and_flags)
{
    // Without keys: previous gives the default keyframe, next none.
    const container_keyframe* dk = &clip.find_parameter_entry(5)->default_keyframe;
    EXPECT_EQ(clip.previous_keyframe(at(50), 5, false), dk);
    EXPECT_EQ(clip.next_keyframe(at(50), 5, false), nullptr);
    EXPECT_EQ(clip.previous_keyframe(clip.ti, 5, false), nullptr);
    EXPECT_EQ(clip.next_keyframe(at(-5), 5, false), dk);

    container_keyframe* a = clip.add_keyframe(at(10), 5);
    container_keyframe* b = clip.add_keyframe(at(30), 5);
    container_keyframe* c = clip.add_keyframe(at(20), 0);
    EXPECT_EQ(clip.previous_keyframe(at(30), 5, false), a);
    EXPECT_EQ(clip.next_keyframe(at(10), 5, false), b);
    EXPECT_EQ(clip.previous_keyframe(at(25), no_parameter, false), c); // nearest of all parameters
    EXPECT_EQ(clip.nearest_keyframe(at(19), 5), a);                    // tie 9/11 frames: nearer wins
    EXPECT_EQ(clip.nearest_keyframe(at(20), 5), a);                    // tie goes to previous
    EXPECT_EQ(clip.previous_keyframe(at(25), 5, true), dk);            // not enabled: its default keyframe
    EXPECT_EQ(clip.keyframe_at(at(301), 5), nullptr);                  // after the end

    // Selection, move and deletion.
    b->set_selected(true);
    clip.selected_parameter_ = 5;
    EXPECT_EQ(clip.single_selected_keyframe(), b);
    clip.move_selected_keyframe(at(5));
    EXPECT_EQ(clip.keyframes_.at(5).front().get(), b);
    clip.delete_unselected_keyframes(5);
    ASSERT_EQ(clip.keyframes_.at(5).size(), 1u);
    clip.set_parameter_visible(5, false);
    EXPECT_FALSE(b->selected_);

    // Handles and values set through the nearest key.
    clip.set_keyframe_value(5, false, at(6), 0.3);
    EXPECT_DOUBLE_EQ(b->value, 0.3);
    clip.set_keyframe_ease_out(5, false, at(5), 0.5); // smooth: the ease in mirrors it
    EXPECT_DOUBLE_EQ(b->ease_out[1], 0.2);
    EXPECT_DOUBLE_EQ(b->ease_in[1], -0.2);
    clip.set_keyframe_value(4242, true, at(5), 1.0); // no default keyframe: asserted, nothing added
    EXPECT_EQ(clip.keyframes_.count(4242), 0u);

    // Pasting copies every field but the default marker.
    container_keyframe copy = *b;
    copy.set_time(frames(50));
    copy.set_value(0.9);
    copy.set_default_marker(true);
    container_keyframe* pasted = clip.paste_keyframe(copy);
    ASSERT_NE(pasted, nullptr);
    EXPECT_DOUBLE_EQ(pasted->value, 0.9);
    EXPECT_FALSE(pasted->default_marker_);

    // Clearing everything marks each parameter that had keys as modified.
    for (auto& [pid, e] : clip.parameters_) {
        e.parameter_changed_ = false;
        e.default_keyframe.changed_ = false;
    }
    clip.clear_keyframes(no_parameter);
    EXPECT_TRUE(clip.keyframes_.empty());
    EXPECT_TRUE(clip.is_parameter_modified(0));
    EXPECT_TRUE(clip.is_parameter_modified(5));
    EXPECT_FALSE(clip.is_parameter_modified(1));
}

TEST_F(clip_keyframes, evaluation_delivers_current_values)
{
    clip.set_media_mode(clip_kind::media);
    // Not animated: the default keyframe's value.
    clip.find_parameter_entry(0)->default_keyframe.set_value(0.25);
    clip.apply_parameters_at(at(50));
    EXPECT_DOUBLE_EQ(clip.value(0), 0.25);

    clip.set_keyframes_enabled(0, true);
    clip.add_keyframe(at(10), 0)->set_value(0.0);
    container_keyframe* k = clip.add_keyframe(at(20), 0);
    k->set_value(1.0);
    clip.keyframes_.at(0)[0]->set_interpolation(interpolation_type::linear);
    k->set_interpolation(interpolation_type::linear);
    clip.apply_parameter_at(0, at(15));
    EXPECT_DOUBLE_EQ(clip.value(0), 0.5);
    clip.apply_parameter_at(0, at(25)); // after the last key: its value
    EXPECT_DOUBLE_EQ(clip.value(0), 1.0);

    // Blend mode takes the raw value truncated; "play mov" raises its flag once.
    clip.set_keyframes_enabled(4, true);
    clip.find_parameter_entry(4)->default_keyframe.set_value(3.7);
    clip.apply_parameter_at(4, at(5));
    EXPECT_DOUBLE_EQ(clip.value(4), 3.0);
    clip.find_parameter_entry(8)->default_keyframe.set_value(1.0);
    clip.play_state_changed_ = false;
    clip.apply_parameter_at(8, at(5));
    EXPECT_TRUE(clip.play_state_changed_);
    clip.play_state_changed_ = false;
    clip.apply_parameter_at(8, at(6));
    EXPECT_FALSE(clip.play_state_changed_);
}

/// An effect with four parameters and two inputs.
std::unique_ptr<media::fx::light_fx> make_test_fx()
{
    auto fx = std::make_unique<media::fx::light_fx>("test_fx", 2);
    for (int i = 0; i < 4; ++i)
        fx->parameters_.push_back({"p" + std::to_string(i), i == 1 ? 0 : 2, 0.1 * i, 0.0, 1.0, 0.05 * i});
    return fx;
}

TEST_F(clip_keyframes, parameter_sets_effects_and_colour_correction)
{
    // Each kind's own parameters on top of the common ones.
    const auto ids_beyond_common = [&] {
        std::vector<std::int64_t> ids;
        for (const auto& [pid, e] : clip.parameters_)
            if (!is_common_parameter(pid))
                ids.push_back(pid);
        return ids;
    };
    clip.set_media_mode(clip_kind::media);
    EXPECT_EQ(ids_beyond_common(), (std::vector<std::int64_t>{8, 9, 10, 11, 14, 15, 18, 146}));
    clip.set_media_mode(clip_kind::virtual_projector);
    EXPECT_EQ(ids_beyond_common(), (std::vector<std::int64_t>{144}));
    clip.set_media_mode(clip_kind::composition);
    EXPECT_EQ(ids_beyond_common(), (std::vector<std::int64_t>{9, 15, 18}));
    // A kind change keeps opacity keys and drops speed keys.
    clip.add_keyframe(at(10), 5);
    clip.add_keyframe(at(10), 15);
    clip.set_media_mode(clip_kind::scheduler);
    clip.set_media_mode(clip_kind::composition);
    EXPECT_EQ(clip.keyframes_.at(5).size(), 1u);
    EXPECT_EQ(clip.keyframes_.count(15), 0u);

    // Effect base ids 520, 620; parameter 3 of the second effect is 623.
    media::fx::fx_registry::instance().register_creator("test_fx", make_test_fx);
    clip.set_media_mode(clip_kind::fx_stack);
    ASSERT_TRUE(clip.state_.fxs);
    EXPECT_EQ(clip.state_.fxs->add_fx("no_such_fx"), nullptr);
    EXPECT_EQ(clip.state_.fxs->add_fx("test_fx")->fx_base_id, 520);
    EXPECT_EQ(clip.state_.fxs->add_fx("test_fx")->fx_base_id, 620);
    EXPECT_EQ(clip.state_.fxs->get_num_inputs(), 2);
    clip.reset_parameters_for_kind();
    ASSERT_NE(clip.find_parameter_entry(623), nullptr);
    EXPECT_EQ(clip.find_parameter_entry(623)->name, "fx_p3");
    EXPECT_EQ(clip.find_parameter_entry(620), nullptr); // index 0 is not animated
    // Continuous effect parameters take the interpolated value; booleans 0 or 1.
    clip.find_parameter_entry(623)->default_keyframe.set_value(0.7);
    clip.find_parameter_entry(621)->default_keyframe.set_value(0.6);
    clip.apply_parameters_at(at(1));
    EXPECT_DOUBLE_EQ(clip.state_.fxs->describe(623).value, 0.7);
    EXPECT_DOUBLE_EQ(clip.state_.fxs->describe(621).value, 1.0);
    // Syncing drops parameters the effect no longer has.
    clip.state_.fxs->entries[1].fx->parameters_.resize(2);
    clip.sync_fx_default_keyframes(1);
    EXPECT_EQ(clip.find_parameter_entry(623), nullptr);
    EXPECT_NE(clip.find_parameter_entry(621), nullptr);

    // A colour-correction float3 with id 7: three default keyframes named by component.
    auto& cc = color_correction_interface::instance();
    auto gain = std::make_shared<auto_parameter_float3>();
    gain->name = "gain";
    gain->id = 7;
    const char* names[] = {"r", "g", "b"};
    for (int i = 0; i < 3; ++i) {
        gain->components[i].name = names[i];
        gain->components[i].value = 1.0;
        gain->components[i].maximum = 2.0;
    }
    gain->components[1].read = [](const color_correction_data& d) { return d.saturation; };
    gain->components[1].write = [](color_correction_data& d, double v) { d.saturation = v; };
    cc.expose_parameter(gain);
    clip.reset_parameters_for_kind();
    for (int i = 0; i < 3; ++i) {
        const parameter_entry* e = clip.find_parameter_entry(10000007 + i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->name, std::string("gain ") + names[i]);
    }
    ASSERT_TRUE(clip.state_.cccs);
    clip.find_parameter_entry(10000008)->default_keyframe.set_value(1.5);
    clip.apply_parameter_at(10000008, at(1));
    EXPECT_DOUBLE_EQ(clip.state_.cccs->saturation, 1.5);
    EXPECT_TRUE(clip.add_auto_parameter_default_keyframes(10000007, gain.get()).empty()); // exists already
    cc.clear_exposed_parameters();
}

TEST(clip_element_effects, stack_effects_and_the_mask_layer_come_back_from_the_clip_element)
{
    media::fx::fx_registry::instance().register_creator("test_fx", make_test_fx);
    layer_container clip;
    clip.id = 40;
    clip.state_.cccs->set_clip_id(40);
    clip.set_media_mode(clip_kind::fx_stack);
    clip.state_.fxs->add_fx("test_fx");
    clip.state_.fxs->add_fx("test_fx")->fx_active = false;
    clip.state_.fxs->entries.push_back({"unknown_fx", 720, true, nullptr});
    clip.state_.fxs->next_fx_base_id = 820;
    clip.reset_parameters_for_kind();
    clip.find_parameter_entry(623)->default_keyframe.set_value(0.7);
    clip.set_mask_layer_id(5);
    // A parameter whose default keyframe the file lacks gets one on loading.
    clip.parameters_.erase(522);
    std::ostringstream first;
    first << clip;

    layer_container back;
    std::istringstream in(first.str());
    in >> back;
    ASSERT_TRUE(back.state_.fxs);
    const auto& entries = back.state_.fxs->entries;
    ASSERT_EQ(entries.size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        ASSERT_TRUE(entries[i].fx) << i; // made through the registry, with its parameters
        EXPECT_EQ(entries[i].fx->parameters_.size(), 4u);
        EXPECT_EQ(entries[i].fx->get_base_id(), entries[i].fx_base_id);
    }
    EXPECT_EQ(entries[1].fx_base_id, 620);
    EXPECT_FALSE(entries[1].fx_active);
    EXPECT_FALSE(entries[2].fx); // an effect the registry does not know keeps its place
    EXPECT_EQ(entries[2].fx_name, "unknown_fx");
    EXPECT_EQ(back.state_.fxs->get_num_inputs(), 2);
    ASSERT_NE(back.find_parameter_entry(522), nullptr);
    EXPECT_DOUBLE_EQ(back.find_parameter_entry(522)->default_keyframe.value, 0.1);
    EXPECT_DOUBLE_EQ(back.find_parameter_entry(623)->default_keyframe.value, 0.7);
    EXPECT_EQ(back.mask_layer_id(), 5);

    // Written again the same, but for the parameter that was created.
    std::ostringstream second;
    second << back;
    back.parameters_.erase(522);
    std::ostringstream without_created;
    without_created << back;
    EXPECT_EQ(without_created.str(), first.str());
    EXPECT_NE(second.str(), first.str());
}

/// An lc2 clip whose effect settings are stored as text in its "fx
/// parameters" default keyframe, the way older files kept them.
std::string older_fx_clip(const std::string& fx_text, bool oldest)
{
    if (oldest)
        return "<layer_container> <time> 0 </time> <container_keyframes_list> "
               "<default_container_keyframes_list_iter> <container_keyframe> <time> 0 </time> "
               "<d_value> 0 </d_value> <s_value> " +
               fx_text +
               " </s_value> <parameter_name_i> 6 </parameter_name_i> </container_keyframe> "
               "</default_container_keyframes_list_iter> </container_keyframes_list> </layer_container>";
    return "<lc2> <ti> 0 </ti> <kl> <dk> <ck2> <ti> 0 </ti> <dv> 0 </dv> <sv> " + fx_text +
           " </sv> <pn> 6 </pn> <it> 0 </it> </ck2> </dk> </kl> </lc2>";
}

TEST(clip_element_effects, older_effect_text_sets_the_rebuilt_effect)
{
    media::fx::fx_registry::instance().register_creator("test_fx", make_test_fx);
    const auto read_older = [](const std::string& fx_text, bool oldest = false) {
        auto clip = std::make_unique<layer_container>();
        clip->set_media_mode(clip_kind::fx_stack);
        clip->state_.fx_name = "test_fx";
        std::istringstream in(older_fx_clip(fx_text, oldest));
        in >> *clip;
        return clip;
    };
    // Ids the effect does not have (9, -1) are passed over; a repeated id
    // takes its later value; a record without a value sets 0.
    const std::string settings = "<test_fx> <parameter> <id> 2 </id> <value> 0.5 </value> </parameter> "
                                 "<parameter> <id> 9 </id> <value> 1 </value> </parameter> "
                                 "<parameter> <id> -1 </id> <value> 1 </value> </parameter> "
                                 "<parameter> <id> 1 </id> </parameter> "
                                 "<parameter> <id> 2 </id> <value> 0.75 </value> </parameter> </test_fx>";
    kesa::test::log_capture log;
    auto clip = read_older(settings);
    EXPECT_TRUE(log.containing("fx->read_xml").empty());
    EXPECT_EQ(clip->state_.fx_name, "stack fx");
    ASSERT_EQ(clip->state_.fxs->entries.size(), 1u);
    const auto& fx = *clip->state_.fxs->entries[0].fx;
    EXPECT_DOUBLE_EQ(fx.parameters_[1].value, 0.0);
    EXPECT_DOUBLE_EQ(fx.parameters_[2].value, 0.75);
    EXPECT_DOUBLE_EQ(fx.parameters_[3].value, 0.3); // not in the text: the constructor's
    // The default keyframes carry the text's settings, so saving keeps them.
    const std::map<std::int64_t, double> expected{{521, 0.0}, {522, 0.75}, {523, 0.3}};
    for (const auto& [pid, value] : expected) {
        ASSERT_NE(clip->find_parameter_entry(pid), nullptr) << pid;
        EXPECT_DOUBLE_EQ(clip->find_parameter_entry(pid)->default_keyframe.value, value) << pid;
    }

    // The oldest clip tags carry the text the same way.
    auto oldest = read_older(settings, true);
    ASSERT_EQ(oldest->state_.fxs->entries.size(), 1u);
    EXPECT_DOUBLE_EQ(oldest->state_.fxs->entries[0].fx->parameters_[2].value, 0.75);
    ASSERT_NE(oldest->find_parameter_entry(522), nullptr);
    EXPECT_DOUBLE_EQ(oldest->find_parameter_entry(522)->default_keyframe.value, 0.75);

    // Read, write, read: the same values, and the same text written again.
    std::ostringstream first;
    first << *clip;
    layer_container back;
    std::istringstream in(first.str());
    in >> back;
    for (const auto& [pid, value] : expected) {
        ASSERT_NE(back.find_parameter_entry(pid), nullptr) << pid;
        EXPECT_DOUBLE_EQ(back.find_parameter_entry(pid)->default_keyframe.value, value) << pid;
    }
    std::ostringstream second;
    second << back;
    EXPECT_EQ(second.str(), first.str());

    // The effect's own writer gives text its reader takes back.
    auto copy = make_test_fx();
    std::ostringstream fx_text;
    fx.write_xml(fx_text);
    std::istringstream fx_in(fx_text.str());
    ASSERT_TRUE(copy->read_xml(fx_in));
    for (std::size_t i = 0; i < fx.parameters_.size(); ++i)
        EXPECT_DOUBLE_EQ(copy->parameters_[i].value, fx.parameters_[i].value) << i;

    // Damaged or foreign text is logged and leaves the effect's own values.
    const std::vector<std::pair<const char*, std::string>> damaged{
        {"bad number", "<test_fx> <parameter> <id> 2 </id> <value> 0.x5 </value> </parameter> </test_fx>"},
        {"bad id", "<test_fx> <parameter> <id> two </id> <value> 0.5 </value> </parameter> </test_fx>"},
        {"cut short", "<test_fx> <parameter> <id> 2 </id> <value> 0.5 </value> </parameter>"},
        {"another effect", "<other_fx> <parameter> <id> 2 </id> <value> 0.5 </value> </parameter> </other_fx>"},
    };
    for (const auto& [name, text] : damaged) {
        SCOPED_TRACE(name);
        kesa::test::log_capture damaged_log;
        auto d = read_older(text);
        EXPECT_FALSE(damaged_log.containing("The stored settings of effect test_fx").empty());
        ASSERT_EQ(d->state_.fxs->entries.size(), 1u);
        const auto& p = d->state_.fxs->entries[0].fx->parameters_;
        for (std::size_t i = 0; i < p.size(); ++i)
            EXPECT_DOUBLE_EQ(p[i].value, 0.1 * static_cast<double>(i)) << i;
        ASSERT_NE(d->find_parameter_entry(522), nullptr);
        EXPECT_DOUBLE_EQ(d->find_parameter_entry(522)->default_keyframe.value, 0.2);
    }
}

TEST_F(clip_keyframes, handles_propagate_to_neighbours)
{
    container_keyframe* a = clip.add_keyframe(at(10), 0);
    container_keyframe* b = clip.add_keyframe(at(20), 0);
    container_keyframe* c = clip.add_keyframe(at(30), 0);
    b->set_ease_in({-4.0, 0.3});
    b->set_ease_out({4.0, -0.3});
    c->set_handle_break(true);
    keyframe_editor::propagate_handles(nullptr, clip, *b);
    EXPECT_EQ(a->ease_out, (std::array<double, 2>{4.0, -0.3}));
    EXPECT_EQ(a->ease_in, (std::array<double, 2>{-4.0, 0.3}));
    EXPECT_EQ(c->ease_in, (std::array<double, 2>{-4.0, 0.3}));
    EXPECT_NE(c->ease_out, (std::array<double, 2>{4.0, -0.3})); // handle break: kept
}

TEST(clip_source_layers, remap_ids_by_kind)
{
    const std::map<std::int32_t, std::int32_t> map{{1, 11}, {2, 12}, {3, 13}};
    layer_container stack;
    stack.set_media_mode(clip_kind::fx_stack);
    stack.state_.fx_src_1 = 1;
    stack.state_.fx_src_2 = 2;
    stack.state_.cats.source_layer_id = 3;
    stack.remap_ids(map);
    EXPECT_EQ(stack.state_.fx_src_1, 11);
    EXPECT_EQ(stack.state_.fx_src_2, 12);
    EXPECT_EQ(stack.state_.cats.source_layer_id, 13);

    layer_container proxy;
    proxy.set_media_mode(clip_kind::proxy);
    proxy.state_.fx_src_1 = 1;
    proxy.state_.fx_src_2 = 2; // a proxy has one source: the second stays
    proxy.state_.cats.source_layer_id = 9; // not in the map: stays
    proxy.remap_ids(map);
    EXPECT_EQ(proxy.state_.fx_src_1, 11);
    EXPECT_EQ(proxy.state_.fx_src_2, 2);
    EXPECT_EQ(proxy.state_.cats.source_layer_id, 9);

    layer_container composer;
    composer.set_media_mode(clip_kind::composer);
    composer.composer_.sources = {{1, 1, 1.0}, {5, 1, 1.0}};
    composer.remap_ids(map);
    EXPECT_EQ(composer.composer_.sources[0].id, 11);
    EXPECT_EQ(composer.composer_.sources[1].id, 5);
}

} // namespace
} // namespace kesa::show
