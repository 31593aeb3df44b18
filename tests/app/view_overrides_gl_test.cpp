// What replaces a view's usual content, read back from a real window: an
// output's identification picture in its projector slot, and the
// calibration engine's own drawing while it holds the main view.
#include <GL/glew.h>

#include <gtest/gtest.h>

#include "app/display_ident_manager.h"
#include "app/sivrel_controller.h"
#include "app/sivrel_dialog.h"
#include "app/sivrel_model.h"
#include "app/views.h"
#include "tests/app/window_readback.h"
#include "kesa/config_singleton.h"
#include "kesa/gl/gl_context.h"
#include "kesa/structured_light/auto_calibration.h"
#include "kesa/win32/display_layout.h"

namespace {

using kesa::test::rgb;

class view_overrides_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        controller_.set_model(&model_);
        data().set_local_sivrel_id("local");
        local().outputs.clear();
        local().sivrel_type = 2;
        local().auto_window_creation = false;
        local().options.controller_resolution_x = 320;
        local().options.controller_resolution_y = 180;
        local().options.projector_resolution_x = 320;
        local().options.projector_resolution_y = 180;
        data().alt_tab_fix = false;
        model_.set_fade_time_ms(0);
        model_.set_fade_target(1.0);
        saved_toggle_61_ = kesa::config_singleton::get_toggle(kesa::menu_cs_new_display_ident);
        views_ = std::make_unique<kesa::views>();
        views_->set_controller(&controller_);
        views_->set_model(&model_);
        ASSERT_NE(views_->get_shared_gl_context(), nullptr);
    }
    void TearDown() override
    {
        views_.reset();
        auto& engine = kesa::structured_light_auto_calibration::instance();
        engine.process_render_queue();
        engine.set_state(0);
        kesa::config_singleton::set_toggle(kesa::menu_cs_new_display_ident, saved_toggle_61_);
        kesa::display_layout::set_display_source(nullptr);
    }

    kesa::data& data() { return model_.get_data(); }
    kesa::sivrel_data& local() { return *data().find_sivrel_data("local"); }

    std::vector<std::uint8_t> draw_and_read(kesa::sivrel_dialog& d) { return kesa::test::draw_and_read_window(d, *views_); }
    static rgb at(const std::vector<std::uint8_t>& p, int width, int x, int y) { return kesa::test::pixel_at(p, width, x, y); }

    kesa::sivrel_model model_;
    kesa::sivrel_controller controller_;
    std::unique_ptr<kesa::views> views_;
    bool saved_toggle_61_ = false;
};

TEST_F(view_overrides_test, an_identified_output_shows_its_colour_at_its_intensity_in_its_slot_only)
{
    for (int i = 0; i < 3; ++i)
        local().add_output();
    local().options.draw_canvas_view = false;
    views_->create_windows(false);
    ASSERT_EQ(views_->dialog_count(), 1);
    kesa::sivrel_dialog& d = *views_->get_dialog(0);
    d.set_fade_level(1.0);
    const int w = d.client_width();
    ASSERT_EQ(w, 960);

    kesa::sivrel_output& second = local().outputs[1];
    second.dia = true;
    second.dic = 0.5;
    float colour[3];
    kesa::display_ident::display_ident_renderer::ident_color(second.id, colour);
    data().get_scene().display_ident_enabled = true;

    // Toggle 61 off: the slot keeps its usual content.
    kesa::config_singleton::set_toggle(kesa::menu_cs_new_display_ident, false);
    const auto before = draw_and_read(d);
    kesa::config_singleton::set_toggle(kesa::menu_cs_new_display_ident, true);
    const auto after = draw_and_read(d);
    const rgb c = at(after, w, 480, 90);
    EXPECT_NEAR(c.r, 255 * colour[0] * 0.5, 2);
    EXPECT_NEAR(c.g, 255 * colour[1] * 0.5, 2);
    EXPECT_NEAR(c.b, 255 * colour[2] * 0.5, 2);
    const rgb usual = at(before, w, 480, 90);
    EXPECT_FALSE(usual.r == c.r && usual.g == c.g && usual.b == c.b);
    // The neighbours draw as before.
    EXPECT_EQ(at(after, w, 160, 90).r, at(before, w, 160, 90).r);
    EXPECT_EQ(at(after, w, 800, 90).g, at(before, w, 800, 90).g);
}

TEST_F(view_overrides_test, the_calibration_engine_holding_the_frame_draws_alone_in_the_main_view)
{
    local().options.draw_canvas_view = true;
    views_->create_windows(false);
    kesa::sivrel_dialog& d = *views_->get_dialog(0);
    ASSERT_TRUE(d.draws_ui_);
    d.set_fade_level(1.0);
    const int w = d.client_width();
    auto& engine = kesa::structured_light_auto_calibration::instance();
    const auto green = [] {
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    };
    engine.post_render_request(green);
    const auto held = draw_and_read(d);
    EXPECT_EQ(at(held, w, w / 2, 90).g, 255);
    EXPECT_EQ(at(held, w, w / 2, 90).r, 0);
    // The next frame is the view's own again.
    const auto released = draw_and_read(d);
    EXPECT_NE(at(released, w, w / 2, 90).g, 255);
    // In states 2 and 3 a waiting request does not take the frame.
    engine.set_state(2);
    engine.post_render_request(green);
    EXPECT_NE(at(draw_and_read(d), w, w / 2, 90).g, 255);
}

} // namespace
