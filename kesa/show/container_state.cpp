#include "kesa/show/container_state.h"

#include "kesa/color_correction_interface.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/shadow/shadow_engine.h"

namespace kesa::show {

namespace {
/// The play mask of a clip's own engine (the engine's default is 6).
constexpr std::uint32_t clip_play_mask = 88;

void copy_engine_settings(shadow::shadow_engine& to, const shadow::shadow_engine& from)
{
    to.update_pt(from.play_mask(), true, true);
    to.update_rt(from.record_mask(), true, true);
    to.set_pio(from.pio());
}
} // namespace

shadow_session_state::shadow_session_state() : engine(std::make_unique<shadow::shadow_engine>())
{
    engine->update_pt(clip_play_mask, true, true);
}

shadow_session_state::shadow_session_state(const shadow_session_state& o)
    : s_id(o.s_id), s_os(o.s_os), s_oe(o.s_oe), engine(std::make_unique<shadow::shadow_engine>())
{
    copy_engine_settings(*engine, *o.engine);
}

shadow_session_state& shadow_session_state::operator=(const shadow_session_state& o)
{
    if (this == &o)
        return *this;
    s_id = o.s_id;
    s_os = o.s_os;
    s_oe = o.s_oe;
    engine->clear();
    copy_engine_settings(*engine, *o.engine);
    return *this;
}

shadow_session_state::~shadow_session_state() = default;

container_state::container_state() : cccs(color_correction_interface::instance().new_cc()) {}

container_state::container_state(const container_state& o)
    : fxs(o.fxs ? o.fxs->clone() : nullptr), cccs(color_correction_interface::instance().create_cc(o.cccs)),
      sss(o.sss)
{
    copy_fields(o);
}

container_state& container_state::operator=(const container_state& o)
{
    if (this == &o)
        return *this;
    auto& service = color_correction_interface::instance();
    service.destroy_cc(cccs);
    cccs = service.create_cc(o.cccs);
    fxs = o.fxs ? o.fxs->clone() : nullptr;
    sss = o.sss;
    copy_fields(o);
    return *this;
}

container_state::~container_state()
{
    // The service may already be gone at the very end of the process.
    if (color_correction_interface::has_instance())
        color_correction_interface::instance().destroy_cc(cccs);
}

void container_state::copy_fields(const container_state& o)
{
    media_mode = o.media_mode;
    cmix = o.cmix;
    auto_scroll = o.auto_scroll;
    fade_in = o.fade_in;
    fade_out = o.fade_out;
    fade_factor = o.fade_factor;
    preload = o.preload;
    media_name = o.media_name;
    file_extension = o.file_extension;
    fx_name = o.fx_name;
    fx_src_1 = o.fx_src_1;
    fx_src_2 = o.fx_src_2;
    proxy_source_output_index = o.proxy_source_output_index;
    proxy_draw_only_in_composer = o.proxy_draw_only_in_composer;
    mlp = o.mlp;
    cue_id = o.cue_id;
    sequence_id = o.sequence_id;
    input_id = o.input_id;
    virtual_projector_id = o.virtual_projector_id;
    offset_start = o.offset_start;
    offset_end = o.offset_end;
    offset_start_held = o.offset_start_held;
    offset_end_held = o.offset_end_held;
    hostname = o.hostname;
    password = o.password;
    pid = o.pid;
    cc_v2 = o.cc_v2;
    fxts = o.fxts;
    gv2s = o.gv2s;
    pss = o.pss;
    cats = o.cats;
    comst = o.comst;
    apst = o.apst;
    ms = o.ms;
    playlist_id = o.playlist_id;
    virtual_projector_shadows = o.virtual_projector_shadows;
    virtual_projector_normal_shading = o.virtual_projector_normal_shading;
    virtual_projector_inner_fade = o.virtual_projector_inner_fade;
    virtual_projector_outer_fade = o.virtual_projector_outer_fade;
    virtual_projector_vertex_clipping = o.virtual_projector_vertex_clipping;
    virtual_projector_flag = o.virtual_projector_flag;
    media_mode_changed = o.media_mode_changed;
    lock_in_point = o.lock_in_point;
    lock_out_point = o.lock_out_point;
    lock_duration = o.lock_duration;
    unwritten_a = o.unwritten_a;
    unwritten_b = o.unwritten_b;
    linked_fixture_id = o.linked_fixture_id;
    stamp = o.stamp;
}

void container_state::set_media_mode(std::int32_t kind)
{
    if (kind != media_mode)
        media_mode_changed = true;
    media_mode = kind;
    if (kind == clip_kind::fx_stack) {
        fxs = std::make_unique<media::fx::stack_fx>();
        fxs->is_volumetric = false;
    } else {
        fxs.reset();
    }
}

void container_state::set_media_name(const std::string& name)
{
    if (name != media_name)
        media_mode_changed = true;
    media_name = name;
}

void container_state::set_fx_name(const std::string& name)
{
    if (name != fx_name)
        media_mode_changed = true;
    fx_name = name;
}

} // namespace kesa::show
