// The pointer of a relative drag on a real window under Xvfb: hidden while
// the slider is dragged, visible again afterwards and standing over the
// point of the bar that matches the new value; visible again, the gesture ended, when a modal box or another
// window takes the focus in the middle of a drag.
#include <SDL2/SDL.h>

#include <chrono>

#include "kesa/gl/ui/kglui/pointer_drag.h"
#include "kesa/gl/window_message.h"
#include "kglui_test_support.h"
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
        ui().resize(320, 240);
        panel = add_panel(1, 0, 0, 320, 240);
        s = new slider("", 7, 0.5, 0, 1);
        panel->add_item(s);
        s->set_placement(0);
        s->set_position(20, 30);
        s->set_size(200, 14);
    }
    void TearDown() override
    {
        window.reset();
        kglui_fixture::TearDown();
    }
    /// The pointer in screen pixels once the server reports `want`, or the
    /// last position seen after two seconds.
    static point pointer_near(point want)
    {
        int x = -1;
        int y = -1;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        do {
            SDL_PumpEvents();
            SDL_GetGlobalMouseState(&x, &y);
            if (std::abs(x - want.x) <= 1 && std::abs(y - want.y) <= 1)
                break;
            SDL_Delay(10);
        } while (std::chrono::steady_clock::now() < end);
        return {x, y};
    }

    std::unique_ptr<gl::gl_window> window;
    widget* panel = nullptr;
    slider* s = nullptr;
};

} // namespace

TEST_F(drag_pointer, after_a_drag_the_pointer_shows_over_the_value)
{
    int wx = 0;
    int wy = 0;
    SDL_GetWindowPosition(SDL_GL_GetCurrentWindow(), &wx, &wy);
    ui().on_mouse(60, 35, 0, 0);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE) << "hidden on the press";
    ui().on_mouse(100, 35, 0, 3);
    EXPECT_NEAR(s->get_value(), 0.7, 1e-12);
    const point pinned = pointer_near({wx + 60, wy + 35});
    EXPECT_EQ(pinned, (point{wx + 60, wy + 35})) << "pinned at the press point";
    ui().on_mouse(60, 35, 0, 1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    // 0.7 of 200 pixels from the slider's left edge at x = 20.
    const point placed = pointer_near({wx + 160, wy + 35});
    EXPECT_EQ(placed, (point{wx + 160, wy + 35}));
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
