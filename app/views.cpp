#include "app/views.h"

#include <iostream>

#include "app/sivrel_controller.h"
#include "app/sivrel_model.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/tex_manager.h"
#include "kesa/gl/window_message.h"
#include "kesa/kesa_utils.h"
#include "kesa/timing/clock.h"

namespace kesa {

views::views() = default;

views::~views()
{
    const std::int64_t start = timing::get_monotonic_ms();
    gl_window_base_.reset();
    std::cout << "~views()" << " duration : " << (timing::get_monotonic_ms() - start) << " ms\n" << std::flush;
}

void views::create_windows(bool /*auto_window_creation*/)
{
    get_shared_gl_context();
    if (model_) {
        if (sivrel_data* local = model_->get_data().find_sivrel_data(model_->get_data().local_sivrel_id)) {
            view_width_ = local->options.controller_resolution_x;
            view_height_ = local->options.controller_resolution_y;
        }
    }
    if (gl::gl_context* shared = get_shared_gl_context())
        shared->make_current();
}

void views::show_windows(bool /*visible*/) { KESA_ASSERT(model_ != 0, "sivrel_model_"); }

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

void views::refresh_menus()
{
    if (!KESA_ASSERT(controller_ != 0, "sivrel_controller_"))
        return;
    controller_->refresh_all_menus();
}

} // namespace kesa
