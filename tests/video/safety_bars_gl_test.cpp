// The safety-bar overlay: its program's pixels read back from GL at the
// lines' edges, and the panel handler's table of item offsets.
#include "kesa/video/safety_bars.h"

#include <GL/glew.h>

#include <array>
#include <string>
#include <vector>

#include "kesa/gl/cg/fragment_program.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/event.h"
#include "tests/gl/gl_test_support.h"

using kesa::video::safety_bars;

namespace {

constexpr int W = 1920;
constexpr int H = 1080;
using colour = std::array<float, 4>;

class safety_bars_gl : public kesa::test::texture_fixture {
protected:
    /// Draws the program over a picture of one colour; `on` gives each
    /// element's colour with alpha as its switch (index order of the program).
    std::vector<std::uint8_t> draw(const std::array<colour, 7>& on, float thickness)
    {
        kesa::gl::texture_rectangle source(true);
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(W) * H * 4);
        for (std::size_t i = 0; i < picture.size(); i += 4) {
            picture[i] = 10, picture[i + 1] = 20, picture[i + 2] = 30, picture[i + 3] = 40;
        }
        source.put_data(W, H, picture.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
        kesa::gl::texture_rectangle target(true);
        target.ensure_size(W, H, GL_RGBA8);
        kesa::gl::fragment_program program;
        program.load_program(kesa::video::safety_bars_program_source, "main");
        EXPECT_TRUE(program.is_valid());
        kesa::gl::framebuffer fb;
        fb.bind();
        fb.attach(target);
        fb.push_viewport(0, 0, W, H);
        glDisable(GL_BLEND);
        program.enable();
        for (int i = 0; i < 7; ++i)
            program.set_parameter4(i, on[i][0], on[i][1], on[i][2], on[i][3]);
        program.set_parameter2(7, W, H);
        program.set_parameter(8, thickness);
        program.set_texture(9, source.gl_id());
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glBegin(GL_QUADS);
        glTexCoord2f(0.f, 0.f), glVertex2f(-1.f, -1.f);
        glTexCoord2f(W, 0.f), glVertex2f(1.f, -1.f);
        glTexCoord2f(W, H), glVertex2f(1.f, 1.f);
        glTexCoord2f(0.f, H), glVertex2f(-1.f, 1.f);
        glEnd();
        program.disable();
        std::vector<std::uint8_t> out(picture.size());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        fb.pop_viewport();
        fb.unbind();
        return out;
    }

    static std::array<int, 4> at(const std::vector<std::uint8_t>& p, int x, int y)
    {
        const std::uint8_t* q = p.data() + (static_cast<std::size_t>(y) * W + x) * 4;
        return {q[0], q[1], q[2], q[3]};
    }
};

const colour off{0.f, 0.f, 0.f, 0.f};

} // namespace

TEST_F(safety_bars_gl, program_pixels_at_the_lines_edges)
{
    // Everything off: the picture passes unchanged, alpha included.
    const auto plain = draw({off, off, off, off, off, off, off}, 2.f);
    EXPECT_EQ(at(plain, 700, 300), (std::array<int, 4>{10, 20, 30, 40}));

    const colour red{1, 0, 0, 1}, green{0, 1, 0, 1}, blue{0, 0, 1, 1}, white{1, 1, 1, 1}, cyan{0, 1, 1, 1},
        yellow{1, 1, 0, 1};
    const auto all = draw({cyan, yellow, red, blue, green, white, off}, 2.f);
    const struct {
        int x, y;
        std::array<int, 4> rgba;
        const char* what;
    } rows[] = {
        {96, 500, {255, 0, 0, 255}, "5 % title-safe line"},
        {98, 500, {10, 20, 30, 40}, "outside the strict bound"},
        {3, 500, {0, 255, 0, 255}, "border"},
        {1, 108, {0, 255, 0, 255}, "border over a title-safe line"},
        {960, 300, {0, 0, 255, 255}, "middle cross"},
        {640, 300, {255, 255, 255, 255}, "first third"},
        {960 + 538, 540, {0, 255, 255, 255}, "circle ring"},
        {1900, 640, {255, 255, 0, 255}, "ellipse band"},
        {1890, 640, {10, 20, 30, 40}, "inside the ellipse band"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(at(all, r.x, r.y), r.rgba) << r.what;

    // A background replaces the picture.
    const auto filled = draw({off, off, off, off, off, off, colour{0.5f, 0.25f, 1.f, 1.f}}, 2.f);
    EXPECT_EQ(at(filled, 700, 300), (std::array<int, 4>{128, 64, 255, 255}));
}

TEST_F(safety_bars_gl, panel_events_edit_the_overlay)
{
    safety_bars bars;
    bars.set_base_id(500);
    struct opened {
        std::string title;
        std::array<double, 4> color;
        int target;
        std::string index;
        int second;
        std::string text;
    };
    std::vector<opened> picker;
    bars.set_picker_opener([&](const std::string& title, const std::array<double, 4>& c, int target,
                               const std::string& index, int second, const std::string& text) {
        picker.push_back({title, c, target, index, second, text});
    });
    auto event = [](int id) {
        kesa::kglui::event e;
        e.id = id;
        return e;
    };

    kesa::kglui::event e = event(501);
    e.b_value = true;
    bars.on_event(e);
    EXPECT_TRUE(bars.enabled);

    e = event(505);
    e.network_event = true;
    bars.on_event(e);
    EXPECT_TRUE(picker.empty()) << "a network event opens no picker";
    e.network_event = false;
    e.s_value = "Middle Cross Color";
    bars.on_event(e);
    ASSERT_EQ(picker.size(), 1u);
    EXPECT_EQ(picker[0].title, "Middle Cross");
    EXPECT_EQ(picker[0].target, 517);
    EXPECT_EQ(picker[0].index, "3");
    EXPECT_EQ(picker[0].second, 505);
    EXPECT_EQ(picker[0].text, "Middle Cross Color");

    e = event(517);
    e.string_id = "6";
    e.a_data = 0.2, e.b_data = 0.4, e.c_data = 0.6;
    bars.on_event(e);
    EXPECT_EQ(bars.elements[safety_bars::background].color, (std::array<double, 4>{0.2, 0.4, 0.6, 1.0}));
    EXPECT_EQ(bars.elements[safety_bars::background].name, "Background");

    e = event(511);
    e.b_value = true;
    bars.on_event(e);
    EXPECT_EQ(bars.elements[safety_bars::title_safe].enabled, 1);

    e = event(516);
    e.d_value = 2.5;
    bars.on_event(e);
    EXPECT_EQ(bars.line_thickness, 2.5f);

    e = event(518);
    e.b_value = true;
    bars.on_event(e);
    EXPECT_TRUE(bars.display_ident);

    const auto before = bars.elements;
    for (const int id : {500, 519, 400})
        bars.on_event(event(id));
    EXPECT_EQ(bars.elements.size(), before.size());
}
