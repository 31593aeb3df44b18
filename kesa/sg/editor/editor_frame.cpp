#include "kesa/sg/editor/editor_frame.h"

#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/item.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/log_stream.h"
#include "kesa/media/fx/fx_registry.h"
#include "kesa/monitoring/profiler.h"
#include "kesa/picture.h"
#include "kesa/picture/png_file.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_ui.h"
#include "kesa/sg/view_control.h"

namespace kesa::sg {

namespace {

constexpr int viewer_item_kind = 17;
constexpr int viewer_item_offset = 32;

/// Opens a GPU-timed profiler section for the scope.
class section {
public:
    explicit section(const char* name) : name_(name) { monitoring::profiler_manager::instance().begin(name_, true); }
    ~section() { monitoring::profiler_manager::instance().end(name_); }
    section(const section&) = delete;
    section& operator=(const section&) = delete;

private:
    const char* name_;
};

void run_step(const char* name, const std::function<void()>& step)
{
    section s(name);
    if (step)
        step();
}

/// Editor panel layout waits for the first frame that shows the viewer.
bool editor_layout_pending = true;

void push_unit_ortho() { gl::GFX::instance().push_ortho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 1.0f); }

/// A temporary framebuffer with `texture` as its colour attachment, bound
/// for the scope; the previous binding comes back after.
class texture_target {
public:
    explicit texture_target(const gl::texture& texture)
    {
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous_);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, texture.get_target(), texture.gl_id(), 0);
    }
    ~texture_target()
    {
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous_));
        glDeleteFramebuffers(1, &fbo_);
    }
    texture_target(const texture_target&) = delete;
    texture_target& operator=(const texture_target&) = delete;

private:
    GLint previous_ = 0;
    GLuint fbo_ = 0;
};

} // namespace

affine3x4 get_oriented_pose(const view_control& view)
{
    // The view keeps its pose as frame · Ry(pan) · Rx(tilt) already.
    return view.get_pose();
}

math::matrix4 output_orientation_matrix(std::int32_t flip_mode, std::int32_t rotation, double scale)
{
    math::matrix4 s;
    if (scale != 1.0) {
        s(0, 0) = scale;
        s(1, 1) = scale;
    }
    math::matrix4 r;
    if (rotation >= 1 && rotation <= 3) {
        const double theta = rotation * std::numbers::pi / 2.0;
        // Quarter turns come out exact, so a turned output keeps whole pixels.
        const double c = std::round(std::cos(theta));
        const double sn = std::round(std::sin(theta));
        r(0, 0) = c;
        r(0, 1) = -sn;
        r(1, 0) = sn;
        r(1, 1) = c;
    }
    math::matrix4 f;
    if (flip_mode == 4)
        f(0, 0) = -1.0;
    else if (flip_mode == 5)
        f(1, 1) = -1.0;
    return math::multiply(f, math::multiply(r, s));
}

std::optional<std::string> snapshot_request_path(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    if (path.find(".png") == std::string::npos)
        return path + ".png";
    return path;
}

bool write_texture_snapshot(const gl::texture& texture, std::int32_t width, std::int32_t height,
                            const std::string& path)
{
    if (width <= 0 || height <= 0 || !texture.is_valid()) {
        log_error("sg_ui") << "snapshot " << path << " : no picture to write (" << width << " x " << height << ")";
        return false;
    }
    picture_rgb8 picture(width, height);
    {
        texture_target target(texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadBuffer(GL_COLOR_ATTACHMENT0);
        glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, picture.data());
    }
    if (!save_png(path, picture)) {
        log_error("sg_ui") << "snapshot " << path << " could not be written";
        return false;
    }
    return true;
}

std::pair<std::int32_t, std::int32_t> viewer_size_for_aspect(std::int32_t width, std::int32_t height, double aspect)
{
    if (!(aspect > 0.0) || !std::isfinite(aspect))
        return {width, height};
    constexpr std::int32_t smallest = 16;
    const std::int32_t h = std::max(smallest, height);
    const double w = std::round(static_cast<double>(h) * aspect);
    // An extreme aspect must not overflow the item's int width.
    const double widest = 1 << 20;
    return {static_cast<std::int32_t>(std::clamp(w, static_cast<double>(smallest), widest)), h};
}

double calibration_error(const view_control&) { return -1.0; }

std::vector<view_control>* get_view_list(projector_animation_key& key) { return &key.view_controls_; }

std::vector<std::int32_t> get_all_primitive_ids(scene_graph& scene)
{
    std::vector<std::int32_t> ids;
    for (primitive* p : scene.get_all_primitives())
        ids.push_back(p->get_id());
    return ids;
}

std::vector<std::string> get_all_primitive_names(scene_graph& scene)
{
    std::vector<std::string> names;
    for (primitive* p : scene.get_all_primitives())
        names.push_back(p->get_label());
    return names;
}

void editor_frame::request_view_snapshot(const std::string& path)
{
    if (auto p = snapshot_request_path(path)) {
        view_snapshot_path_ = *p;
        view_snapshot_pending_ = true;
    }
}

