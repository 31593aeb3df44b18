// The curve's two drawers read back on llvmpipe: the drawn line lies on the
// cubic Bézier evaluated here in double precision and nowhere else, an
// inactive segment in its own colour, the points in theirs; and the editor's
// drawer maps the unit square into its rectangle with the current point red.
#include <GL/glew.h>

#include <cmath>
#include <limits>

#include "../kglui/kglui_test_support.h"
#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/splines/curve_interface.h"
#include "tests/gl/gl_test_support.h"

namespace kesa::test {

using gl::splines::control_point;
using gl::splines::curve_interface;
using gl::splines::vec2;

namespace {

constexpr int size = 128;

struct point2 {
    double x, y;
};

// The cubic Bézier through p0 with control points c0, c1 and end p1.
point2 cubic(point2 p0, point2 c0, point2 c1, point2 p1, double t)
{
    const double u = 1 - t;
    const auto mix = [&](double a, double b, double c, double d) {
        return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
    };
    return {mix(p0.x, c0.x, c1.x, p1.x), mix(p0.y, c0.y, c1.y, p1.y)};
}

bool reddish(const rgba& p) { return p[0] > 100 && p[1] < 60 && p[2] < 60; }
bool black(const rgba& p) { return p[0] < 8 && p[1] < 8 && p[2] < 8; }

class curve_draw_gl : public kglui_fixture {
protected:
    void SetUp() override
    {
        use_window_system(window_system::headless);
        window_ = std::make_unique<gl::gl_window>("curve", 0, 0, size, size, gl::ws_popup, false);
        window_->init_gl(false, gl::rgba8, true);
        kglui_fixture::SetUp();
        glViewport(0, 0, size, size);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void TearDown() override
    {
        kglui_fixture::TearDown();
        window_.reset();
    }
    static control_point at(point2 p, point2 in, point2 out)
    {
        control_point c = control_point::blank({p.x, p.y});
        c.ease_in = {in.x, in.y};
        c.ease_out = {out.x, out.y};
        return c;
    }

    std::unique_ptr<gl::gl_window> window_;
};

} // namespace

TEST_F(curve_draw_gl, the_drawn_line_follows_the_bezier)
{
    // An S in window pixels (y up), drawn with a pixel-for-pixel projection.
    const point2 p0{10, 10}, c0{10, 118}, c1{118, 10}, p1{118, 118};
    curve_interface curve;
    curve.control_points_ = {at(p0, p0, c0), at(p1, c1, p1)};
    gl::GFX::instance().push_ortho(0, size, 0, size, -1, 1);
    curve.draw({1, 0, 0}, 3, false, false, 1, 1);
    gl::pop_matrices();
    glFinish();

    std::vector<point2> reference;
    for (int i = 0; i <= 4000; ++i)
        reference.push_back(cubic(p0, c0, c1, p1, i / 4000.0));
    const auto distance = [&](double x, double y) {
        double best = std::numeric_limits<double>::infinity();
        for (const point2& r : reference)
            best = std::min(best, std::hypot(r.x - x, r.y - y));
        return best;
    };
    // On the curve: red at every tenth of the parameter.
    for (int i = 1; i < 10; ++i) {
        const point2 r = cubic(p0, c0, c1, p1, i / 10.0);
        EXPECT_TRUE(reddish(read_pixel(static_cast<int>(r.x), static_cast<int>(r.y)))) << "t = " << i / 10.0;
    }
    // Off the curve: nothing drawn further than a few pixels from it.
    int stray = 0;
    int drawn = 0;
    for (int y = 0; y < size; y += 2)
        for (int x = 0; x < size; x += 2) {
            const rgba p = read_pixel(x, y);
            if (black(p))
                continue;
            ++drawn;
            stray += distance(x + 0.5, y + 0.5) > 4;
        }
    EXPECT_GT(drawn, 40);
    EXPECT_EQ(stray, 0);
}

TEST_F(curve_draw_gl, an_inactive_segment_and_the_points_in_their_colours)
{
    const point2 a{10, 64}, b{64, 64}, c{118, 64};
    curve_interface curve;
    curve.control_points_ = {at(a, a, {28, 64}), at(b, {46, 64}, {82, 64}), at(c, {100, 64}, c)};
    curve.control_points_[2].active = false;
    curve.control_points_[1].selected = true;
    gl::GFX::instance().push_ortho(0, size, 0, size, -1, 1);
    curve.draw({1, 0, 0}, 3, true, false, 1, 1);
    gl::pop_matrices();
    glFinish();
    EXPECT_TRUE(reddish(read_pixel(37, 64))) << "the active segment";
    const rgba inactive = read_pixel(91, 64);
    EXPECT_TRUE(inactive[0] < 60 && inactive[1] > 150 && inactive[2] > 150) << "cyan";
    const rgba plain = read_pixel(10, 64);
    EXPECT_TRUE(plain[2] > 150 && plain[0] < 60) << "an unselected point in blue";
    EXPECT_TRUE(reddish(read_pixel(64, 64))) << "the selected point in red";
    EXPECT_TRUE(black(read_pixel(37, 74)));
}

TEST_F(curve_draw_gl, the_editor_drawer_maps_the_unit_square_into_its_rectangle)
{
    // The diagonal of the unit square, its handles on the line.
    curve_interface curve;
    curve.control_points_ = {at({0, 0}, {0, 0}, {1.0 / 3, 1.0 / 3}), at({1, 1}, {2.0 / 3, 2.0 / 3}, {1, 1})};
    curve.current_point_ = 1;
    // The UI's projection: y grows downwards from the top of the window.
    gl::GFX::instance().push_ortho(0, size, size, 0, -1, 1);
    curve.draw_in_rect(14, 14, 100, 100, {0, 1, 0, 1}, {0, 0, 1, 1}, false, {1, 1, 1, 1});
    gl::pop_matrices();
    glFinish();
    // The rectangle's bottom left (14, 114) to its top right (114, 14), in
    // window rows counted from the bottom.
    const auto ui = [](int x, int y) { return read_pixel(x, size - 1 - y); };
    const rgba middle = ui(64, 64);
    EXPECT_TRUE(middle[1] > 150 && middle[0] < 60) << "the curve in green";
    const rgba first = ui(14, 113);
    EXPECT_TRUE(first[2] > 150 && first[0] < 60) << "the first point in the point colour";
    EXPECT_TRUE(reddish(ui(113, 15))) << "the current point in red";
    EXPECT_TRUE(black(ui(30, 30))) << "the other diagonal stays empty";
    EXPECT_TRUE(black(ui(98, 98)));
}

} // namespace kesa::test
