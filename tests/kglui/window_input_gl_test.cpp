// The toolkit on a real window under Xvfb: window-system events pushed into
// SDL reach items through the GL windows' input sink, and leaving and
// restoring fullscreen resizes the foreground window.
#include <SDL2/SDL.h>

#include "tests/gl/gl_test_support.h"
#include "kglui_test_support.h"
#include "sdl_input.h"

namespace kesa::test {

namespace {

void pump()
{
    pump_window_messages();
}

class window_input : public kglui_fixture {
protected:
    void SetUp() override
    {
        use_window_system(window_system::window_system);
        kglui_fixture::SetUp();
        window = std::make_unique<gl::gl_window>("ui", 0, 0, 320, 240, gl::ws_popup, false);
        window->init_gl(false, gl::rgba8, true);
        id = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
        ui().connect_window_input(); // the fixture's fresh interface
        pump();
    }
    void TearDown() override
    {
        window.reset();
        kglui_fixture::TearDown();
    }
    void push_button(bool down, int x, int y, Uint8 button) { push_sdl_button(id, down, x, y, button); }
    void push_motion(int x, int y, Uint32 state) { push_sdl_motion(id, x, y, state); }

    std::unique_ptr<gl::gl_window> window;
    Uint32 id = 0;
};

} // namespace

TEST_F(window_input, sdl_events_reach_items_through_the_sink)
{
    widget* panel = add_panel(1, 0, 0, 200, 200);
    probe* a = add_probe(panel, "A", 2, 10, 10);
    probe* b = add_probe(panel, "B", 3, 100, 10);
    probe::log.clear();
    push_motion(15, 15, 0);
    push_button(true, 15, 15, SDL_BUTTON_LEFT);
    push_motion(120, 20, SDL_BUTTON_LMASK);
    push_button(false, 120, 20, SDL_BUTTON_LEFT);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = id;
    text.text.text[0] = 'q';
    SDL_PushEvent(&text);
    pump();
    EXPECT_EQ(ui().focused_item(), a);
    EXPECT_EQ(ui().hovered_item(), b);
    EXPECT_EQ(probe::log, (std::vector<std::string>{"enter A", "A m0 5,5", "A m3 110,10", "leave A", "enter B",
                                                    "A m1 110,10", "A char 113"}));
}

TEST_F(window_input, deferred_event_restores_the_window_after_leaving_fullscreen)
{
    window->set_position(0, 0, 320, 240, 0);
    pump();
    bool ran = false;
    ui().event_handler = [&](const event& e) {
        if (e.event_name != "open dialog")
            return;
        ran = true;
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &w, &h);
        EXPECT_EQ(w, 321);
        EXPECT_EQ(h, 241);
        EXPECT_FALSE(ui().push_event(e)); // the dialog opens at once now
    };
    event e;
    e.id = 5;
    e.event_name = "open dialog";
    ASSERT_TRUE(ui().push_event(e));
    ui().execute_queued_events();
    EXPECT_FALSE(ran);
    fullscreen().resize_pending.store(false);
    ui().execute_queued_events();
    EXPECT_TRUE(ran);
    int w = 0;
    int h = 0;
    SDL_GetWindowSize(SDL_GL_GetCurrentWindow(), &w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
    int x = 0;
    int y = 0;
    window->get_position(x, y, w, h);
    EXPECT_EQ((std::vector<int>{x, y, w, h}), (std::vector<int>{0, 0, 320, 240}));
}

} // namespace kesa::test
