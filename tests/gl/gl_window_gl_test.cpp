#include "kesa/gl/gl_window.h"

#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "gl_test_support.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;
using kesa::test::rgba;
using kesa::test::window_system;

namespace {

// What the UI toolkit would have received.
struct recording_sink : window_input_sink {
    std::vector<std::vector<int>> events; // {kind, values...}: 0 key, 1 char, 2 mouse, 3 move
    void key_input(std::uint32_t key, std::int32_t state) override
    {
        events.push_back({0, static_cast<int>(key), state});
    }
    void char_input(std::uint32_t c) override { events.push_back({1, static_cast<int>(c)}); }
    void mouse_event(int x, int y, int button, int state) override { events.push_back({2, x, y, button, state}); }
    void pointer_move(int x, int y) override { events.push_back({3, x, y}); }
};

using procedure = std::function<bool(gl_window&, const window_message&)>;

// A window whose procedure the test supplies (kept outside the window, so a
// procedure may destroy the window it runs for).
class test_window : public gl_window {
public:
    test_window(const procedure* proc, int x = 0, int y = 0)
        : gl_window("test", x, y, 64, 64, ws_popup, false), proc_(proc)
    {
    }
    bool wnd_proc(const window_message& m) override
    {
        if (proc_ && *proc_)
            return (*proc_)(*this, m);
        return gl_window::wnd_proc(m);
    }

private:
    const procedure* proc_;
};

window_message message_for(const gl_window& w, std::uint32_t message, std::uint64_t wparam = 0,
                           std::int64_t lparam = 0, std::uint32_t key_state = 0)
{
    window_message m;
    m.window = w.get_hwnd()->id();
    m.message = message;
    m.wparam = wparam;
    m.lparam = lparam;
    m.key_state = key_state;
    return m;
}

// Takes every waiting message, dispatching those for windows; returns the
// quit messages seen.
std::vector<window_message> pump()
{
    std::vector<window_message> quits;
    window_message m;
    while (peek_message(m)) {
        if (m.message == wm_quit)
            quits.push_back(m);
        else
            dispatch_message(m);
    }
    return quits;
}

class gl_window_test : public ::testing::TestWithParam<window_system> {
protected:
    void SetUp() override
    {
        kesa::test::use_window_system(GetParam());
        set_window_input_sink(&sink);
    }
    void TearDown() override { set_window_input_sink(nullptr); }

