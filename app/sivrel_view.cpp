#include "app/sivrel_view.h"

#include <GL/glew.h>

#include "app/rendered_screens.h"
#include "app/sivrel_model.h"
#include "app/view_overrides.h"
#include "kesa/config_singleton.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/texture.h"
#include "kesa/kesa_utils.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/picture/png_file.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/socket/video_stream_server.h"
#include "kesa/system/directory_manager.h"
#include "kesa/system/path.h"
#include "kesa/win32/display_layout.h"

namespace kesa {

namespace {

/// "Disable low-res controller rendering".
constexpr std::int32_t toggle_full_res_controller = 21;

sivrel_data* local_settings(sivrel_model* model)
{
    if (!model)
        return nullptr;
    data& d = model->get_data();
    return d.find_sivrel_data(d.local_sivrel_id);
}

} // namespace

std::string output_stream_name(const sivrel_output& output)
{
    return output.name.empty() ? output.label : output.name;
}

sivrel_view::sivrel_view() : background_texture_(std::make_unique<gl::texture_rectangle>(true))
{
    const std::string folder = directory_manager::instance().get_directory(dir_skin);
    picture_rgba8 picture;
    // A missing file leaves the watermark out.
    if (!folder.empty() && load_png(system::join_path(folder, "background_tavin", ".png"), picture, true))
        background_ = std::move(picture);
}

sivrel_view::~sivrel_view() = default;

void sivrel_view::set_background(const picture_rgba8& picture)
{
    background_ = picture;
    background_texture_ = std::make_unique<gl::texture_rectangle>(true);
    background_uploaded_ = false;
}

void sivrel_view::draw(bool draws_ui)
{
    if (!KESA_ASSERT(model != 0, "sivrel_model_"))
        return;
    if (structured_light_takes_frame())
        return;
    const std::int32_t w = width;
    const std::int32_t h = height;
    data& project = model->get_data();
    {
        const sivrel_data* local = local_settings(model);
        // A controller's interface shows the show small; toggle 21 asks for full size.
        const bool low_res =
            local && local->sivrel_type == 0 && !config_singleton::get_toggle(toggle_full_res_controller);
        monitoring::profile_scope render("show_interface::render", true);
        model->prepare_render();
        update_rendered_screens(*model);
        project.get_show().render(0, low_res);
    }
    glCullFace(GL_BACK);
    if (draws_ui)
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The scene's frame and the editor's run whether or not this window
    // shows the interface.
    project.get_scene().update();
    project.get_scene().editor().render();
    if (!draws_ui)
        return;

    glClear(GL_DEPTH_BUFFER_BIT);
    const sivrel_data* local = local_settings(model);
    const std::int32_t arrangement = local ? local->options.view_arrangement : 1;
    auto scene_view = [&](std::int32_t x, std::int32_t view_width) {
        glViewport(x, 0, view_width, h);
        glClear(GL_DEPTH_BUFFER_BIT);
        project.get_scene().editor().render_scene_3d_view(view_width, h, false, -1);
    };
    switch (arrangement) {
    case 1: draw_show_preview(0, 0, w, h); break;
    case 3: scene_view(0, w); break;
    case 5:
        draw_show_preview(0, 0, w / 2, h);
        scene_view(w / 2, w / 2);
        break;
    case 7:
        scene_view(0, w / 2);
        draw_show_preview(w / 2, 0, w / 2, h);
        break;
    default: break;
    }

    if (has_background() && !background_texture_->is_valid()) {
        background_texture_->put_data(background_.width(), background_.height(), background_.data(), GL_RGBA,
                                      GL_RGBA, GL_UNSIGNED_BYTE, false);
        background_uploaded_ = true;
    }
    glClear(GL_DEPTH_BUFFER_BIT);
    // No watermark while the show exports its render.
    const bool exporting = project.get_show().get_show_controller().rendering_interface_.is_rendering_;
    if (background_texture_->is_valid() && !exporting) {
        const std::int32_t tw = background_texture_->get_width();
        const std::int32_t th = background_texture_->get_height();
        glViewport(w - tw, 0, tw, th);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        gl::GFX::instance().set_color(1.0f, 1.0f, 1.0f, 0.5f);
        background_texture_->draw(0.0f, 0.0f, 1.0f, 1.0f, true, false, false);
        glDisable(GL_BLEND);
    }
}

void sivrel_view::draw_show_preview(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    glViewport(x, y, w, h);
    glClear(GL_DEPTH_BUFFER_BIT);
    if (!model)
        return;
    const show::sub_sequence* current =
        model->get_data().get_show().get_show_data().sequence_interface_.current_sub_sequence(false);
    if (!current || !current->texture_)
        return;
    gl::GFX::instance().set_color(1.0f, 1.0f, 1.0f, 1.0f);
    current->texture_->draw(0.0f, 0.0f, 1.0f, 1.0f, true, false, false);
}

slot_rect projector_view::slot_rectangle(std::int32_t slot, std::int32_t x_offset, std::int32_t window_height) const
{
    const sivrel_data* local = local_settings(model);
    if (!local || slot < 0 || static_cast<std::size_t>(slot) >= outputs.size())
        return {};
    const auto n = static_cast<std::int32_t>(outputs.size());
    const std::int32_t sw = n > 0 ? width / n : width;
    const std::int32_t sh = height;
    const std::int32_t index = outputs[static_cast<std::size_t>(slot)];
    if (index < 0 || static_cast<std::size_t>(index) >= local->outputs.size())
        return {};
    const sivrel_output& output = local->outputs[static_cast<std::size_t>(index)];
    const ui_options& o = local->options;
    slot_rect r{slot * sw + x_offset, 0, sw, sh};
    if (local->auto_window_creation && !o.display_split.empty())
        r.x = display_layout::frame_x_offset(o.display_split, o.draw_canvas_view ? index + 1 : index);
    if (local->letter_boxed_window) {
        if (o.projector_resolution_x <= sw) {
            r.x += static_cast<std::int32_t>((sw - o.projector_resolution_x) * 0.5);
            r.width = o.projector_resolution_x;
        }
        if (o.projector_resolution_y <= sh) {
            r.y = static_cast<std::int32_t>((sh - o.projector_resolution_y) * 0.5);
            r.height = o.projector_resolution_y;
        }
    }
    if (o.custom_projector_resolution) {
        r.width = output.c_width > 0 ? output.c_width : o.projector_resolution_x;
        r.height = output.c_height > 0 ? output.c_height : o.projector_resolution_y;
        if (output.o_x >= 0)
            r.x = output.o_x;
        // The offsets count from the window's top-left corner.
        if (output.o_y >= 0 && window_height > 0)
            r.y = window_height - output.o_y - r.height;
    }
    return r;
}

void projector_view::draw(std::int32_t x_offset, std::int32_t window_height)
{
    sivrel_data* local = local_settings(model);
    if (!model || !local)
        return;
    auto group = gl::push_debug_group("projector_view::draw()", 0);
    glDepthFunc(GL_LESS);
    glEnable(GL_DEPTH_TEST);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const std::string name = "projector_view::draw() - id=" + std::to_string(i);
        monitoring::profile_scope scope(name);
        auto slot_group = gl::push_debug_group(name, 0);
        const std::int32_t index = outputs[i];
        if (index < 0 || static_cast<std::size_t>(index) >= local->outputs.size())
            continue;
        const slot_rect r = slot_rectangle(static_cast<std::int32_t>(i), x_offset, window_height);
        glViewport(r.x, r.y, r.width, r.height);
        auto& gfx = gl::GFX::instance();
        gfx.push_ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f);
        draw_output(static_cast<std::int32_t>(i), index, r.width, r.height);
        gl::pop_matrices();
        socket::video_stream_server::instance().read_gl(
            output_stream_name(local->outputs[static_cast<std::size_t>(index)]), r.x, r.y, r.width, r.height);
    }
    glDisable(GL_DEPTH_TEST);
}

bool projector_view::draw_output(std::int32_t slot, std::int32_t output_index, std::int32_t width,
                                 std::int32_t height)
{
    monitoring::profile_scope scope("PJ View sub_draw idx : " + std::to_string(slot));
    sivrel_data* local = local_settings(model);
    if (!local || output_index < 0 || static_cast<std::size_t>(output_index) >= local->outputs.size())
        return false;
    auto group = gl::push_debug_group("projector_view::draw(proj)", 0);
    if (draw_output_ident(model->get_data(), *local, local->outputs[static_cast<std::size_t>(output_index)], width,
                          height))
        return true;
    const double intensity = model->get_data().projector_view_factor;
    // Otherwise the scene editor renders what the output's projector sees.
    const sivrel_output& output = local->outputs[static_cast<std::size_t>(output_index)];
    model->get_data().get_scene().editor().render_output(
        output.linked_output, intensity, {0.0, 0.0, 0.0}, output_stream_name(output),
        local->options.projector_resolution_x, local->options.projector_resolution_y, width, height);
    return true;
}

} // namespace kesa
