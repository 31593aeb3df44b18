// The queues of the interface and their per-frame runner, the dispatch to
// the application, the fullscreen state of the foreground window and the
// screenshot command.
//
// The runner may be re-entered from an action or a dispatch (applying a
// workspace runs it, so may a handler that shows a box): every queue is
// moved out before anything of it runs, so a nested run only sees what was
// queued since, and nothing runs twice. A pass is bounded: an action that
// keeps queueing itself leaves the rest for the next pass.
#include <GL/glew.h>

#include <algorithm>
#include <iostream>
#include <sstream>

#include "kesa/gl/gl_context.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/system/desktop.h"
#include "kesa/system/directory_operations.h"

namespace kesa::kglui {

namespace {

/// How many actions, and how many events, one pass runs at most.
constexpr std::size_t max_per_pass = 100000;

template <class T>
std::vector<T> take(std::vector<T>& v)
{
    std::vector<T> out;
    out.swap(v);
    return out;
}

// Puts what a pass did not reach back in front of what was queued since.
template <class T>
void put_back(std::vector<T>& queue, std::vector<T>& rest, std::size_t from)
{
    if (from >= rest.size())
        return;
    queue.insert(queue.begin(), std::make_move_iterator(rest.begin() + static_cast<std::ptrdiff_t>(from)),
                 std::make_move_iterator(rest.end()));
}

} // namespace

// ---- queues ----

void kglui_interface::queue_event(const event& e)
{
    pending_events_.push_back(e);
    pending_events_.back().mouse_state = mouse_.state;
}

void kglui_interface::queue_action(event e, std::function<void(event)> callback, item_ref owner)
{
    e.mouse_state = mouse_.state;
    internal_events_.push_back({std::move(e), std::move(callback), std::move(owner)});
}

bool kglui_interface::push_event(const event& e)
{
    if (!fullscreen().active.load())
        return false;
    do_leave_fullscreen();
    deferred_events_.push_back(e);
    return true;
}

void kglui_interface::queue_mouse_data(const mouse_data& record)
{
    mouse_queue_.push_back(record);
    auto records = take(mouse_queue_);
    const auto mods = system::get_modifier_keys();
    for (mouse_data& r : records) {
        r.ctrl = mods.control;
        r.shift = mods.shift;
        if (mouse_data_callback)
            mouse_data_callback(r);
        else if (mouse_data_handler)
            mouse_data_handler(r);
    }
}

// ---- dispatch ----

void kglui_interface::dispatch_event(event e)
{
    if (e.id == invalid_id)
        return;
    if (e.event_type == event_types::dock || e.event_type == event_types::undock) {
        for (container* c : widgets_) {
            if (c->id_ != e.id)
                continue;
            if (e.event_type == event_types::dock)
                dock_widget(c, 0);
            else
                undock_widget(c, 0);
            break;
        }
    }
    if (event_callback)
        event_callback(e);
    else if (event_handler)
        event_handler(e);
    record_undo(e);
}

void kglui_interface::deliver_event(const event& e)
{
    KESA_ASSERT(e.id != ::kesa::kglui::invalid_id);
    std::vector<item_ref> targets;
    for (item* it : collect_items(e.id, 0))
        if (it->str_id_ == e.string_id)
            targets.emplace_back(it);
    // An item that applies the event may destroy another target.
    for (const item_ref& r : targets)
        if (item* it = r.get())
            it->apply_event(e);
    record_undo(e);
}

// ---- the runner ----

bool kglui_interface::run_actions()
{
    std::size_t budget = max_per_pass;
    bool any = false;
    auto run = [&](queued_action& a) {
        --budget;
        if (!a.callback || a.owner.expired())
            return;
        any = true;
        // The record is ours: the queue may grow while the callable runs.
        a.callback(a.e);
    };
    auto local = take(internal_events_);
    std::size_t i = 0;
    for (; i < local.size() && budget > 0; ++i) {
        run(local[i]);
        while (!internal_events_.empty() && budget > 0) {
            auto more = take(internal_events_);
            std::size_t j = 0;
            for (; j < more.size() && budget > 0; ++j)
                run(more[j]);
            put_back(internal_events_, more, j);
        }
    }
    put_back(internal_events_, local, i);
    if (budget == 0 && !internal_events_.empty())
        warn_throttled("kglui_interface : queued actions keep queueing more; the rest runs in the next pass",
                       last_runner_warning_, 999);
    return any;
}

bool kglui_interface::dispatch_pending()
{
    std::size_t budget = max_per_pass;
    auto local = take(pending_events_);
    const bool any = !local.empty();
    std::size_t i = 0;
    for (; i < local.size() && budget > 0; ++i) {
        --budget;
        dispatch_event(local[i]);
        while (!pending_events_.empty() && budget > 0) {
            auto more = take(pending_events_);
            std::size_t j = 0;
            for (; j < more.size() && budget > 0; ++j) {
                --budget;
                dispatch_event(more[j]);
            }
            put_back(pending_events_, more, j);
        }
    }
    put_back(pending_events_, local, i);
    if (budget == 0 && !pending_events_.empty())
        warn_throttled("kglui_interface : dispatched events keep queueing more; the rest runs in the next pass",
                       last_runner_warning_, 999);
    return any;
}

bool kglui_interface::execute_queued_events()
{
    bool any = run_actions();
    bool released = false;
    if (!deferred_events_.empty() && !fullscreen().resize_pending.load()) {
        auto deferred = take(deferred_events_);
        pending_events_.insert(pending_events_.end(), deferred.begin(), deferred.end());
        released = true;
    }
    any = dispatch_pending() || any;
    if (released && !fullscreen().active.load())
        do_restore_fullscreen();
    return any;
}

// ---- fullscreen ----

namespace {

// The foreground GL window: the first one (the main window of the program).
gl::gl_window* foreground_window()
{
    return gl::first_gl_window();
}

void print_rect()
{
    const auto& f = fullscreen();
    std::cout << "Fullscreen - Rect : " << f.saved_right << " x " << f.saved_bottom << std::endl;
}

} // namespace

bool kglui_interface::is_fullscreen() const
{
    return fullscreen().active.load();
}

bool kglui_interface::do_leave_fullscreen()
{
    auto& f = fullscreen();
    if (!f.active.load())
        return false;
    gl::gl_window* w = foreground_window();
    f.active.store(false);
    f.resize_pending.store(true);
    if (w) {
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        w->get_position(x, y, width, height);
        f.saved_left = x;
        f.saved_top = y;
        f.saved_right = x + width;
        f.saved_bottom = y + height;
    }
    print_rect();
    if (w)
        w->set_position(0, 0, f.saved_right - f.saved_left + 1, f.saved_bottom - f.saved_top + 1, 0);
    std::cout << "Fullscreen disabled " << std::endl;
    return true;
}

bool kglui_interface::leave_fullscreen()
{
    return do_leave_fullscreen();
}

void kglui_interface::do_restore_fullscreen()
{
    auto& f = fullscreen();
    if (gl::gl_window* w = foreground_window())
        w->set_position(0, 0, f.saved_right - f.saved_left, f.saved_bottom - f.saved_top, 0);
    f.active.store(true);
    print_rect();
    std::cout << "Fullscreen restored " << std::endl;
}

bool kglui_interface::restore_fullscreen()
{
    if (fullscreen().active.load())
        return false;
    do_restore_fullscreen();
    return true;
}

// ---- screenshots ----

void kglui_interface::take_screenshots(bool all)
{
    const bool has_gl = gl::gl_context::get_current_context() != nullptr;
    std::unique_ptr<gl::graphic_state_guard> guards[4];
    auto& scissor = gl::scissor_state::instance();
    const bool was_suppressed = scissor.is_suppressed();
    if (has_gl) {
        glDisable(GL_LIGHTING);
        const std::uint32_t states[4] = {2, 3, 22, 23};
        for (int i = 0; i < 4; ++i)
            guards[i] = std::make_unique<gl::graphic_state_guard>(states[i]);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glDepthFunc(GL_LEQUAL);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        scissor.set_suppressed(true);
    }
    // Pictures are taken at brightness 1; the operator's setting comes back after.
    const double brightness = global_brightness_;
    set_global_brightness(1.0);
    system::make_directories("screenshots", false);

    std::vector<container*> taken = widgets_;
    if (!all && !taken.empty())
        taken.erase(taken.begin(), taken.end() - 1);
    else if (!all)
        taken.clear();
    for (container* c : taken) {
        const item_ref alive(c);
        if (!c || c->text_.empty())
            continue;
        const point s = c->get_size();
        if (s.x <= 0 || s.y <= 0)
            continue;
        const point old_position = c->position_;
        const bool old_visible = c->visible_;
        c->position_ = {0, 0};
        c->placement_ = 0;
        c->set_visible(true);
        c->fade_ = 1.0f;
        c->save_screenshot("screenshots/");
        if (!alive.get())
            continue;
        c->set_visible(old_visible);
        c->position_ = old_position;
        c->placement_ = 0;
    }

    set_global_brightness(brightness);
    if (has_gl) {
        scissor.set_suppressed(was_suppressed);
        glDepthFunc(GL_LESS);
    }
}

} // namespace kesa::kglui
