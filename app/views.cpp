#include "app/views.h"

#include <algorithm>
#include <iostream>

#include "app/sivrel_controller.h"
#include "app/sivrel_dialog.h"
#include "app/sivrel_model.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/platform/gl_platform.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/window_message.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/socket/video_stream_server.h"
#include "kesa/system/desktop.h"
#include "kesa/threading/action_queue.h"
#include "kesa/timing/clock.h"
#include "kesa/win32/display_layout.h"
#include "kesa/win32/error_text.h"

namespace kesa {

namespace {

bool first_view_update = true;

// 12803 and 10243 stand for three projectors of 1280 and 1024 side by side.
std::int32_t single_projector_width(std::int32_t w)
{
    if (w == 12803)
        return 1280;
    if (w == 10243)
        return 1024;
    return w;
}

std::int32_t frames_divisor(std::int32_t split_kind)
{
    switch (split_kind) {
    case 1: return 2;
    case 2: return 3;
    case 4: return 4;
    default: return 1;
    }
}

void place(sivrel_dialog* dialog, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h)
{
    if (dialog)
        dialog->set_position(x, y, w, h, gl::swp_showwindow);
}

} // namespace

namespace detail {
void reset_first_view_update() { first_view_update = true; }
} // namespace detail

views::views() = default;

views::~views()
{
    const std::int64_t start = timing::get_monotonic_ms();
    projector_view_list_.clear();
    delete_dialogs();
    if (socket::video_stream_server::has_instance())
        socket::video_stream_server::instance().set_pointer_control(nullptr);
    gl_window_base_.reset();
    std::cout << "~views()" << " duration : " << (timing::get_monotonic_ms() - start) << " ms\n" << std::flush;
}

void views::set_model(sivrel_model* model)
{
    model_ = model;
    main_view_.model = model;
}

void views::set_controller(sivrel_controller* controller)
{
    controller_ = controller;
    for (auto& d : sivrel_dialog_list_)
        d->sivrel_controller_ = controller;
}

sivrel_data* views::local_settings() const
{
    if (!model_)
        return nullptr;
    data& d = model_->get_data();
    return d.find_sivrel_data(d.local_sivrel_id);
}

sivrel_dialog* views::get_dialog(int i) const
{
    if (i < 0 || i >= dialog_count())
        return nullptr;
    return sivrel_dialog_list_[static_cast<std::size_t>(i)].get();
}

void views::delete_dialogs()
{
    while (!sivrel_dialog_list_.empty())
        sivrel_dialog_list_.pop_back();
}

void views::create_windows(bool auto_window_creation)
{
    if (const sivrel_data* local = local_settings()) {
        main_view_.model = model_;
        main_view_.width = local->options.controller_resolution_x;
        main_view_.height = local->options.controller_resolution_y;
    }
    build_projector_views(auto_window_creation);
    create_dialogs(auto_window_creation);
    layout_dialogs(auto_window_creation);
}

gl::gl_context* views::get_shared_gl_context()
{
    if (!gl_window_base_) {
        auto window = std::make_unique<gl::gl_window>("dummy", 0, 0, 256, 256, gl::ws_popup, false);
        if (window->is_valid()) {
            window->init_gl(false, gl::rgba8, true);
            gl_window_base_ = std::move(window);
            gl::tex_manager::instance().create_async_context();
        }
    }
    if (!KESA_ASSERT(gl_window_base_ != 0, "gl_window_base_"))
        return nullptr;
    return &gl_window_base_->get_context();
}

gl::gl_context* views::existing_shared_gl_context()
{
    return gl_window_base_ ? &gl_window_base_->get_context() : nullptr;
}

void views::build_projector_views(bool auto_window_creation)
{
    if (!auto_window_creation) {
        build_fixed_projector_views();
        return;
    }
    projector_view_list_.clear();
    const sivrel_data* local = local_settings();
    const bool canvas = local ? local->options.draw_canvas_view : true;
    std::vector<display_split> displays;
    display_layout::instance().list_displays(displays);
    std::int32_t output = 0;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        std::vector<std::int32_t> outputs;
        std::int32_t width = 0;
        const auto& frames = displays[i].frames;
        for (std::size_t k = 0; k < frames.size(); ++k) {
            if (i == 0 && k == 0 && canvas)
                continue; // shows the canvas
            width += frames[k].width;
            outputs.push_back(output++);
        }
        auto view = std::make_unique<projector_view>(std::move(outputs));
        view->model = model_;
        view->width = width;
        view->height = frames.empty() ? 0 : frames.back().height;
        projector_view_list_.push_back(std::move(view));
    }
}

