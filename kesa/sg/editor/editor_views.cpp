// The editor's entry points that the application calls every frame: the
// editor frame itself, the 3D scene view through the editor's camera, and
// the picture each display output shows.
#include <GL/glew.h>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/ui/kglui/item.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/editor/editor_frame.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/render/measure_mode_pass.h"
#include "kesa/sg/render_params.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_renderer.h"
#include "kesa/sg/sg_ui.h"
#include "kesa/sg/view_control.h"

namespace kesa::sg {

namespace {

bool looks_through(const primitive& p)
{
    const std::int32_t t = p.type();
    return t == projector_type || t == camera_type || t == moving_light_type;
}

/// Clears only the current viewport: the slots of one output window share
/// its framebuffer.
void clear_viewport(const std::array<double, 3>& colour, GLbitfield bits)
{
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    const GLboolean scissor = glIsEnabled(GL_SCISSOR_TEST);
    GLfloat previous_clear[4];
    glGetFloatv(GL_COLOR_CLEAR_VALUE, previous_clear);
    glEnable(GL_SCISSOR_TEST);
    glScissor(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(static_cast<float>(colour[0]), static_cast<float>(colour[1]), static_cast<float>(colour[2]), 1.0f);
    glClear(bits);
    glClearColor(previous_clear[0], previous_clear[1], previous_clear[2], previous_clear[3]);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissor)
        glDisable(GL_SCISSOR_TEST);
}

/// The scene as `source` sees it through its current view, in the output's
/// texture rendering: black background, every object with its content.
void render_through(scene_graph& scene, sg_ui& editor, primitive& source, const std::vector<primitive*>& primitives,
                    double alpha)
{
    projector_animation_key* key = get_current_projector_key(source);
    view_control* view = key ? key->get_current_view_control() : nullptr;
    if (!view)
        return;
    clear_viewport({0.0, 0.0, 0.0}, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Output windows may draw on threads of their own: the projector's view
    // is read, never pushed onto, so two windows showing it do not meet.
    view_control through = *view;
    render_settings settings;
    settings.output_pass = true;
    settings.render_mode = 3;
    settings.aspect = through.view_aspect_ratio_;
    settings.overlay_alpha = alpha;
    settings.view_primitive = &source;
    settings.show_calibration_overlay = editor.get_selected_calibration_display() == &source;
    scene.renderer().render_primitives(primitives, source.get_parent_world_matrix(true), through, settings, nullptr,
                                       editor.get_current_primitive());
}

/// An object's content over the whole viewport (which holds a unit
/// orthographic projection).
void draw_object_output(primitive& source, double alpha)
{
    clear_viewport({0.0, 0.0, 0.0}, GL_DEPTH_BUFFER_BIT);
    gl::texture_rectangle* texture = source.get_texture();
    if (!texture || !texture->is_valid())
        return;
    const GLboolean blend_was_on = glIsEnabled(GL_BLEND);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    gl::GFX::instance().set_color(1.0f, 1.0f, 1.0f, static_cast<float>(alpha));
    texture->draw(0.0f, 0.0f, 1.0f, 1.0f, true, false, false);
    if (!blend_was_on)
        glDisable(GL_BLEND);
}

} // namespace

editor_frame& sg_ui::frame()
{
    scene_graph* scene = get_scene_graph();
    // A copied editor must not drive its original's frame.
    if (!frame_ || frame_->editor() != this) {
        frame_ = std::make_shared<editor_frame>(*scene, *this);
        frame_->hooks_.render_scene_3d_view = [this](std::int32_t w, std::int32_t h) {
            render_scene_3d_view(w, h, true, -1);
        };
        frame_->hooks_.fit_viewer_to_aspect = [this](double aspect) {
            auto* viewer = kglui::kglui_interface::instance().get_item(frame_->ui_id_base_ + 32, 17);
            if (!viewer)
                return;
            const auto [w, h] = viewer_size_for_aspect(viewer->get_width(), viewer->get_height(), aspect);
            if (w != viewer->get_width() || h != viewer->get_height())
                viewer->set_size(w, h);
        };
        frame_->hooks_.render_output = [this](primitive& output) {
            std::int32_t w = 0, h = 0;
            output.get_pixel_resolution(w, h);
            render_output(output.get_id(), 1.0, {0.0, 0.0, 0.0}, output.get_label(), w, h, w, h);
        };
    }
    return *frame_;
}

void sg_ui::render()
{
    if (!get_scene_graph())
        return;
    frame().render();
}

void sg_ui::render_scene_3d_view(std::int32_t width, std::int32_t height, bool, std::int32_t)
{
    scene_graph* scene = get_scene_graph();
    if (!scene || width <= 0 || height <= 0)
        return;
    auto group = gl::push_debug_group("sg_ui::render_scene_3d_view()", 0);
    editor_frame& f = frame();
    clear_viewport(f.scene_background_, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const std::vector<primitive*> primitives = f.get_render_list();
    render_settings settings;
    settings.show_grid = true;
    settings.render_mode = 3;
    settings.aspect = static_cast<double>(width) / static_cast<double>(height);
    settings.view_primitive = get_selected_calibration_display();
    settings.show_calibration_overlay = settings.view_primitive != nullptr;
    scene->renderer().render_primitives(primitives, affine3x4{}, f.editor_view_, settings, nullptr,
                                        get_current_primitive());
}

void sg_ui::render_output(std::int32_t output_id, double output_alpha, const std::array<double, 3>&,
                          const std::string&, std::int32_t, std::int32_t, std::int32_t render_width,
                          std::int32_t render_height)
{
    auto group = gl::push_debug_group("sg_ui::render_output()", 0);
    monitoring::profile_scope section("sg_ui::render_output");
    scene_graph* scene = get_scene_graph();
    if (!scene || output_id < 0 || render_width <= 0 || render_height <= 0)
        return;
    primitive* source = scene->get_primitive(output_id);
    if (!source)
        return;

    if (source->type() == object_type) {
        draw_object_output(*source, output_alpha);
        return;
    }
    if (looks_through(*source)) {
        render_through(*scene, *this, *source, frame().get_render_list(), output_alpha);
    }
}

} // namespace kesa::sg
