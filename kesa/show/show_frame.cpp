// The show's application frame: the fixed order of steps that advance the
// clocks, render the current sequence and refresh everything that shows the
// result; the offline export step, the snapshot and the colour-correction
// feed that belong to the frame alone.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/color_correction_interface.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/picture.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/layer_snapshot.h"
#include "kesa/show/render_job.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/show_render_hooks.h"
#include "kesa/static_tables.h"
#include "kesa/system/directory_manager.h"
#include "kesa/video/mp4_media_file_encoder.h"
#include "kesa/video/uncompressed_vci_encoder.h"

namespace kesa::show {

namespace {

constexpr std::uint32_t time_line_bit = 1u << 1;
constexpr std::uint32_t clip_creator_bit = 1u << 10;

/// The first layer, over the sub-sequences in order, that is its sub-sequence's selected layer.
layer* selected_layer(const sequence& s)
{
    for (const sub_sequence* sub : s.sub_sequences_)
        for (layer* l : sub->layers_)
            if (l->id == sub->current_layer_id_)
                return l;
    return nullptr;
}

std::string clip_display_name(const layer_container& clip)
{
    if (!clip.na.empty())
        return clip.na;
    if (!clip.state_.media_name.empty())
        return clip.state_.media_name;
    const std::int32_t kind = clip.media_mode();
    if (kind == clip_kind::marker)
        return std::to_string(clip.state_.ms.id) + "." + std::to_string(clip.state_.ms.sub_id);
    if (kind >= 0 && static_cast<std::size_t>(kind) < clip_kind_names.size())
        return clip_kind_names[static_cast<std::size_t>(kind)];
    return std::string();
}

/// Runs one step of the frame inside its profiler section.
template <typename F>
void step(const char* section, bool gpu, F&& f)
{
    monitoring::profile_scope scope(section, gpu);
    f();
}

/// Runs one module refresh inside its debug group and profiler section.
void refresh(show_interface& show, const char* group_name, const char* section, std::int32_t module_type)
{
    const auto group = gl::push_debug_group(group_name, 0);
    monitoring::profile_scope scope(section, true);
    if (const auto& hook = render_hooks().refresh_module)
        hook(show, module_type);
}

} // namespace

show_render_hooks& render_hooks()
{
    static show_render_hooks hooks;
    return hooks;
}

void show_interface::render(std::int32_t, bool low_res)
{
    process_notifications();
    show_render_hooks& hooks = render_hooks();
    time_line& line = show_controller_.time_line_;

    step("update_ltc", true, [&] {
        if (hooks.update_ltc && hooks.update_ltc(*this)) {
            timing::time now;
            show_data_.show_clock_.current_time(now);
            line.time_current = now;
        }
    });

    if (KESA_ASSERT(scene_graph_ != nullptr, "sg_ != 0")) {
        std::vector<std::int32_t> ids;
        for (const sg::primitive* p : scene_graph_->get_all_primitives())
            if (p->is_type_of(1))
                ids.push_back(p->get_id());
        camera_ids_ = std::move(ids);
    }

    step("receive_free_run_sync", false, [&] {
        if (hooks.receive_free_run_sync)
            hooks.receive_free_run_sync(*this);
    });
    const bool snapshot = snapshot_requested;
    step("pre_check_pause_cue", false, [&] {
        if (hooks.pre_check_pause_cue)
            hooks.pre_check_pause_cue(*this);
    });
    const timing::time t = line.time_current;
    const bool layer_view = !snapshot && low_res && hooks.layer_view_shown && hooks.layer_view_shown(*this);

    sequence_interface& sequences = show_data_.sequence_interface_;
    step("sequence_interface().render", true, [&] { sequences.render(t, low_res && !snapshot, layer_view); });
    if (sequences.screens_changed_)
        update_flags |= time_line_bit | clip_creator_bit;

    rendering_interface& exporter = show_controller_.rendering_interface_;
    if (exporter.is_rendering_) {
        timing::time now;
        show_data_.show_clock_.current_time(now);
        const std::int32_t r = render_job_ ? render_job_->render_frame(now) : render_job::failed;
        if (r == render_job::written) {
            // One frame on: the play head follows the export, not the wall clock.
            timing::time next;
            next.frame_rate = now.frame_rate;
            next.from_frame(now.to_frame() + 1);
            show_data_.show_clock_.set_time(next);
            line.time_current = next;
        } else {
            exporter.stop_render();
            exporter.set_status(r == render_job::failed ? rendering_interface::error : rendering_interface::ready);
            render_status_ = exporter.status_text();
        }
        exporter.call_update_callback(1);
    }

    if (snapshot) {
        save_current_layer_picture();
        snapshot_requested = false;
    }
    step("render_update_interfaces", true, [&] { render_update_interfaces(); });
    step("update_color_correction_selected_clips", true, [&] { update_color_correction_selected_clips(); });
    step("send_free_run_sync", false, [&] {
        if (hooks.send_free_run_sync)
            hooks.send_free_run_sync(*this);
    });
}

void show_interface::render_update_interfaces()
{
    const auto group = gl::push_debug_group("show_interface::render_update_interfaces()", 0);
    monitoring::profile_scope scope("show_interface::render_update_interfaces", true);
    refresh(*this, "timeline", "time_line().update()", 1);
    refresh(*this, "rendering_interface", "rendering_interface().update()", 0);
    refresh(*this, "time_code_interface.render_ltc", "time_code_interface().render_ltc()", -4);
    refresh(*this, "preview_window_manager", "preview_window_manager().update_kglui_interface()", 7);
    refresh(*this, "time_code_interface.update_kglui", "time_code_interface().update_kglui()", 4);
    refresh(*this, "keyframe_editor", "keyframe_editor().update_kglui_interface()", 5);
    refresh(*this, "layer_interface", "layer_interface().update()", 2);
    refresh(*this, "clip_creator", "clip_creator().update_kglui_interface()", 10);
}

void show_interface::save_current_layer_picture()
{
    sequence* s = show_data_.sequence_interface_.find_sequence(show_data_.sequence_interface_.current_sequence_id);
    if (!s) {
        log_warning("timeline") << "show_interface::save_current_layer_picture() : invalid sequence";
        return;
    }
    layer* l = selected_layer(*s);
    if (!l)
        return;
    const gl::texture* source = l->textures_[0].get();
    const auto clip = l->current_container();
    if (clip && clip->media_mode() == clip_kind::master)
        if (const sub_sequence* screen = s->current_sub_sequence())
            source = screen->texture_.get();
    if (!source || !source->is_valid())
        return;
    const std::string folder =
        directory_manager::instance().get_directory(static_cast<std::uint32_t>(snapshot_folder_id));
    const std::string path = save_layer_snapshot(*source, folder, l->name);
    if (!path.empty())
        if (const auto& added = render_hooks().media_file_added)
            added(path);
}

void show_interface::update_color_correction_selected_clips()
{
    color_correction_interface& cc = color_correction_interface::instance();
    const sequence* s = show_data_.sequence_interface_.find_sequence(show_data_.sequence_interface_.current_sequence_id);
    if (cc.target_mode() != 0 || !s)
        return;
    if (const layer* l = selected_layer(*s))
        if (l->textures_[0])
            cc.set_preview_texture(*l->textures_[0]);
    std::vector<std::int32_t> looks;
    color_correction_interface::entry first;
    std::string first_name;
    const auto selected = s->selected_containers();
    for (std::size_t i = 0; i < selected.size(); ++i) {
        const auto& record = selected[i]->state_.cccs;
        looks.push_back(record ? record->id : -1);
        if (i == 0) {
            first = record;
            first_name = clip_display_name(*selected[i]);
        }
    }
    cc.set_target(1, first, looks, selected.size() < 2 ? first_name : "Multiple Clips Selected");
}

render_job::render_job() = default;

render_job::~render_job() = default;

void render_job::finish()
{
    progress = 0.0;
    running = false;
    if (writer_kind == 1 && vci_writer) {
        vci_writer->finish();
        vci_writer->close();
    } else if (writer_kind == 2 && mp4_writer) {
        mp4_writer->finish();
    }
}

std::int32_t render_job::render_frame(const timing::time& t)
{
    if (!sequences)
        return failed;
    const std::int64_t first = range_start.to_frame();
    const std::int64_t last = range_end.to_frame();
    const std::int64_t at = t.to_frame();
    // A range of one frame is done as soon as it starts.
    progress = last != first ? static_cast<double>(at - first) / static_cast<double>(last - first) * 100.0 : 100.0;

    const sequence* s = sequences->find_sequence(sequence_id);
    if (!s) {
        finish();
        return failed;
    }
    const sub_sequence* screen = s->find_sub_sequence(screen_id);
    const gl::texture* screen_texture = screen ? screen->texture_.get() : nullptr;
    if (output_mode != 1 && !(screen_texture && screen_texture->is_valid())) {
        finish();
        return failed;
    }
    if (last < at) {
        finish();
        return past_end;
    }

    const std::int32_t w = std::max(static_cast<std::int32_t>(width), 1);
    const std::int32_t h = std::max(static_cast<std::int32_t>(height), 1);
    glColor4d(1.0, 1.0, 1.0, 1.0);
    glClear(GL_COLOR_BUFFER_BIT);
    if (!framebuffer || framebuffer_samples != samples || !target || target->get_width() != w ||
        target->get_height() != h) {
        framebuffer = std::make_unique<gl::framebuffer>(samples);
        framebuffer_samples = samples;
        if (!target)
            target = std::make_unique<gl::texture_rectangle>(false);
        target->allocate(w, h, alpha ? GL_RGBA8 : GL_RGB8);
    }
    framebuffer->bind();
    framebuffer->attach(*target);
    framebuffer->push_viewport(0, 0, w, h);
    gl::GFX::instance().push_ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
    if (output_mode == 1 || !screen) {
        const GLboolean depth_was_on = glIsEnabled(GL_DEPTH_TEST);
        glEnable(GL_DEPTH_TEST);
        framebuffer->attach_depth();
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        if (const auto& draw_scene = render_hooks().render_scene_3d_view)
            if (sequences->scene_graph())
                draw_scene(w, h);
        framebuffer->detach_depth();
        if (!depth_was_on)
            glDisable(GL_DEPTH_TEST);
    } else {
        const GLboolean blend_was_on = glIsEnabled(GL_BLEND);
        glClear(GL_COLOR_BUFFER_BIT);
        if (alpha) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
        } else {
            glDisable(GL_BLEND);
        }
        const_cast<gl::texture*>(screen_texture)->draw(0.0f, 0.0f, 1.0f, 1.0f, true, false, false);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        if (blend_was_on)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
    }
    framebuffer->blit_resolve();
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_BGR, GL_UNSIGNED_BYTE, rows.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl::pop_matrices();
    framebuffer->pop_viewport();
    framebuffer->unbind();