void views::build_fixed_projector_views()
{
    projector_view_list_.clear();
    const sivrel_data* local = local_settings();
    if (!local)
        return;
    const auto n = static_cast<std::int32_t>(local->outputs.size());
    std::int32_t w = local->options.projector_resolution_x;
    const std::int32_t h = local->options.projector_resolution_y;
    auto add = [&](std::int32_t first, std::int32_t count, std::int32_t width) {
        std::vector<std::int32_t> outputs;
        for (std::int32_t i = 0; i < count; ++i)
            outputs.push_back(first + i);
        auto view = std::make_unique<projector_view>(std::move(outputs));
        view->model = model_;
        view->width = width;
        view->height = h;
        projector_view_list_.push_back(std::move(view));
    };
    if (!local->options.draw_canvas_view) {
        add(0, n, n * w);
    } else if (n == 1 || n == 2) {
        add(0, n, n * w);
    } else if (n == 3) {
        w = single_projector_width(w);
        add(0, 0, w);
        add(0, 3, 3 * w);
    } else if (n == 4) {
        add(0, 2, 2 * w);
        add(2, 2, 2 * w);
    }
}

void views::make_context(sivrel_dialog& dialog, std::int32_t type, const std::string& index_text)
{
    gl::gl_context* shared = get_shared_gl_context();
    if (!dialog.is_valid()) {
        log_error() << "views : output window " << index_text << " could not be created; it is skipped";
        dialog.set_usable(false);
        return;
    }
    dialog.init_gl(vsync_, type, true);
    if (!dialog.get_context().get_render_context()) {
        log_error() << "views : no GL context for output window " << index_text << "; it is skipped";
        dialog.set_usable(false);
        return;
    }
    if (!shared || !shared->share_lists(dialog.get_context())) {
        log_error("") << "Share Context with display " << index_text << "FAILED" << "["
                      << win32::get_last_error_text() << "]";
        dialog.set_usable(false);
    }
}

void views::create_dialogs(bool auto_window_creation)
{
    if (!KESA_ASSERT(model_ != 0, "sivrel_model_"))
        return;
    delete_dialogs();
    gl::gl_context* shared = get_shared_gl_context();
    if (shared)
        shared->make_current();
    const sivrel_data* local = local_settings();
    sivrel_dialog_list_.push_back(std::make_unique<sivrel_dialog>(nullptr, nullptr, controller_));
    std::vector<display_split> displays;
    if (auto_window_creation)
        display_layout::instance().list_displays(displays);
    if (auto_window_creation && !displays.empty()) {
        for (std::size_t i = 1; i < displays.size(); ++i)
            sivrel_dialog_list_.push_back(std::make_unique<sivrel_dialog>(nullptr, nullptr, controller_));
    } else if (local && local->options.draw_canvas_view) {
        sivrel_dialog_list_.push_back(std::make_unique<sivrel_dialog>(nullptr, nullptr, controller_));
    }
    layout_dialogs(auto_window_creation);
    std::int32_t type = context_type_;
    if (msaa_ && type == 0)
        type = 1;
    for (std::size_t i = 0; i < sivrel_dialog_list_.size(); ++i)
        make_context(*sivrel_dialog_list_[i], type, std::to_string(i));
    if (shared)
        shared->make_current();

    // Remote viewers of the preview stream steer the pointer in the main
    // output window (still refused unless the remote pointer is enabled).
    sivrel_dialog* main_window = sivrel_dialog_list_.front().get();
    socket::video_stream_server::instance().set_pointer_control(
        [this, main_window](std::int32_t x, std::int32_t y, bool click) {
            action_queue::instance().run_or_post([this, main_window, x, y, click] {
                if (get_dialog(0) != main_window)
                    return; // rebuilt since
                system::set_cursor_position_in_window(system::get_mouse(), x, y, main_window->get_hwnd());
                if (!click)
                    return;
                const auto id = main_window->get_hwnd() ? main_window->get_hwnd()->id() : 0u;
                gl::dispatch_message({id, gl::wm_lbuttondown, gl::mk_lbutton, gl::make_lparam(x, y), 0});
                gl::dispatch_message({id, gl::wm_lbuttonup, 0, gl::make_lparam(x, y), 0});
            });
        });
}

