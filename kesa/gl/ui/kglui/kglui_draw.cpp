// The toolkit's frame: one call per frame of every editor window draws the
// widget layers, the message boxes with the dimming behind a modal one, the
// pop-up, the tooltip, the drag picture and the screen-fixed main menu and
// status bar; and the projection, point conversion and cached text drawing
// that every item's drawing uses.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_tools.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/graphic_state.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/texture_drawing.h"
#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/ui_program.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/kesa_utils.h"
#include "kesa/monitoring/profiler.h"

namespace kesa::kglui {

namespace {

// Process-wide drawing memory: touched only by `draw` on the UI thread.
bool gl_state_stale = true;
bool multisample_known = false;
bool multisample_applied = false;

constexpr std::int64_t tooltip_delay_ms = 500;

void draw_item(item* it, double alpha)
{
    it->draw(it->get_position(), alpha);
}

} // namespace

void kglui_interface::set_program_brightness(double b)
{
    if (current_program_ && current_program_->is_valid())
        current_program_->set_parameter(ui_global_brightness, static_cast<float>(b));
}

void kglui_interface::draw()
{
    monitoring::profile_scope section("kglui_interface::draw()");
    auto group = gl::push_debug_group("kglui_interface::draw()", 0);
    gl::graphic_state_guard colour(engine::gs_current_color);
    ++frame_count_;
    // Actions queued outside the runner are a programming error, but they
    // are the user's: the runner below still runs them.
    KESA_ASSERT(internal_events_.empty(), "internal_events_.empty()");
    execute_queued_events();
    if (drawing_suspended_)
        return;

    glDisable(GL_LIGHTING);
    if (!multisample_known) {
        multisample_known = true;
        multisample_applied = multisample_;
    }
    if (multisample_ && (!multisample_applied || gl_state_stale))
        glEnable(GL_MULTISAMPLE);
    else if (!multisample_ && (multisample_applied || gl_state_stale))
        glDisable(GL_MULTISAMPLE);
    multisample_applied = multisample_;

    // Restored in reverse order when the frame ends.
    gl::graphic_state_guard depth(engine::gs_depth_test);
    glDisable(GL_DEPTH_TEST);
    gl::graphic_state_guard blend(engine::gs_blend);
    glEnable(GL_BLEND);
    gl::graphic_state_guard blend_src(engine::gs_blend_src);
    gl::graphic_state_guard blend_dst(engine::gs_blend_dst);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

    set_shader_mode(2);
    set_theme_color(2, 1.0f, 1.0f, false);

    // Dimming behind a modal box: the dimmed brightness reaches the program
    // for what lies behind the box, so the operator sees it dimmed.
    const double brightness = global_brightness_;
    const bool dimming = modal_open_ || modal_dim_ > 0;
    if (modal_open_) {
        if (modal_dim_ < 0.7f)
            modal_dim_ += 0.1f;
    } else if (modal_dim_ > 0) {
        modal_dim_ -= 0.1f;
    }
    if (dimming) {
        global_brightness_ = (1.0f - modal_dim_) * brightness;
        set_program_brightness(std::max(brightness, 1.0) * std::clamp(1.0f - modal_dim_, 0.0f, 1.0f));
    }

    gl::gl_vbo::delete_pending();
    push_ui_projection(screen_size_.x, screen_size_.y, true);
    draw_widget_layers();
    draw_message_boxes(brightness);
    if (pop_up_ && pop_up_->zoomable_) {
        monitoring::profile_scope pop_section("kglui_interface::draw() - pop up widget");
        auto pop_group = gl::push_debug_group("kglui_interface::draw() - pop up widget", 0);
        draw_item(pop_up_, 1.0);
    }
    draw_tooltip();
    draw_drag_picture();
    draw_screen_pass();
    end_shader_mode();

    if (global_brightness_ < 1) {
        auto& gfx = gl::GFX::instance();
        gfx.set_color(0, 0, 0, static_cast<float>(1 - global_brightness_));
        gl::draw_unit_quad(0, 0, static_cast<float>(screen_size_.x), static_cast<float>(screen_size_.y), GL_QUADS,
                           false, false);
    }
    gl::pop_matrices();
    gl_state_stale = false;
}

void kglui_interface::draw_widget_layers()
{
    static const char* names[3] = {"background containers", "normal containers", "foreground containers"};
    for (int layer = 0; layer < 3; ++layer) {
        monitoring::profile_scope pass(names[layer]);
        auto pass_group = gl::push_debug_group(names[layer], 0);
        // By index: a widget's drawing may add widgets.
        for (std::size_t i = 0; i < widgets_.size(); ++i) {
            container* c = widgets_[i];
            if (c->layer_ != layer)
                continue;
            monitoring::profile_scope widget_section(c->text_);
            auto widget_group = gl::push_debug_group(c->text_, 0);
            draw_item(c, 1.0);
        }
    }
}

void kglui_interface::draw_message_boxes(double brightness)
{
    const std::size_t k = modal_open_ ? 1 : 0;
    for (std::size_t i = 0; i + k < message_boxes_.size();) {
        message_box* box = message_boxes_[i];
        if (!box->is_open() && box->fade_ <= 0) {
            message_boxes_.erase(message_boxes_.begin() + static_cast<std::ptrdiff_t>(i));
            delete box;
            continue;
        }
        draw_item(box, 1.0);
        ++i;
    }
    global_brightness_ = brightness;
    set_program_brightness(std::max(brightness, 1.0));
    if (!modal_open_ || message_boxes_.empty())
        return;
    message_box* top = message_boxes_.back();
    if (top->is_open() || top->fade_ > 0) {
        draw_item(top, 1.0);
        return;
    }
    message_boxes_.pop_back();
    delete top;
    if (message_boxes_.empty()) {
        modal_open_ = false;
        return;
    }
    message_box* next = message_boxes_.back();
    modal_open_ = next->is_modal();
    if (focused_item_ != next)
        apply_focus(next);
}

void kglui_interface::draw_tooltip()
{
    if (!tooltip_widget_) {
        auto* w = new widget(" ", invalid_id, true, false, true, {0, 0});
        w->set_edge_offset(0);
        w->set_item_spacing(0);
        w->set_layout_mode(1);
        w->update_size();
        label text("tooltip label", invalid_id);
        text.text_alignment_ = {1, 0};
        text.show_text_ = false;
        text.set_text(text.get_text());
        text.show_text_ = true;
        text.style_ = 15;
        text.auto_size_ = true;
        text.update_size();
        w->add_item(new label(text));
        w->add_item(new icon("tooltip icon", invalid_id));
        w->hide();
        tooltip_widget_ = w;
        last_motion_time_ = ui_now_ms();
    }
    container* w = tooltip_widget_;
    const std::int64_t now = ui_now_ms();
    if (!mouse_.alt && now - last_motion_time_ <= tooltip_delay_ms) {
        w->hide();
    } else {
        if (!tooltip_shown_) {
            item* h = item_at_pointer(normal_hit, false);
            gl::texture_ui* picture = h ? h->get_tooltip_picture() : nullptr;
            const point picture_size = h ? h->tooltip_picture_size_ : point{0, 0};
            const std::string text = h ? h->get_tooltip() : std::string();
            if (item* l = w->child_at_of_type(0, 21)) {
                l->set_text(text);
                l->set_visible(!text.empty());
            }
            const bool has_picture = picture && picture->is_valid();
            if (auto* i = static_cast<icon*>(w->child_at_of_type(1, 29))) {
                if (has_picture) {
                    i->set_texture(*picture, true);
                    if (!(picture_size == point{0, 0}))
                        i->set_size(picture_size);
                    i->set_visible(true);
                } else {
                    i->release_texture();
                    i->set_visible(false);
                }
            }
            if (has_picture || !text.empty()) {
                w->update_size();
                // Kept inside the visible UI area (in UI coordinates, whatever the zoom).
                const point top_left = to_ui_point({0, 0});
                const point bottom_right = to_ui_point(screen_size_);
                const point s = w->get_size();
                int x = std::min(mouse_.position.x, bottom_right.x - s.x);
                int y = mouse_.position.y + 20;
                if (y + s.y > bottom_right.y)
                    y = bottom_right.y - s.y;
                x = std::max({x, top_left.x, 0});
                y = std::max({y, top_left.y, 0});
                w->position_ = {x, y};
                w->placement_ = 0;
                w->show();
            }
            tooltip_shown_ = true;
        }
        if (mouse_.state != 2)
            w->hide();
    }
    draw_item(w, 1.0);
}

void kglui_interface::draw_drag_picture()
{
    if (!drag_active_)
        return;
    gl::texture* t = nullptr;
    const int type = drag_payload_.picture;
    if (!skin_.get_texture(type, drop_accepted_ ? 3 : 1, 0, t) || !t || !t->is_valid())
        return;
    set_texture(*t);
    set_theme_color(2, 1.0f, 1.0f, false);
    const float w = static_cast<float>(t->width());
    const float h = static_cast<float>(t->height());
    t->draw(static_cast<float>(mouse_.position.x) - w - 4, static_cast<float>(mouse_.position.y), w, h, false, false,
            false);
}

void kglui_interface::draw_screen_pass()
{
    if (!main_menu_ && !status_bar_ && !pop_up_)
        return;
    gl::pop_matrices();
    push_ui_projection(screen_size_.x, screen_size_.y, false);
    if (main_menu_)
        draw_item(main_menu_, 1.0);
    if (pop_up_ && !pop_up_->zoomable_)
        draw_item(pop_up_, 1.0);
    if (status_bar_)
        draw_item(status_bar_, 1.0);
}

void kglui_interface::push_ui_projection(int width, int height, bool zoomed)
{
    const float half_w = static_cast<float>(width / 2);
    const float half_h = static_cast<float>(height / 2);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glTranslatef(half_w, half_h, 0);
    if (zoomed)
        glScalef(zoom_, zoom_, 1);
    glScalef(ui_scale_, ui_scale_, 1);
    glTranslatef(-half_w, -half_h, 0);
    glTranslatef(static_cast<float>(scale_offset_.x), static_cast<float>(scale_offset_.y), 0);
    if (zoomed)
        glTranslatef(static_cast<float>(pan_.x), static_cast<float>(pan_.y), 0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
}

point kglui_interface::to_screen(point p) const
{
    const float z = zoom_ * ui_scale_;
    const int cx = screen_size_.x / 2;
    const int cy = screen_size_.y / 2;
    const double f = std::max(0.1, static_cast<double>(z));
    point out{static_cast<int>((p.x + pan_.x + scale_offset_.x - cx) * f + cx),
              static_cast<int>((p.y + pan_.y + scale_offset_.y - cy) * f + cy)};
    if (z != 1.0f) {
        ++out.x;
        ++out.y;
    }
    return out;
}

point kglui_interface::to_screen_fixed(point p) const
{
    const int cx = screen_size_.x / 2;
    const int cy = screen_size_.y / 2;
    const double f = ui_scale_;
    return {static_cast<int>((p.x + scale_offset_.x - cx) * f + cx),
            static_cast<int>((p.y + scale_offset_.y - cy) * f + cy)};
}

point kglui_interface::from_screen(point s, bool zoomable) const
{
    if (zoomable)
        return to_ui_point(s);
    const double cx = screen_size_.x / 2;
    const double cy = screen_size_.y / 2;
    const double f = std::max(0.1, static_cast<double>(ui_scale_));
    return {static_cast<int>((s.x - cx) / f + cx - scale_offset_.x),
            static_cast<int>((s.y - cy) / f + cy - scale_offset_.y)};
}

void kglui_interface::set_texture(gl::texture& t)
{
    const int mode = t.is_rectangle_type() ? 1 : 2;
    if (shader_mode_ != mode)
        set_shader_mode(mode);
}

void kglui_interface::draw_text(text_cache_record& cache, float x, float y, const std::string& text, float alpha,
                                const font_description& font)
{
    auto& fonts = font_manager::instance();
    std::shared_ptr<text_mesh> mesh;
    if (cache.key == text && cache.rendered) {
        mesh = std::static_pointer_cast<text_mesh>(cache.rendered);
    } else {
        const font_atlas* atlas = fonts.get_font(font);
        if (!atlas)
            return;
        mesh = std::make_shared<text_mesh>(atlas->make_text_mesh(text));
        cache.key = text;
        cache.rendered = mesh;
        cache.scale = mesh->scale;
        cache.flag = mesh->sdf;
        ++text_renders_;
    }
    // Plain atlases are rectangle textures: their program is the rectangle one.
    const int previous = shader_mode_;
    if (!mesh->sdf && previous != 1)
        set_shader_mode(1);
    set_draw_color(text_color_, 5, alpha, 1.0f, false);
    fonts.draw_text_mesh(*mesh, x, y);
    if (shader_mode_ != previous)
        set_shader_mode(previous);
}

} // namespace kesa::kglui
