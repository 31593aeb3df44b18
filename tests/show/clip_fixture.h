// Shared by the show XML tests: byte-exact round trips, CRLF text, and a
// clip of any kind with a value other than the default in every field its
// element carries.
#pragma once

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kesa/color/color_correction_data.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/shadow/shadow_engine.h"
#include "kesa/show/layer_container.h"

namespace kesa::show::test {

template <class T>
inline std::string text_of(const T& v)
{
    std::ostringstream os;
    os << v;
    return os.str();
}

/// Writes `v`, reads the text into `fresh`, and checks that `fresh` writes the same bytes.
template <class T>
inline void expect_round_trip(const T& v, T& fresh)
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

inline std::string crlf(const std::string& text)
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
inline std::shared_ptr<layer_container> full_clip(std::int32_t kind)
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

} // namespace kesa::show::test