void views::layout_dialogs(bool auto_window_creation)
{
    std::vector<display_split> displays;
    if (auto_window_creation)
        display_layout::instance().list_displays(displays);
    if (!auto_window_creation || displays.empty()) {
        set_default_dialog_layout();
        return;
    }
    sivrel_data* local = local_settings();
    if (!local)
        return;
    ui_options options = local->options;
    options.display_split = displays;
    local->set_ui_options(options);
    const bool canvas = options.draw_canvas_view;
    for (std::size_t n = displays.size(); n-- > 0;) {
        const display_split& d = displays[n];
        if (d.frames.empty())
            continue;
        std::int32_t total = 0;
        for (const auto& f : d.frames)
            total += f.width;
        const display_frame& last = d.frames.back();
        sivrel_dialog* window = get_dialog(static_cast<int>(n));
        if (!window)
            continue;
        if (n == 0) {
            window->view_ = &main_view_;
            window->draws_ui_ = canvas;
            const bool no_projector =
                canvas && ((d.frames.size() == 1 && d.split_kind != 4) || local->sivrel_type == 0);
            window->projector_view_ =
                no_projector || projector_view_list_.empty() ? nullptr : projector_view_list_.front().get();
            main_view_.width = total / (local->sivrel_type != 0 ? frames_divisor(d.split_kind) : 1);
            main_view_.height = last.height;
        } else if (local->sivrel_type != 0) {
            window->projector_view_ = n < projector_view_list_.size() ? projector_view_list_[n].get() : nullptr;
            window->view_ = nullptr;
            window->draws_ui_ = false;
        }
        place(window, last.x, last.y, total, last.height);
    }
    for (std::size_t n = std::min(displays.size(), sivrel_dialog_list_.size()); n-- > 0;)
        sivrel_dialog_list_[n]->set_visible(windows_visible_);
}

void views::set_default_dialog_layout()
{
    if (!KESA_ASSERT(model_ != 0, "sivrel_model_"))
        return;
    const sivrel_data* local = local_settings();
    if (!local)
        return;
    const ui_options& o = local->options;
    std::int32_t c = local->sivrel_type != 0 ? static_cast<std::int32_t>(local->outputs.size()) : 0;
    if (c > 0 && projector_view_list_.empty()) {
        log_error("") << "views::set_default_dialog_layout() - no projector window";
        c = 0;
    }
    const std::int32_t w = o.projector_resolution_x;
    const std::int32_t h = o.projector_resolution_y;
    const bool canvas = o.draw_canvas_view;
    const std::int32_t cw = canvas ? o.controller_resolution_x : w;
    const std::int32_t ch = canvas ? o.controller_resolution_y : h;
    main_view_.width = cw;
    main_view_.height = ch;
    projector_view* pv0 = projector_view_list_.size() > 0 ? projector_view_list_[0].get() : nullptr;
    projector_view* pv1 = projector_view_list_.size() > 1 ? projector_view_list_[1].get() : nullptr;
    sivrel_dialog* w0 = get_dialog(0);
    sivrel_dialog* w1 = get_dialog(1);
    auto assign = [](sivrel_dialog* d, sivrel_view* view, projector_view* pv, bool ui) {
        if (!d)
            return;
        d->view_ = view;
        d->projector_view_ = pv;
        d->draws_ui_ = ui;
    };
    if (c >= 5)
        return; // the windows exist but are not placed
    if (canvas) {
        if (c == 4) {
            assign(w1, nullptr, pv1, false);
            place(w1, 2 * w, 0, 2 * w, h);
            assign(w0, &main_view_, pv0, false);
            place(w0, 0, 0, 2 * w, h);
            return;
        }
        if (c == 0) {
            assign(w1, nullptr, nullptr, false);
            if (w1)
                w1->set_visible(false);
        } else if (c == 1) {
            assign(w1, nullptr, pv0, false);
            place(w1, cw, 0, w, h);
            if (w1)
                w1->set_visible(windows_visible_);
        } else if (c == 2) {
            assign(w1, nullptr, pv0, false);
            place(w1, o.projector_x_offset != 0 ? cw : 0, 0, 2 * w, h);
        } else {
            assign(w1, nullptr, pv1, false);
            place(w1, cw, 0, 3 * single_projector_width(w), h);
        }
        assign(w0, &main_view_, nullptr, true);
        place(w0, 0, 0, cw, ch);
        return;
    }
    if (c == 0) {
        assign(w0, &main_view_, nullptr, true);
        place(w0, 0, 0, cw, ch);
        return;
    }
    assign(w0, &main_view_, pv0, false);
    const std::int32_t width = c == 3 ? 3 * single_projector_width(w) : c * w;
    place(w0, 0, 0, width, h);
}