    // GL rows run bottom-up; the writers take them top-down.
    const std::size_t line = static_cast<std::size_t>(w) * 3;
    frame.resize(rows.size());
    for (std::int32_t y = 0; y < h; ++y)
        std::copy_n(rows.data() + static_cast<std::size_t>(h - 1 - y) * line, line,
                    frame.data() + static_cast<std::size_t>(y) * line);
    // Both writers take planar 4:2:0 (the recording's format 2); the
    // conversion reads GL's bottom-up rows. A frame a writer refuses is
    // lost: the export must not count it and go on.
    const auto to_yv12 = [&] {
        picture_rgb8 bgr(w, h);
        std::copy(rows.begin(), rows.end(), bgr.data());
        yv12_.resize(static_cast<std::size_t>(w) * h + 2 * static_cast<std::size_t>(w / 2) * (h / 2));
        bgr.to_yv12(yv12_.data());
        return yv12_.data();
    };
    if (writer_kind == 1) {
        if (!vci_writer || !vci_writer->is_valid() || !vci_writer->write_frame(w, h, to_yv12(), 0, false, false, 0.0)) {
            finish();
            return failed;
        }
    } else if (writer_kind == 2 && mp4_writer) {
        if (!mp4_writer->write_frame(w, h, to_yv12())) {
            finish();
            return failed;
        }
    }
    ++frame_count;
    return written;
}

} // namespace kesa::show
