// The show's XML elements: byte-identical round trips of every element, the
// older forms, the sub-sequence's layer and region rules, damaged input and
// the values a file must not be trusted with.
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kesa/color/color_correction_data.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/shadow/shadow_engine.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_xml.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/system/credential_store.h"
#include "show_fixture.h"
#include "tests/support/test_support.h"

namespace kesa::show::test {
namespace {

template <class T>
std::string text_of(const T& v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

/// Writes `v`, reads the text into `fresh`, and checks that `fresh` writes the same bytes.
template <class T>
void expect_round_trip(const T& v, T& fresh)
{
    const std::string first = text_of(v);
    std::istringstream is(first);
    is >> fresh;
    EXPECT_FALSE(is.fail());
    const std::string second = text_of(fresh);
    const auto diff = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
    const auto at = static_cast<std::size_t>(diff.first - first.begin());
    EXPECT_TRUE(first == second) << "first difference at " << at << ": \"" << first.substr(at < 60 ? 0 : at - 60, 120)
                             << "\" against \"" << second.substr(at < 60 ? 0 : at - 60, 120) << '"';
}

std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

/// A clip of the kind with a value other than the default in every field the element carries.
std::shared_ptr<layer_container> full_clip(std::int32_t kind)
{
    auto c = std::make_shared<layer_container>();
    container_state& s = c->state_;
    s.set_media_mode(kind);
    c->reset_parameters_for_kind();
    c->ti.from_frame(60);
    c->du.from_frame(300);
    c->na = "two  blanks here";
    c->id = 42 + kind;
    c->parameters_.at(5).default_keyframe.set_value(0.25);
    c->parameters_.at(126).default_keyframe.set_value(0.5);
    c->set_keyframes_enabled(5, true);
    const auto at_frame = [](std::int64_t frame) {
        timing::time t;
        t.from_frame(frame);
        return t;
    };
    container_keyframe* k = c->add_keyframe(0, at_frame(30), 0.75);
    k->set_text_value("a b ");
    k->set_ease_in({std::nan(""), 0.5});
    k->set_interpolation(3);
    c->add_keyframe(0, at_frame(90), 0.1);
    c->adi[126] = {7, true};
    c->composer_.sources = {{3, 2, 0.5}, {4, 5, 0.125}};
    c->composer_.use_custom_resolution = true;
    c->composer_.width = 800;
    s.cmix = 1.5;
    s.auto_scroll = 2.5;
    s.fade_in = 3.5;
    s.fade_out = 4.5;
    s.media_name = "line one\nline two";
    s.file_extension = "";
    s.fx_src_1 = 4;
    s.fx_src_2 = 5;
    s.proxy_source_output_index = 2;
    s.proxy_draw_only_in_composer = true;
    s.mlp = true;
    s.cue_id = 6;
    s.sequence_id = 7;
    s.input_id = 8;
    s.virtual_projector_id = 9;
    s.virtual_projector_shadows = true;
    s.virtual_projector_normal_shading = 0.3;
    s.virtual_projector_inner_fade = 0.4;
    s.virtual_projector_outer_fade = 0.6;
    s.virtual_projector_vertex_clipping = 0.7;
    s.offset_start = timing::time(1500000.0);
    s.offset_end = timing::time(9000000.0);
    s.hostname = "render host 1";
    s.pid = 3;
    s.cc_v2 = {0.1, 0.2, 0.9, 1.0};
    if (s.fxs) {
        s.fxs->entries = {{"blur fx", 520, true, nullptr}, {"glow", 620, false, nullptr}};
        s.fxs->selected_index = 1;
        s.fxs->next_fx_base_id = 720;
    }
    s.fxts.fxtid = 11;
    s.fxts.fxtsrcs = {{0, 5}, {1, -2}};
    s.fxts.unlinked_sources = {3, 9};
    s.pss = {12, 13, {{0, 1}}, {{2, 3}, {4, 5}}};
    s.cats = {0.1, 1.2, 0.8, 14, true, true, false, true};
    s.cccs->set_clip_id(c->id);
    s.cccs->name = "look with blanks";
    s.cccs->saturation = 1.25;
    s.cccs->invert_g = true;
    s.cccs->curve.ctrl_pts[0] = {{0.0, 0.0}, {0.5, 0.7}, {1.0, 1.0}};
    s.cccs->curve.update();
    s.comst = {15, true, 640, 360, 2, true, 16};
    s.apst = {false, 2, {{0, 1}, {1, 0}}};
    s.sss.s_id = 17;
    s.sss.s_os = timing::time(250000.0);
    s.sss.s_oe = timing::time(750000.0);
    s.sss.engine->update_rt(12, true, true);
    s.sss.engine->set_pio(2);
    s.sss.engine->set_dmx_address_filter("1, 3.22-5.12, 8");
    s.ms.id = 18;
    s.ms.sub_id = 19;
    s.ms.notes = "";
    s.playlist_id = 20;
    s.lock_in_point = s.lock_out_point = s.lock_duration = true;
    s.linked_fixture_id = 21;
    return c;
}

class show_xml_test : public show_model_test {
protected:
    kesa::test::log_capture log_;

    bool reported(const std::string& needle) const { return !log_.containing(needle).empty(); }
};

TEST_F(show_xml_test, every_element_round_trips_byte_for_byte)
{
    for (std::int32_t kind = 0; kind < clip_kind::count; ++kind) {
        SCOPED_TRACE(kind);
        auto clip = full_clip(kind);
        layer_container fresh;
        expect_round_trip(*clip, fresh);
        EXPECT_EQ(fresh.keyframe_count(), 2u);
        EXPECT_EQ(fresh.state_.media_mode, kind);
        EXPECT_EQ(fresh.state_.media_name, "line one\nline two");
        EXPECT_EQ(fresh.na, "two  blanks here");
        EXPECT_EQ(fresh.state_.fxs != nullptr, kind == clip_kind::fx_stack);
        EXPECT_EQ(fresh.state_.cccs->id, fresh.id);
    }
    // The NaN ease of the keyframe above was written as 0.
    EXPECT_NE(text_of(*full_clip(1)).find("<ei>\n0 0.5\n</ei>"), std::string::npos);

    kglui::mouse_data m(3, -4, 640, 480, 2, 1, 77, "item with blanks", false, true, false, true);
    m.viewport = {1, 2, 3, 4};
    kglui::mouse_data fresh_mouse;
    expect_round_trip(m, fresh_mouse);
    kglui::mouse_data empty_name;
    expect_round_trip(kglui::mouse_data{}, empty_name);

    rendering_interface render;
    render.settings_ = {{1024.0, 576.0}, timing::time(1000.0), timing::time(2000000.5), 8, 1, 1, 3, 4, 25000,
                        "C:/Program Files/render out.mp4"};
    render.encoder_settings_.mp4_quality = 80;
    rendering_interface fresh_render;
    expect_round_trip(render, fresh_render);
    render.settings_.file_name.clear();
    expect_round_trip(render, fresh_render);
    EXPECT_TRUE(fresh_render.settings_.file_name.empty());

    preview_window_manager pwm;
    pwm.windows_.resize(2);
    pwm.windows_[1] = {{800.0, 600.0}, 1.5, 0.5, {0.25, -0.25}, 2, 0, 3, 9, 4, true, 1, true};
    preview_window_manager fresh_pwm;
    expect_round_trip(pwm, fresh_pwm);
    EXPECT_EQ(fresh_pwm.windows_.size(), 2u);
}

TEST_F(show_xml_test, time_code_list_round_trips_and_keeps_ids_growing)
{
    show_data data;
    time_code_interface tc;
    tc.set_show_data(&data);
    auto& list = *data.time_code_data_;
    for (int i = 0; i < 3; ++i)
        tc.add_time_code_parameters();
    auto p = list.find(2);
    ASSERT_TRUE(p);
    *p = {2, "Desk clock", false, 25000, 1, -40, 2, 3, 4, 2048, 5};
    tc.current_id_ = 3;

    const std::string text = text_of(tc);
    std::istringstream is(text);
    is >> tc;
    EXPECT_EQ(text_of(tc), text);
    EXPECT_EQ(tc.current_id_, 3);
    EXPECT_EQ(tc.decoders_.size(), 3u);
    EXPECT_EQ(list.find(2)->name, "Desk clock");

    // Sources 1 and 3 into a list at 0: next id 4, the next new source 5.
    list.set_next_id(0);
    std::istringstream sparse("<time_code_interface_v2> <time_code_list> <time_code_iter> <id> 1 </id> "
                              "</time_code_iter> <time_code_iter> <id> 3 </id> </time_code_iter> "
                              "<time_code_iter> <id> 3 </id> </time_code_iter> </time_code_list> "
                              "</time_code_interface_v2>");
    sparse >> tc;
    EXPECT_EQ(list.next_id(), 4);
    EXPECT_TRUE(reported("failed to load time code parameters"));
    EXPECT_EQ(tc.add_time_code_parameters()->id, 5);

    // An empty list reads as one default source, made current.
    std::istringstream empty("<time_code_interface_v2> <time_code_list> </time_code_list> </time_code_interface_v2>");
    empty >> tc;
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(tc.current_id_, 6);
    EXPECT_EQ(list.find(6)->name, "Time Code 6");
}

TEST_F(show_xml_test, older_forms_read_into_the_objects)
{
    // lc2: parameter ids 20 to 119 move by 500, enabled, with the default keyframe's interpolation.
    auto with_525 = [] {
        auto c = std::make_shared<layer_container>();
        parameter_entry e;
        e.default_keyframe.set_parameter_id(525);
        e.default_keyframe.set_interpolation(4);
        c->parameters_[525] = e;
        return c;
    };
    const std::string keyframe = "<ck2> <ti> 30 </ti> <dv> 0.5 </dv> <pn> 25 </pn> </ck2>";
    auto lc2 = with_525();
    std::istringstream(std::string("<lc2> <ti> 0 </ti> <kl> <ki> ") + keyframe + " </ki> </kl> </lc2>") >> *lc2;
    ASSERT_EQ(lc2->keyframes_[525].size(), 1u);
    EXPECT_EQ(lc2->keyframes_[525][0]->interpolation, 4);
    EXPECT_TRUE(lc2->parameters_.at(525).enabled_);
    auto v3 = with_525();
    std::istringstream(std::string("<lc_v3> <kl> <ki> ") + keyframe + " </ki> </kl> </lc_v3>") >> *v3;
    EXPECT_EQ(v3->keyframe_count(), 0u);
    EXPECT_TRUE(reported("Assertion: 0\n"));

    // The oldest tags, with the older keyframe form and a parameter named in clear.
    layer_container oldest;
    std::istringstream("<layer_keyframe>\n<time> 60 </time>\n<name>\nold clip\n</name>\n<container_keyframes_list>\n"
                       "<default_container_keyframes_list_iter>\n<container_keyframe>\n<parameter_name>\nopacity\n"
                       "</parameter_name>\n<d_value> 0.5 </d_value>\n</container_keyframe>\n"
                       "</default_container_keyframes_list_iter>\n</container_keyframes_list>\n</layer_keyframe>") >>
        oldest;
    EXPECT_EQ(oldest.na, "old clip");
    EXPECT_EQ(oldest.ti.to_frame(), 60);
    EXPECT_DOUBLE_EQ(oldest.default_keyframe_value(5), 0.5);

    // Colour correction from the default keyframes, except for lc_v4.
    const std::string defaults = "<kl> <dk> <ck2> <ti> 0 </ti> <dv> 0.4 </dv> <pn> 126 </pn> </ck2> </dk> "
                                 "<dk> <ck2> <ti> 0 </ti> <dv> 1.5 </dv> <pn> 127 </pn> </ck2> </dk> </kl>";
    layer_container v3_cc;
    std::istringstream("<lc_v3> " + defaults + " </lc_v3>") >> v3_cc;
    EXPECT_DOUBLE_EQ(v3_cc.state_.cccs->brightness, 0.4);
    EXPECT_DOUBLE_EQ(v3_cc.state_.cccs->contrast, 0.5);
    EXPECT_DOUBLE_EQ(v3_cc.state_.cccs->gamma_r, 1.0);
    layer_container v4_cc;
    std::istringstream("<lc_v4> " + defaults + " </lc_v4>") >> v4_cc;
    EXPECT_DOUBLE_EQ(v4_cc.state_.cccs->brightness, 0.0);

    // The long clip state form: ".vci" after a dotless media name; mn too, mn2 not.
    const std::pair<std::string, std::string> names[] = {
        {"<container_state> <media_mode> 1 </media_mode> <media_name>\nmy clip\n</media_name> </container_state>",
         "my clip.vci"},
        {"<container_state> <media_mode> 1 </media_mode> <media_name>\nclip.mov\n</media_name> </container_state>",
         "clip.mov"},
        {"<cs2> <mm> 1 </mm> <mn>\nclip\n</mn> </cs2>", "clip.vci"},
        {"<cs2> <mm> 1 </mm> <mn2>\nclip\n</mn2>\n</cs2>", "clip"},
    };
    for (const auto& [xml, name] : names) {
        container_state s;
        std::istringstream(xml) >> s;
        EXPECT_EQ(s.media_name, name) << xml;
    }

    // Legacy curves: two groups fill the first two curves; cccs wins over them.
    container_state legacy;
    std::istringstream("<cs2> <ccccs> <cccs> <ctrl_pts> 3 0 0 0.5 0.7 1 1 2 0 0.1 1 0.9 </ctrl_pts> </cccs> "
                       "</ccccs> </cs2>") >>
        legacy;
    EXPECT_EQ(legacy.cccs->curve.ctrl_pts[0].size(), 3u);
    EXPECT_DOUBLE_EQ(legacy.cccs->curve.ctrl_pts[1][0][1], 0.1);
    EXPECT_EQ(legacy.cccs->curve.ctrl_pts[2].size(), 2u);
    EXPECT_FALSE(legacy.cccs->curve.is_identity());
    container_state plain;
    plain.cccs->curve.ctrl_pts[0] = {{0.0, 0.2}, {1.0, 1.0}};
    plain.cccs->curve.update();
    std::istringstream("<cs2> </cs2>") >> plain;
    EXPECT_TRUE(plain.cccs->curve.is_identity());

    // Preview windows under <canvas> keep the entries and update window 0 first.
    preview_window_manager pwm;
    pwm.windows_.resize(2);
    std::istringstream("<canvas> <view_zoom> 2 </view_zoom> </pwm_data_iter> <view_zoom> 3 </view_zoom> </canvas>") >>
        pwm;
    ASSERT_EQ(pwm.windows_.size(), 2u);
    EXPECT_DOUBLE_EQ(pwm.windows_[0].view_zoom, 2.0);
    EXPECT_DOUBLE_EQ(pwm.windows_[1].view_zoom, 3.0);

    // Time code version 1: one source with the values it holds, current.
    show_data data;
    time_code_interface tc;
    tc.set_show_data(&data);
    std::istringstream("<time_code_interface> <fps> 25000 </fps> <audio_slot> 2 </audio_slot> <midi_slot> 1 "
                       "</midi_slot> </time_code_interface>") >>
        tc;
    ASSERT_EQ(data.time_code_data_->size(), 1u);
    const auto source = data.time_code_data_->find(tc.current_id_);
    ASSERT_TRUE(source);
    EXPECT_EQ(source->fps, 25000);
    EXPECT_EQ(source->device, 2);
    EXPECT_EQ(source->midi, 1);
    EXPECT_TRUE(source->enable);

    // composer_source_iter sets the layer ids only.
    composer c;
    c.sources = {{1, 7, 0.5}, {2, 7, 0.5}};
    std::istringstream("<composer> <source_ids_size> 2 </source_ids_size> <composer_source_iter> 8 "
                       "</composer_source_iter> <composer_source_iter> 9 </composer_source_iter> </composer>") >>
        c;
    EXPECT_EQ(c.sources[1].id, 9);
    EXPECT_EQ(c.sources[1].blend_mode, 7);
}

/// Layers written as their name, so that sub-sequences round-trip with layers.
class sub_sequence_xml_test : public show_xml_test {
protected:
    sub_sequence_xml_test()
    {
        set_layer_element_io({[](std::ostream& os, const layer& l) { os << "<test_layer>\n" << l.name << "\n</test_layer>"; },
                              [](std::istream& is, layer& l) {
                                  std::string token;
                                  is >> token;
                                  std::getline(is, token);
                                  std::getline(is, l.name);
                                  is >> token;
                              }});
    }
    ~sub_sequence_xml_test() override { set_layer_element_io({}); }
};

TEST_F(sub_sequence_xml_test, regions_and_layers_follow_the_rules)
{
    sub_sequence s("Screen  1", 5, 2, nullptr);
    for (const char* name : {"b", "c"})
        s.layers_.push_back(new layer(name, nullptr));
    s.set_first_clip_mlp(true);
    s.media_pattern = " pattern";
    s.itc_enable = true;
    for (auto [name, id] : {std::pair{"r one", 3}, std::pair{"r two", 3}, std::pair{"", -1}}) {
        time_region region;
        region.name = name;
        region.id = id;
        s.regions_.push_back(region);
    }
    s.next_generate_region_id.set(2);

    const std::string text = text_of(s);
    sub_sequence fresh("", -1, -1, nullptr);
    std::istringstream(text) >> fresh;
    ASSERT_EQ(fresh.regions_.size(), 3u);
    EXPECT_EQ(fresh.regions_[0].id, 3);
    EXPECT_EQ(fresh.regions_[1].id, 4);
    EXPECT_EQ(fresh.regions_[2].id, 5);
    EXPECT_EQ(fresh.next_generate_region_id.get(), 6);
    EXPECT_TRUE(fresh.first_clip_mlp());
    EXPECT_EQ(fresh.media_pattern, " pattern");
    ASSERT_EQ(fresh.layers_.size(), 3u);
    EXPECT_EQ(fresh.layers_[2]->name, "c");
    // With the ids repaired, a second round is byte-identical.
    const std::string repaired = text_of(fresh);
    sub_sequence again("", -1, -1, nullptr);
    std::istringstream(repaired) >> again;
    EXPECT_EQ(text_of(again), repaired);

    // Two entries into four layers: the first two read in place, the rest removed.
    for (const char* name : {"x", "y"})
        fresh.layers_.push_back(new layer(name, nullptr));
    layer* first = fresh.layers_[0];
    std::istringstream("<sequence> <sequence_layer_list_v2> <sequence_layer_list_iter> <test_layer>\np\n</test_layer> "
                       "</sequence_layer_list_iter> <sequence_layer_list_iter> <test_layer>\nq\n</test_layer> "
                       "</sequence_layer_list_iter> </sequence_layer_list_v2> </sequence>") >>
        fresh;
    ASSERT_EQ(fresh.layers_.size(), 2u);
    EXPECT_EQ(fresh.layers_[0], first);
    EXPECT_EQ(fresh.layers_[1]->name, "q");
    // An empty list keeps the first layer.
    std::istringstream("<sequence> <sequence_layer_list_v2> </sequence_layer_list_v2> </sequence>") >> fresh;
    EXPECT_EQ(fresh.layers_.size(), 1u);

    // The older list starts at index 1; layer 0 takes the sub-sequence's name.
    std::istringstream("<sequence> <sequence_name>\nOld\n</sequence_name> <sequence_layer_list> "
                       "<sequence_layer_list_iter> <test_layer>\nm\n</test_layer> </sequence_layer_list_iter> "
                       "</sequence_layer_list> </sequence>") >>
        fresh;
    ASSERT_EQ(fresh.layers_.size(), 2u);
    EXPECT_EQ(fresh.layers_[0]->name, "Old");
    EXPECT_EQ(fresh.layers_[1]->name, "m");

    // <sequence_ppr> without a clip changes nothing.
    sub_sequence bare;
    std::istringstream("<sequence> <sequence_ppr> 1 </sequence_ppr> </sequence>") >> bare;
    EXPECT_FALSE(bare.first_clip_mlp());
}

TEST_F(sub_sequence_xml_test, region_ids_near_the_int_limits_stay_valid)
{
    sub_sequence s;
    const std::string regions = "<region_list> <region_list_iter> <time_region> <id> 2147483647 </id> </time_region> "
                                "</region_list_iter> <region_list_iter> <time_region> <id> -1 </id> </time_region> "
                                "</region_list_iter> </region_list>";
    std::istringstream("<sequence> <next_generate_region_id> -2147483648 </next_generate_region_id> "
                       "<region_list_size> 2 </region_list_size> " +
                       regions + " </sequence>") >>
        s;
    ASSERT_EQ(s.regions_.size(), 2u);
    EXPECT_GE(s.regions_[1].id, 0);
    EXPECT_EQ(s.next_generate_region_id.get(), INT_MAX);
    EXPECT_TRUE(reported("region ids exhausted"));
}

TEST_F(show_xml_test, absent_truncated_and_damaged_elements_never_break_reading)
{
    // Absent: the stream stays where it was.
    std::istringstream other("<other> 1 </other>");
    layer_container clip;
    container_state state;
    composer comp;
    kglui::mouse_data mouse;
    other >> clip >> state >> comp >> mouse;
    EXPECT_EQ(other.tellg(), 0);

    // Every prefix of a full clip ends reading without a crash or a hang.
    const std::string full = text_of(*full_clip(clip_kind::fx_stack));
    for (std::size_t n = 0; n < full.size(); n += 7) {
        layer_container c;
        std::istringstream is(full.substr(0, n));
        is >> c;
    }
    EXPECT_TRUE(reported("token == \"</lc_v4>\""));

    // A wrong closing tag is reported with the condition text and reading goes on.
    container_keyframe k;
    std::istringstream("<ck2> <dv> 2 </dvx> <it> 5 </it> </ck2>") >> k;
    EXPECT_TRUE(reported("token == \"</dv>\""));
    EXPECT_EQ(k.interpolation, 5);
    EXPECT_DOUBLE_EQ(k.value, 2.0);

    // CR LF input reads as LF input.
    auto source = full_clip(clip_kind::media);
    const std::string lf = text_of(*source);
    layer_container from_crlf;
    std::istringstream(crlf(lf)) >> from_crlf;
    EXPECT_EQ(text_of(from_crlf), lf);
}

TEST_F(show_xml_test, announced_counts_and_ranges_from_files_are_checked)
{
    composer c;
    c.sources.resize(1);
    for (const char* count : {"2147483647", "-5"}) {
        std::istringstream("<composer> <source_ids_size> " + std::string(count) + " </source_ids_size> </composer>") >> c;
        EXPECT_EQ(c.sources.size(), 1u) << count;
    }

    curve_points curves;
    std::istringstream huge("<cccs> <ctrl_pts> 2147483647 0 0 1 1 </ctrl_pts> </cccs>");
    read_legacy_curves(huge, curves);
    EXPECT_EQ(curves.ctrl_pts[0].size(), 2u);
    std::istringstream five("<cccs> <ctrl_pts> 2 0 0 1 1 2 0 0 1 1 2 0 0 1 1 2 0 0 1 1 2 0 0.5 1 1 </ctrl_pts> </cccs>");
    read_legacy_curves(five, curves);
    EXPECT_TRUE(reported("groups past the fourth dropped"));
    EXPECT_TRUE(curves.is_identity());

    show_data data;
    time_code_interface tc;
    tc.set_show_data(&data);
    std::string many = "<time_code_interface_v2> <time_code_list> ";
    for (int id = 0; id < 200; ++id)
        many += "<time_code_iter> <id> " + std::to_string(id) + " </id> </time_code_iter> ";
    std::istringstream(many + "</time_code_list> </time_code_interface_v2>") >> tc;
    EXPECT_EQ(data.time_code_data_->size(), max_time_code_sources);
    EXPECT_EQ(tc.decoders_.size(), max_time_code_sources);
    std::istringstream("<time_code_interface_v2> <time_code_list> <time_code_iter> <id> 2147483647 </id> "
                       "</time_code_iter> </time_code_list> </time_code_interface_v2>") >>
        tc;
    EXPECT_EQ(data.time_code_data_->next_id(), INT_MAX);

    rendering_interface render;
    std::istringstream("<rendering_interface> <output_resolution> 100000 20 </output_resolution> <msaa> 3 </msaa> "
                       "<frame_rate> 7 </frame_rate> <output_video_format> 0 </output_video_format> "
                       "</rendering_interface>") >>
        render;
    EXPECT_DOUBLE_EQ(render.settings_.output_resolution[0], 320.0);
    EXPECT_EQ(render.settings_.msaa, 4);
    EXPECT_EQ(render.settings_.frame_rate, 30000);
    EXPECT_EQ(render.settings_.output_video_format, 2);
    EXPECT_TRUE(reported("render resolution"));

    preview_window_manager pwm;
    std::istringstream("<pwm> <pwm_data_iter> <preview_window_size> 1e9 480 </preview_window_size> "
                       "<selection_locked> 5 </selection_locked> </pwm_data_iter> </pwm>") >>
        pwm;
    ASSERT_EQ(pwm.windows_.size(), 1u);
    EXPECT_DOUBLE_EQ(pwm.windows_[0].preview_window_size[0], 640.0);
    EXPECT_TRUE(pwm.windows_[0].selection_locked);
}

TEST_F(show_xml_test, passwords_stay_out_of_the_project_and_survive_renumbering)
{
    container_state s;
    s.hostname = "media server 2";
    s.password = "s3cret pass";
    const std::string text = text_of(s);
    EXPECT_EQ(text.find("s3cret"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat(system::credential_store::file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);

    // A renumbered copy of the clip reads the same element and keeps the password.
    layer_container renumbered;
    renumbered.id = 999;
    std::istringstream(text) >> renumbered.state_;
    EXPECT_EQ(renumbered.state_.password, "s3cret pass");

    // A clear password of an older file moves to the store and is not written back.
    container_state old;
    std::istringstream("<container_state> <hostname>\nold host\n</hostname> <password>\nopen sesame\n</password> "
                       "</container_state>") >>
        old;
    EXPECT_EQ(system::credential_store::instance().get("clip_password:old host"), "open sesame");
    EXPECT_EQ(text_of(old).find("open sesame"), std::string::npos);
}

} // namespace
} // namespace kesa::show::test