void views::rebuild_windows(bool auto_window_creation)
{
    single_window_ = !auto_window_creation;
    for (auto& d : sivrel_dialog_list_)
        d->set_threaded(false);
    projector_view_list_.clear();
    if (auto_window_creation) {
        build_projector_views(true);
        create_dialogs(true);
    } else {
        delete_dialogs();
        gl::gl_context* shared = get_shared_gl_context();
        if (shared)
            shared->make_current();
        const sivrel_data* local = local_settings();
        if (!local)
            return;
        const ui_options& o = local->options;
        const auto n = static_cast<std::int32_t>(local->outputs.size());
        const std::int32_t w = o.projector_resolution_x;
        const std::int32_t h = o.projector_resolution_y;
        main_view_.width = o.controller_resolution_x;
        main_view_.height = o.controller_resolution_y;
        std::int32_t area_w = 0, area_h = 0;
        if (!o.custom_projector_resolution) {
            area_w = n * w;
            area_h = h < 1 ? 0 : h;
        } else {
            for (const sivrel_output& out : local->outputs) {
                const std::int32_t ow = out.c_width < 1 ? w : out.c_width;
                const std::int32_t oh = out.c_height < 1 ? h : out.c_height;
                if (out.o_x < 0)
                    area_w += ow;
                else
                    area_w = std::max(area_w, ow + out.o_x);
                area_h = std::max(area_h, out.o_y < 0 ? oh : oh + out.o_y);
            }
        }
        std::int32_t win_w = area_w, win_h = area_h;
        if (o.draw_canvas_view || n == 0 || local->sivrel_type == 0) {
            win_h = std::max(o.controller_resolution_y, area_h);
            win_w = o.custom_projector_resolution ? std::max(o.controller_resolution_x, area_w)
                                                  : area_w + o.controller_resolution_x;
        }
        std::vector<std::int32_t> outputs;
        for (std::int32_t i = 0; i < n; ++i)
            outputs.push_back(i);
        auto view = std::make_unique<projector_view>(std::move(outputs));
        view->model = model_;
        view->width = area_w;
        view->height = area_h;
        projector_view_list_.push_back(std::move(view));
        KESA_ASSERT(sivrel_dialog_list_.empty(), "sivrel_dialog_list_.empty()");
        sivrel_dialog_list_.push_back(std::make_unique<sivrel_dialog>(nullptr, nullptr, controller_));
        sivrel_dialog& window = *sivrel_dialog_list_.front();
        make_context(window, context_type_, "");
        window.projector_view_ = projector_view_list_.front().get();
        window.view_ = &main_view_;
        window.draws_ui_ = o.draw_canvas_view;
        place(&window, 0, 0, win_w, win_h);
        if (shared)
            shared->make_current();
    }
    // The toolkit's maximise areas (left half, whole, right half of the
    // canvas) follow once the toolkit offers them.
    if (sivrel_dialog* first = get_dialog(0); first && !first->is_foreground())
        first->set_focus();
}

void views::update()
{
    if (!KESA_ASSERT(model_ != 0, "sivrel_model_"))
        return;
    // The model's fade level covers every window's picture.
    const double fade = model_->get_fade_level();
    for (auto& d : sivrel_dialog_list_) {
        d->set_fade_level(fade);
        d->draw();
    }
    if (!sivrel_dialog_list_.empty() && sivrel_dialog_list_.back()->is_threaded()) {
        gl::gl_context* shared = get_shared_gl_context();
        if (KESA_ASSERT(shared != 0, "shared_gl_context != 0"))
            shared->make_current();
    }
    if (first_view_update) {
        first_view_update = false;
        model_->set_fade_target(1.0);
    }
}

void views::show_windows(bool visible)
{
    if (!KESA_ASSERT(model_ != 0, "sivrel_model_"))
        return;
    const sivrel_data* local = local_settings();
    const bool others = local && local->sivrel_type != 0 && !local->outputs.empty();
    for (std::size_t n = sivrel_dialog_list_.size(); n-- > 0;)
        sivrel_dialog_list_[n]->set_visible(n == 0 ? visible : visible && others);
}

void views::set_vsync(bool on)
{
    vsync_ = on;
    for (auto& d : sivrel_dialog_list_) {
        if (!d->is_usable() || !d->get_context().make_current())
            continue;
        if (d->get_context().get_swap_interval() != on)
            d->get_context().set_swap_interval(on);
    }
    if (gl::gl_context* shared = get_shared_gl_context())
        shared->make_current();
}

bool views::is_main_window_foreground() const
{
    const sivrel_dialog* first = get_dialog(0);
    return first ? first->is_foreground() : true;
}

bool views::bring_main_window_to_foreground()
{
    sivrel_dialog* first = get_dialog(0);
    if (!first || !first->is_valid())
        return false;
    return first->bring_to_front();
}

void views::update_cursor()
{
    if (sivrel_dialog* first = get_dialog(0))
        first->update_cursor();
}

void views::adopt_display_resolution()
{
    display_mode mode;
    display_layout::instance().get_display_mode(mode, 1);
    sivrel_data* local = local_settings();
    if (mode.width <= 0 || mode.height <= 0 || !local)
        return;
    ui_options options = local->options;
    options.controller_resolution_x = mode.width;
    options.controller_resolution_y = mode.height;
    local->set_ui_options(options);
}

void views::refresh_menus()
{
    if (!KESA_ASSERT(controller_ != 0, "sivrel_controller_"))
        return;
    controller_->refresh_all_menus();
}

} // namespace kesa