    recording_sink sink;
};

INSTANTIATE_TEST_SUITE_P(both, gl_window_test, ::testing::Values(window_system::headless, window_system::window_system),
                         kesa::test::window_system_name);

TEST_P(gl_window_test, procedure_routes_input_and_freezes_it_on_the_chord)
{
    test_window w(nullptr, 100, 50);
    ASSERT_TRUE(w.is_valid());
    const std::uint32_t chord = key_control | key_shift | key_alt;
    struct row {
        window_message message;
        std::vector<std::vector<int>> expected;
    };
    const row rows[] = {
        {message_for(w, wm_keydown, 'A'), {{0, 'A', 1}}},
        {message_for(w, wm_syskeyup, 'A'), {{0, 'A', 3}}},
        {message_for(w, wm_lbuttondown, 0, make_lparam(3, 4)), {{2, 3, 4, 0, 0}}},
        {message_for(w, wm_rbuttonup, 0, make_lparam(3, 4)), {{2, 3, 4, 2, 1}}},
        {message_for(w, wm_mbuttondown, 0, make_lparam(-3, 4)), {{2, -3, 4, 1, 0}}},
        {message_for(w, wm_lbuttondblclk, 0, make_lparam(5, 6)), {{2, 5, 6, 0, 4}}},
        {message_for(w, wm_rbuttondblclk, 0, make_lparam(5, 6)), {}}, // not a toolkit event
        {message_for(w, wm_mousemove, 0, make_lparam(7, 8)), {{3, 7, 8}}},
        {message_for(w, wm_mousemove, mk_lbutton, make_lparam(7, 8)), {{2, 7, 8, -1, -1}}},
        // Wheel messages come in screen coordinates: the window stands at (100, 50).
        {message_for(w, wm_mousewheel, std::uint64_t{120} << 16, make_lparam(130, 90)), {{2, 30, 40, 1, 5}}},
        {message_for(w, wm_mousewheel, std::uint64_t{0xFF88} << 16, make_lparam(130, 90)), {{2, 30, 40, 1, 6}}},
        {message_for(w, wm_mousewheel, 0, make_lparam(100, 50)), {{2, 0, 0, 1, 6}}}, // delta 0
        {message_for(w, wm_keydown, vk::f11, 0, key_control | key_shift), {{0, vk::f11, 1}}},
        // Ctrl+Shift+Alt+F11 freezes keys and mouse; characters still pass.
        {message_for(w, wm_syskeydown, vk::f11, 0, chord), {}},
        {message_for(w, wm_keydown, 'B'), {}},
        {message_for(w, wm_keyup, 'B'), {}},
        {message_for(w, wm_lbuttondown, 0, make_lparam(1, 1)), {}},
        {message_for(w, wm_mousemove, 0, make_lparam(1, 1)), {}},
        {message_for(w, wm_char, 'x'), {{1, 'x'}}},
        {message_for(w, wm_keydown, vk::f11, 0, chord), {}},
        {message_for(w, wm_keydown, 'C'), {{0, 'C', 1}}},
    };
    int i = 0;
    for (const auto& r : rows) {
        sink.events.clear();
        EXPECT_EQ(dispatch_message(r.message), 0);
        EXPECT_EQ(sink.events, r.expected) << "row " << i;
        ++i;
    }
    EXPECT_FALSE(is_input_frozen());
    EXPECT_TRUE(w.wnd_proc(message_for(w, wm_setfocus)));
    EXPECT_FALSE(w.wnd_proc(message_for(w, 0x0005))); // a message the procedure leaves alone
}

TEST_P(gl_window_test, only_a_close_message_to_the_window_asks_to_quit)
{
    {
        auto main = std::make_unique<gl_window>("dummy", 0, 0, 256, 256, ws_popup, false);
        main->init_gl(false, rgba8, true);
        auto hidden = gl_window::create_hidden_shared(rgba8, false);
        ASSERT_NE(hidden, nullptr);
        EXPECT_TRUE(hidden->close());
        EXPECT_FALSE(hidden->is_valid());
        EXPECT_FALSE(hidden->close());
        hidden.reset();
        gl_window temporary("temporary", 0, 0, 32, 32, ws_popup, false);
        EXPECT_TRUE(pump().empty());
        main.reset();
    }
    EXPECT_TRUE(pump().empty()); // destroying the last windows quits nothing either

    gl_window w("closing", 0, 0, 32, 32, ws_popup, false);
    dispatch_message(message_for(w, wm_close));
    const auto quits = pump();
    ASSERT_EQ(quits.size(), 1u);
    EXPECT_EQ(quits[0].wparam, 0u);
}

TEST_P(gl_window_test, a_window_destroyed_by_its_own_procedure_is_not_used_afterwards)
{
    std::unique_ptr<test_window> w;
    procedure proc = [&](gl_window&, const window_message& m) {
        if (m.message == wm_close)
            w.reset();
        return true;
    };
    w = std::make_unique<test_window>(&proc);
    const window_message close = message_for(*w, wm_close);
    EXPECT_EQ(dispatch_message(close), 0);
    EXPECT_EQ(w, nullptr);
    EXPECT_EQ(dispatch_message(close), 0); // the window is gone: nothing to route to
}

TEST_P(gl_window_test, a_window_destroyed_on_another_thread_waits_for_its_procedure)
{
    std::atomic<bool> entered{false};
    std::atomic<bool> release{false};
    std::atomic<bool> destroyed{false};
    procedure proc = [&](gl_window& self, const window_message&) {
        entered = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        self.set_position(1, 2, 3, 4, swp_nomove | swp_nosize); // the window is still whole
        return true;
    };
    auto w = std::make_unique<test_window>(&proc);
    const window_message key = message_for(*w, wm_keydown, 'K');
    std::thread dispatcher([&] { dispatch_message(key); });
    while (!entered)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::thread destroyer([&] {
        w.reset();
        destroyed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(destroyed); // held back while the procedure runs
    release = true;
    dispatcher.join();
    destroyer.join();
    EXPECT_TRUE(destroyed);
}

TEST_P(gl_window_test, exceptions_from_a_procedure_are_logged)
{
    procedure proc = [](gl_window&, const window_message& m) -> bool {
        if (m.message == wm_keydown)
            throw std::runtime_error("boom");
        throw 42;
    };
    test_window w(&proc);
    kesa::test::log_capture log;
    dispatch_message(message_for(w, wm_keydown, 'A'));
    dispatch_message(message_for(w, wm_keyup, 'A'));
    EXPECT_EQ(log.containing("Main Thread : exception during gl_window_manager::window_event_callback() - boom").size(),
              1u);
    EXPECT_EQ(log.containing("Main Thread : exception during gl_window_manager::window_event_callback()").size(), 2u);
}

TEST_P(gl_window_test, hidden_shared_window_draws_with_the_first_window_objects)
{
    EXPECT_EQ(gl_window::create_hidden_shared(rgba8, true), nullptr);
    gl_window main("dummy", 0, 0, 256, 256, ws_popup, false);
    main.init_gl(false, rgba8, true);
    const GLuint texture = kesa::test::make_texture({1, 2, 3, 4});
    glFinish();
    main.get_context().release_current();

    rgba seen{};
    rgba cleared{};
    std::thread device([&] {
        auto hidden = gl_window::create_hidden_shared(rgba8, true); // current here now
        ASSERT_NE(hidden, nullptr);
        EXPECT_EQ(gl_context::get_current_context(), &hidden->get_context());
        seen = kesa::test::read_texture(texture);
        glClearColor(0.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        cleared = kesa::test::read_pixel(1, 1);
        hidden->get_context().release_current();
    });
    device.join();
    EXPECT_EQ(seen, (rgba{1, 2, 3, 4}));
    EXPECT_EQ(cleared, (rgba{0, 0, 255, 255}));
    main.get_context().make_current();
    glDeleteTextures(1, &texture);
}

TEST_P(gl_window_test, position_is_stored_and_fit_to_the_first_display)
{
    gl_window w("output", 10, 20, 640, 360, ws_popup | ws_clipsiblings | ws_clipchildren, false);
    EXPECT_FALSE(w.is_visible());
    w.set_visible(true);
    EXPECT_TRUE(w.is_visible());
    EXPECT_FALSE(w.is_minimized());
    w.set_position(30, 40, 320, 200, 0);
    int x, y, width, height;
    w.get_position(x, y, width, height);
    EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{30, 40, 320, 200}));
    w.fit_to_display();
    w.get_position(x, y, width, height);
    if (GetParam() == window_system::headless) // no display: the stored values stay
        EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{30, 40, 320, 200}));
    else { // whatever screen the tests were given, as the window system reports it
        SDL_Rect bounds{};
        ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0) << SDL_GetError();
        EXPECT_EQ((std::vector<int>{x, y, width, height}), (std::vector<int>{0, 0, bounds.w, bounds.h}));
    }
    w.show(sw_hide);
    EXPECT_FALSE(w.is_visible());
}

TEST(gl_window_events, window_system_events_reach_the_toolkit)
{
    kesa::test::use_window_system(window_system::window_system);
    recording_sink sink;
    set_window_input_sink(&sink);
    gl_window w("input", 0, 0, 64, 64, ws_popup, false);
    w.init_gl(false, rgba8, true);
    const Uint32 id = SDL_GetWindowID(SDL_GL_GetCurrentWindow());

    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = id;
    e.key.keysym.sym = SDLK_k;
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = id;
    std::strcpy(e.text.text, "\xC3\xBC"); // u umlaut
    SDL_PushEvent(&e);
    e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = id;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&e);

    const auto quits = pump();
    std::vector<std::vector<int>> expected = {{0, 'K', 1}, {1, 0xFC}};
    // Real window-system events (focus and the like) may come in between.
    std::vector<std::vector<int>> input;
    for (const auto& ev : sink.events)
        if (ev[0] == 0 || ev[0] == 1)
            input.push_back(ev);
    EXPECT_EQ(input, expected);
    EXPECT_EQ(quits.size(), 1u);
    set_window_input_sink(nullptr);
}

} // namespace
