// A layer's clips composited into a target on the GL driver: the blend state
// of each blend mode against its formula, the clip's alpha, geometry, the
// region a decoder delivers, and the GL state left behind.
#include <GL/glew.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../gl/shader_test_support.h"
#include "../video/vci_fixtures.h"
#include "kesa/gl/texture.h"
#include "layer_blend_reference.h"
#include "kesa/media/player.h"
#include "kesa/show/layer.h"
#include "kesa/show/show_data.h"
#include "show_fixture.h"
#include "tests/support/test_support.h"

namespace ref = kesa::test::ref;
using kesa::test::clip_blend;
using kesa::test::expect_near;
using kesa::test::rgba;
using kesa::test::unit;

namespace kesa::show {
namespace {

constexpr int size = kesa::test::shader_test_size;

class layer_draw_test : public test::show_model_test {
protected:
    static void SetUpTestSuite() { window_ = kesa::test::make_shader_test_window().release(); }
    // The window stays to process exit: the shared effect's programs belong
    // to its context.

    void SetUp() override
    {
        glViewport(0, 0, size, size);
        glDisable(GL_BLEND);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }

    /// A 4 x 4 rectangle texture of one colour.
    std::unique_ptr<gl::texture_rectangle> solid(const rgba& c)
    {
        auto t = std::make_unique<gl::texture_rectangle>(false);
        std::vector<rgba> texels(16, c);
        t->put_data(4, 4, texels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
        return t;
    }

    std::shared_ptr<layer_container> clip(std::int32_t mode, double opacity)
    {
        auto c = std::make_shared<layer_container>();
        c->id = next_generate_container_id().take();
        c->set_media_mode(clip_kind::media);
        c->set_value(4, mode);
        c->set_value(5, opacity);
        return c;
    }

    /// Draws the clip full-size over the viewport with blending on.
    bool draw(layer& l, const std::shared_ptr<layer_container>& c, gl::texture* t, double brightness = 1.0,
              media::player* player = nullptr)
    {
        bool drawn = true;
        glEnable(GL_BLEND);
        l.draw_container(c, player, size, size, false, nullptr, nullptr, brightness, drawn, t, true);
        glDisable(GL_BLEND);
        return drawn;
    }

    static inline gl::gl_window* window_ = nullptr;
    show_data data_;
};

TEST_F(layer_draw_test, two_layers_blend_as_their_formulas)
{
    const rgba back{30, 90, 160, 255};
    const rgba first{200, 60, 120, 255};
    const rgba second{70, 180, 110, 200};
    auto t1 = solid(first);
    auto t2 = solid(second);
    struct row {
        int mode;
        double brightness;
    };
    // Every fixed-function mode, the two modes that blend in fixed function
    // with the custom formulas' neighbours, and custom formulas of each kind.
    const row rows[] = {{1, 1.0}, {2, 1.0}, {3, 1.0}, {4, 1.0}, {5, 0.8}, {6, 0.8}, {7, 0.9}, {8, 1.0},
                        {9, 0.9}, {10, 1.0}, {13, 1.0}, {14, 1.0}, {15, 1.0}, {20, 1.0}, {23, 1.0}};
    for (const row& r : rows) {
        glClearColor(back[0] / 255.0f, back[1] / 255.0f, back[2] / 255.0f, back[3] / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        layer a("A", &data_);
        layer b("B", &data_);
        b.alpha = 0.9;
        auto ca = clip(1, 0.7);
        auto cb = clip(r.mode, 0.8);
        cb->state_.fade_factor = 0.75;
        ASSERT_TRUE(draw(a, ca, t1.get()));
        ASSERT_TRUE(draw(b, cb, t2.get(), r.brightness));
        const ref::vec4 after_a = clip_blend(1, unit(first), unit(back), 1.0, 0.7);
        const ref::vec4 want = clip_blend(r.mode, unit(second), after_a, r.brightness, 0.8 * 0.75 * 0.9);
        expect_near(kesa::test::read_pixel(size / 2, size / 2), want, "mode " + std::to_string(r.mode));
    }
}

TEST_F(layer_draw_test, clip_alpha_is_opacity_times_fade_times_layer_alpha_and_state_is_restored)
{
    auto white = solid({255, 255, 255, 255});
    struct row {
        double opacity, fade, layer_alpha;
    } rows[] = {{0.5, 0.5, 1.0}, {1.0, 1.0, 0.5}, {0.5, 1.0, 0.5}};
    for (const auto& r : rows) {
        glClear(GL_COLOR_BUFFER_BIT);
        layer l("L", &data_);
        l.alpha = r.layer_alpha;
        auto c = clip(2, r.opacity); // add over black: the colour is the alpha
        c->state_.fade_factor = r.fade;
        glBlendFunc(GL_ONE, GL_ONE);
        ASSERT_TRUE(draw(l, c, white.get()));
        EXPECT_NEAR(kesa::test::read_pixel(1, 1)[0], 255.0 * r.opacity * r.fade * r.layer_alpha, 1.01);
        GLint eq_rgb = 0, eq_alpha = 0, src = 0, dst = 0;
        glGetIntegerv(GL_BLEND_EQUATION_RGB, &eq_rgb);
        glGetIntegerv(GL_BLEND_EQUATION_ALPHA, &eq_alpha);
        glGetIntegerv(GL_BLEND_SRC_RGB, &src);
        glGetIntegerv(GL_BLEND_DST_RGB, &dst);
        EXPECT_EQ(eq_rgb, GL_FUNC_ADD);
        EXPECT_EQ(eq_alpha, GL_FUNC_ADD);
        EXPECT_EQ(src, GL_SRC_ALPHA);
        EXPECT_EQ(dst, GL_ONE_MINUS_SRC_ALPHA);
        GLdouble m[16];
        glGetDoublev(GL_TEXTURE_MATRIX, m);
        EXPECT_EQ(m[0], 1.0);
        EXPECT_EQ(m[13], 0.0);
    }
}

TEST_F(layer_draw_test, master_and_cue_clips)
{
    layer l("L", &data_);
    auto texture = solid({255, 0, 0, 255});
    auto master = clip(1, 1.0);
    master->set_media_mode(clip_kind::master);
    glBlendFunc(GL_ONE, GL_ONE);
    bool drawn = true;
    l.draw_container(master, nullptr, size, size, false, nullptr, nullptr, 1.0, drawn, texture.get(), true);
    EXPECT_FALSE(drawn); // no input texture
    GLint src = 0;
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    EXPECT_EQ(src, GL_ONE); // untouched

    // The master clip shows the input texture, never its own.
    auto input = solid({0, 0, 255, 255});
    drawn = true;
    glEnable(GL_BLEND);
    l.draw_container(master, nullptr, size, size, false, input.get(), nullptr, 1.0, drawn, texture.get(), true);
    glDisable(GL_BLEND);
    EXPECT_TRUE(drawn);
    EXPECT_EQ(kesa::test::read_pixel(5, 5), (rgba{0, 0, 255, 255}));

    gl::texture_rectangle invalid(false);
    drawn = true;
    l.draw_container(master, nullptr, size, size, false, &invalid, nullptr, 1.0, drawn, texture.get(), true);
    EXPECT_FALSE(drawn);

    // A cue clip without a region draws nothing and restores the blend state.
    glClear(GL_COLOR_BUFFER_BIT);
    auto cue = clip(2, 1.0);
    cue->set_media_mode(clip_kind::cue);
    glBlendFunc(GL_ONE, GL_ONE);
    EXPECT_TRUE(draw(l, cue, texture.get()));
    EXPECT_EQ(kesa::test::read_pixel(5, 5), (rgba{0, 0, 0, 0}));
    glGetIntegerv(GL_BLEND_SRC_RGB, &src);
    EXPECT_EQ(src, GL_SRC_ALPHA);
}

TEST_F(layer_draw_test, position_size_and_angle_place_the_clip)
{
    layer l("L", &data_);
    auto texture = solid({0, 255, 0, 255});
    auto c = clip(1, 1.0);
    c->set_value(0, 0.25); // position x
    c->set_value(1, 0.75); // position y
    c->set_value(2, 0.5);  // size x
    c->set_value(3, 0.25); // size y
    ASSERT_TRUE(draw(l, c, texture.get()));
    // Quarter-width, eighth-height band around (16, 48).
    EXPECT_EQ(kesa::test::read_pixel(16, 48)[1], 255);
    EXPECT_EQ(kesa::test::read_pixel(2, 48)[1], 255);
    EXPECT_EQ(kesa::test::read_pixel(16, 56)[1], 0);
    EXPECT_EQ(kesa::test::read_pixel(40, 48)[1], 0);

    glClear(GL_COLOR_BUFFER_BIT);
    c->set_value(123, 90.0); // turned: now tall and narrow
    ASSERT_TRUE(draw(l, c, texture.get()));
    EXPECT_EQ(kesa::test::read_pixel(16, 48)[1], 255);
    EXPECT_EQ(kesa::test::read_pixel(16, 60)[1], 255);
    EXPECT_EQ(kesa::test::read_pixel(2, 48)[1], 0);
}

TEST_F(layer_draw_test, a_half_height_vci_band_is_drawn_with_a_vertical_scale_of_two)
{
    const std::filesystem::path dir = kesa::test::make_temp_subdir("layer_draw");
    const std::string path = (dir / "band.vci").string();
    kesa::test::record_vci(path, 8, 64, 32, 2, 25.0);
    media::player player(false);
    ASSERT_TRUE(player.open(path, false, false, false));
    player.set_region(0.0, 0.0, 1.0, 0.5);
    ASSERT_TRUE(player.has_region());
    const media::media_region r = player.get_region();
    ASSERT_EQ(r.source_height, 32);
    ASSERT_EQ(r.region_height, 16);

    // The delivered band: 16 rows, row k red = 16 k.
    gl::texture_rectangle band(false);
    std::vector<rgba> texels;
    for (int row = 0; row < 16; ++row)
        for (int x = 0; x < 4; ++x)
            texels.push_back({static_cast<std::uint8_t>(16 * row), 0, 0, 255});
    band.put_data(4, 16, texels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    band.bind();
    band.set_parameter(GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    band.set_parameter(GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    band.unbind();

    layer l("L", &data_);
    auto c = clip(1, 1.0);
    ASSERT_TRUE(draw(l, c, &band, 1.0, &player));
    // Pixel row y samples band row floor(2 (y + 0.5) / 64 * 16); past the
    // band's last row the transform program's crop leaves the pixel empty.
    for (int y : {0, 10, 20, 31, 40, 63}) {
        const int row = static_cast<int>(2.0 * (y + 0.5) / size * 16);
        EXPECT_EQ(kesa::test::read_pixel(20, y)[0], row < 16 ? 16 * row : 0) << "pixel row " << y;
    }
    // Without a region the band fills the clip once.
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(draw(l, c, &band));
    EXPECT_EQ(kesa::test::read_pixel(20, 40)[0], 16 * 10);
}

} // namespace
} // namespace kesa::show