void editor_frame::request_output_snapshot(const std::string& path)
{
    if (auto p = snapshot_request_path(path)) {
        output_snapshot_path_ = *p;
        output_snapshot_pending_ = true;
    }
}

std::vector<primitive*> editor_frame::get_render_list()
{
    if (primitive_filter_.empty())
        return scene_->get_all_primitives();
    return scene_->get_primitives_by_ids(primitive_filter_);
}

primitive* editor_frame::current_primitive()
{
    const std::int32_t id = editor_->current_primitive_id_;
    return id < 0 ? nullptr : scene_->get_primitive(id);
}

void editor_frame::render()
{
    auto group = gl::push_debug_group("sg_ui::render()", 0);
    section frame_section("sg_ui::render()");

    ++frame_counter_;
    // Effects read the frame number from the registry.
    media::fx::fx_registry::instance().set_current_frame(static_cast<std::int64_t>(frame_counter_));
    if (hooks_.publish_frame)
        hooks_.publish_frame(frame_counter_);

    run_step("sg_ui::render() - update_slac()", hooks_.update_slac);
    run_step("sg_ui::render() - update_optitrack_cameras", hooks_.update_optitrack_cameras);
    run_step("sg_ui::render() - update_dravel_trackers_data", {});
    run_step("sg_ui::render() - fixture_tracking", [this] { editor_->fixture_tracking(); });
    run_step("sg_ui::render() - interpolate_view_control", hooks_.interpolate_view_control);
    run_step("sg_ui::render() - update_cameras_stream", {});
    run_step("sg_ui::render() - update_depth_sensors_data", hooks_.update_depth_sensors_data);

    if (picker_request_a_ || picker_request_b_) {
        if (hooks_.render_picker_view)
            hooks_.render_picker_view();
        picker_request_a_ = picker_request_b_ = false;
    }

    {
        section s("sg_ui::render() - 3D");
        auto& ui = kglui::kglui_interface::instance();
        const int item_id = ui_id_base_ + viewer_item_offset;
        kglui::item* viewer = ui.find_item(ui_widget_id_, item_id, viewer_item_kind);
        if (viewer && kglui::item::is_shown(viewer)) {
            const int w = viewer->get_width();
            const int h = viewer->get_height();
            if (h != 0)
                view_aspect_ = static_cast<double>(w) / static_cast<double>(h);
            if (editor_layout_pending) {
                if (hooks_.layout_editor_panel)
                    hooks_.layout_editor_panel();
                editor_layout_pending = false;
            }
            if (ui.begin_gl_widget_render(ui_widget_id_, item_id)) {
                if (view_mode_ == 4) {
                    draw_current_output(w, h);
                } else {
                    if (hooks_.render_scene_3d_view)
                        hooks_.render_scene_3d_view(w, h);
                    if (hooks_.render_view_text)
                        hooks_.render_view_text(w, h);
                }
                ui.end_gl_widget_render(ui_widget_id_, item_id);
            }
        }
    }

    if (view_snapshot_pending_) {
        write_view_snapshot();
        view_snapshot_pending_ = false;
    }
    if (output_snapshot_pending_) {
        save_projector_snapshot();
        output_snapshot_pending_ = false;
    }
}

void editor_frame::draw_current_output(std::int32_t, std::int32_t)
{
    primitive* output = current_primitive();
    if (!output)
        return;
    auto group = gl::push_debug_group(output->get_label(), 0);
    push_unit_ortho();
    std::int32_t w = 0, h = 0;
    output->get_pixel_resolution(w, h);
    if (h > 0 && hooks_.fit_viewer_to_aspect)
        hooks_.fit_viewer_to_aspect(static_cast<double>(w) / static_cast<double>(h));
    if (hooks_.render_output)
        hooks_.render_output(*output);
    gl::pop_matrices();
}

void editor_frame::write_view_snapshot()
{
    auto* viewer = kglui::kglui_interface::instance().get_item(ui_id_base_ + viewer_item_offset, viewer_item_kind);
    auto* texture = viewer ? static_cast<kglui::widget_gl*>(viewer)->content_texture() : nullptr;
    if (!texture)
        return;
    write_texture_snapshot(*texture, viewer->get_width(), viewer->get_height(), view_snapshot_path_);
}

void editor_frame::save_projector_snapshot()
{
    primitive* output = current_primitive();
    if (!output)
        return;
    std::int32_t w = 0, h = 0;
    output->get_pixel_resolution(w, h);
    if (w <= 0 || h <= 0) {
        log_error("sg_ui") << "output snapshot of \"" << output->get_label() << "\" : the output has no pixels";
        return;
    }
    gl::texture_rectangle target(true);
    target.allocate(w, h, GL_RGBA8);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    {
        texture_target bound(target);
        glViewport(0, 0, w, h);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDisable(GL_BLEND);
        glColor4d(1.0, 1.0, 1.0, 1.0);
        push_unit_ortho();
        if (hooks_.render_output)
            hooks_.render_output(*output);
        gl::pop_matrices();
    }
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    write_texture_snapshot(target, w, h, output_snapshot_path_);
}

} // namespace kesa::sg
