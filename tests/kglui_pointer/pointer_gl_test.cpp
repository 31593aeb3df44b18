// The pointer of a relative drag on a real, shown window under Xvfb, with
// the gesture sent as SDL events through the window's input: hidden while
// the slider is dragged, visible again afterwards and standing, in the
// window's own coordinates (SDL's pointer focus), over the point of the bar
// that matches the new value; visible again, the gesture ended, when a modal
// box or another window takes the focus in the middle of a drag.
#include <SDL2/SDL.h>

#include <chrono>

#include "kesa/gl/ui/kglui/pointer_drag.h"
#include "kesa/gl/window_message.h"
#include "tests/kglui/kglui_test_support.h"
#include "tests/kglui/sdl_input.h"
#include "tests/gl/gl_test_support.h"

namespace kesa::test {

namespace {

class drag_pointer : public kglui_fixture {
protected:
    void SetUp() override
    {
        use_window_system(window_system::window_system);
        kglui_fixture::SetUp();
        window = std::make_unique<gl::gl_window>("ui", 0, 0, 320, 240, gl::ws_popup, false);
        window->init_gl(false, gl::rgba8, true);
        // Shown, so that the X server gives it the pointer once the pointer
        // is inside (a hidden window never gets SDL's pointer focus).
        window->show(gl::sw_show);
        sdl_window = SDL_GL_GetCurrentWindow();
        id = SDL_GetWindowID(sdl_window);
        ui().resize(320, 240);
        ui().connect_window_input();
        panel = add_panel(1, 0, 0, 320, 240);
        s = new slider("", 7, 0.5, 0, 1);
        panel->add_item(s);
        s->set_placement(0);
        s->set_position(20, 30);
        s->set_size(200, 14);
        SDL_WarpMouseInWindow(sdl_window, 5, 5);
        ASSERT_EQ(pointer_in_window({5, 5}), (point{5, 5})) << "the window has SDL's pointer focus";
    }
    void TearDown() override
    {
        window.reset();
        kglui_fixture::TearDown();
    }
    static void pump() { pump_window_messages(); }
    void push_button(bool down, int x, int y)
    {
        push_sdl_button(id, down, x, y, SDL_BUTTON_LEFT);
        pump();
    }
    void push_motion(int x, int y)
    {
        push_sdl_motion(id, x, y, SDL_BUTTON_LMASK);
        pump();
    }
    /// The pointer in the window's own pixels once the server reports
    /// `want`, or the last position seen after two seconds; (-1, -1) while
    /// the window does not have the pointer.
    point pointer_in_window(point want) const
    {
        point at{-1, -1};
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        do {
            pump();
            at = {-1, -1};
            if (SDL_GetMouseFocus() == sdl_window)
                SDL_GetMouseState(&at.x, &at.y);
            if (std::abs(at.x - want.x) <= 1 && std::abs(at.y - want.y) <= 1)
                break;
            SDL_Delay(10);
        } while (std::chrono::steady_clock::now() < end);
        return at;
    }

    std::unique_ptr<gl::gl_window> window;
    SDL_Window* sdl_window = nullptr;
    Uint32 id = 0;
    widget* panel = nullptr;
    slider* s = nullptr;
};

} // namespace

TEST_F(drag_pointer, after_a_drag_the_pointer_shows_over_the_value)
{
    push_button(true, 60, 35);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "hidden on the press";
    push_motion(100, 35);
    EXPECT_NEAR(s->get_value(), 0.7, 1e-12);
    EXPECT_EQ(pointer_in_window({60, 35}), (point{60, 35})) << "pinned at the press point";
    // The pin's own pointer motion back to the press point moves nothing.
    EXPECT_NEAR(s->get_value(), 0.7, 1e-12);
    push_button(false, 60, 35);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // 0.7 of 200 pixels from the slider's left edge at x = 20.
    EXPECT_EQ(pointer_in_window({160, 35}), (point{160, 35}));
    EXPECT_NEAR(s->get_value(), 0.7, 1e-12);
}

TEST_F(drag_pointer, a_release_outside_the_window_shows_the_pointer_over_the_value)
{
    push_button(true, 60, 35);
    push_motion(80, 35);
    // The button comes up with the pointer far right of the window.
    push_button(false, 900, 35);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_FALSE(pointer_drag::pointer_hidden());
    EXPECT_NEAR(s->get_value(), 0.6, 1e-12);
    EXPECT_EQ(pointer_in_window({140, 35}), (point{140, 35}));
}

TEST_F(drag_pointer, the_window_losing_the_focus_ends_the_drag)
{
    ui().on_mouse(60, 35, 0, 0);
    ui().on_mouse(80, 35, 0, 3);
    ASSERT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    gl::window_message lost;
    lost.message = gl::wm_killfocus;
    window->wnd_proc(lost);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_FALSE(pointer_drag::pointer_hidden());
    ui().execute_queued_events();
    ASSERT_FALSE(dispatched.empty());
    EXPECT_EQ(dispatched.back().event_type, 12);
    EXPECT_TRUE(dispatched.back().need_remote_update) << "the gesture's final event";
    EXPECT_NEAR(dispatched.back().d_value, 0.6, 1e-12);
    const std::size_t sent = dispatched.size();
    // Moves after the focus came back change nothing until a new press.
    ui().on_mouse(140, 35, 0, 3);
    EXPECT_NEAR(s->get_value(), 0.6, 1e-12);
    ui().on_mouse(140, 35, 0, 1);
    ui().execute_queued_events();
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_EQ(dispatched.size(), sent);
}

TEST_F(drag_pointer, a_modal_box_in_the_middle_of_a_drag_shows_the_pointer)
{
    ui().on_mouse(60, 35, 0, 0);
    ui().on_mouse(80, 35, 0, 3);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    ui().show_information_box("Stop", false, true);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    EXPECT_FALSE(s->is_focused());
}

} // namespace kesa::test
