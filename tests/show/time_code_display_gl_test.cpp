// The time code module's 330 x 64 display: the current source's time code
// drawn centred into the module's texture in the colour of its state, the
// caller's viewport, depth test and blending left as they were.
#include <GL/glew.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "../gl/gl_test_support.h"
#include "kesa/font/font_manager.h"
#include "kesa/gl/font_renderer.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/texture.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/time_follow.h"
#include "show_fixture.h"

namespace kesa::show {
namespace {

class time_code_display_test : public test::show_model_test {
protected:
    time_code_display_test()
    {
        kesa::test::use_window_system(kesa::test::window_system::headless);
        window = std::make_unique<gl::gl_window>("dummy", 0, 0, 400, 100, gl::ws_popup, false);
        window->init_gl(false, gl::rgba8, true);
        gl::install_font_renderer();
        font_manager::instance().set_sdf(false);
        show = std::make_unique<show_interface>();
    }
    ~time_code_display_test() override
    {
        show.reset();
        font_manager::destroy_instance();
        window.reset();
    }

    /// The display texture's RGB bytes, rows from the bottom.
    std::vector<std::uint8_t> display()
    {
        auto& tex = *show->get_show_controller().time_code_interface_.texture_;
        std::vector<std::uint8_t> p(330 * 64 * 3);
        glBindTexture(tex.get_target(), tex.gl_id());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(tex.get_target(), 0, GL_RGB, GL_UNSIGNED_BYTE, p.data());
        glBindTexture(tex.get_target(), 0);
        return p;
    }

    std::unique_ptr<gl::gl_window> window;
    std::unique_ptr<show_interface> show;
};

TEST_F(time_code_display_test, draws_the_time_code_centred_in_its_state_colour)
{
    auto& module = show->get_show_controller().time_code_interface_;
    auto source = module.add_time_code_parameters();
    source->value = 10203; // 00:01:02:03
    source->shown = true;
    source->chase_stamp_ms = 5000;

    glViewport(3, 4, 200, 50);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    struct state_case {
        std::int64_t now_ms;
        bool enabled;
        std::array<int, 3> lit; // which channels the text lights
    };
    for (const auto& c : {state_case{5100, true, {1, 0, 0}}, state_case{6000, true, {1, 1, 1}},
                          state_case{6000, false, {1, 1, 1}}}) {
        source->enable = c.enabled;
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        draw_time_code_display(*show, c.now_ms);
        const auto p = display();
        int min_x = 330, max_x = -1, brightest = 0;
        for (int row = 0; row < 64; ++row)
            for (int x = 0; x < 330; ++x) {
                const auto* px = &p[static_cast<std::size_t>((row * 330 + x) * 3)];
                const int sum = px[0] + px[1] + px[2];
                if (sum < 150)
                    continue;
                min_x = std::min(min_x, x);
                max_x = std::max(max_x, x);
                brightest = std::max(brightest, static_cast<int>(px[0]));
                EXPECT_EQ(px[1] > 20, c.lit[1] == 1) << x << "," << row;
            }
        ASSERT_GE(max_x, min_x) << "no text drawn";
        // Centred: the margins left and right differ by a few pixels at most.
        EXPECT_NEAR(min_x, 329 - max_x, 6);
        // Grey at half alpha over black is far darker than the full colours.
        if (c.enabled)
            EXPECT_GT(brightest, 200);
        else
            EXPECT_LT(brightest, 100);
    }

    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    EXPECT_EQ((std::array<GLint, 4>{vp[0], vp[1], vp[2], vp[3]}), (std::array<GLint, 4>{3, 4, 200, 50}));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));

    // Without a current source: "00:00:00:00" in white, also without a panel (never drawn by render_ltc).
    module.current_id_ = -1;
    EXPECT_EQ(time_code_display_state(*show, 0).text, "00:00:00:00");
}

} // namespace
} // namespace kesa::show
