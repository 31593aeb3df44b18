// The scene pass of the wireframe and texture modes on llvmpipe: textured
// surfaces, lines with hidden ones removed unless x-ray, an output showing
// its surfaces only, the GL state left as found, and the calibration overlay
// of the view's projector in its colour and alpha.
#include <GL/glew.h>

#include <memory>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/sg/object.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/render/grid_texture_cache.h"
#include "kesa/sg/render/measure_mode_pass.h"
#include "kesa/sg/render/wireframe_texture_pass.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_renderer.h"
#include "scene_render_support.h"
#include "tests/gl/gl_test_support.h"

namespace sg = kesa::sg;
using kesa::test::scene_surface;

namespace {

using scene_pass = kesa::test::texture_fixture;

constexpr int side = 128;

/// A unit plane at depth `z` scaled by `scale`, showing a flat colour.
std::shared_ptr<sg::primitive> plane_at(double z, double scale, std::int32_t id)
{
    auto plane = sg::scene_graph::create_primitive(sg::object_type, "Plane");
    plane->set_id(id);
    plane->set_translation_abs(sg::vec3{0, 0, z}, false);
    plane->set_scale_abs(sg::vec3{scale, scale, 1}, false);
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 16; ++i)
        texels.insert(texels.end(), {200, 120, 40});
    plane->get_texture()->put_data(4, 4, texels.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, false);
    return plane;
}

/// A projector 2 units in front of the origin, looking at it.
std::unique_ptr<sg::projector> projector_at_two(std::int32_t id)
{
    auto p = std::make_unique<sg::projector>("Projector");
    p->set_id(id);
    p->get_current_view_control()->frame_(2, 3) = 2.0;
    return p;
}

int count_near(const std::vector<kesa::test::rgba>& image, int r, int g, int b, int tolerance)
{
    int n = 0;
    for (const auto& p : image)
        if (std::abs(p[0] - r) <= tolerance && std::abs(p[1] - g) <= tolerance && std::abs(p[2] - b) <= tolerance)
            ++n;
    return n;
}

std::array<int, 2> pixel_of(sg::view_control& view, const sg::vec3& point)
{
    return kesa::test::pixel_of(view, point, side);
}

/// The view of a projector 2 units in front of the origin, a renderer and
/// the surface they draw on.
struct rig {
    std::unique_ptr<sg::projector> viewer_of = projector_at_two(1);
    sg::view_control viewer = *viewer_of->get_current_view_control();
    sg::sg_renderer renderer;
    scene_surface surface{side, side};
};

} // namespace

TEST_F(scene_pass, surfaces_lines_hidden_lines_and_outputs)
{
    // A unit plane at the origin and a half-size one a unit behind it,
    // both seen straight on by a projector 2 units away; a camera beside
    // the view draws its frustum lines where no plane is.
    auto front = plane_at(0.0, 1.0, 10);
    auto back = plane_at(-1.0, 0.5, 11);
    auto camera = sg::scene_graph::create_primitive(sg::camera_type, "Camera");
    ASSERT_TRUE(camera);
    camera->set_id(12);
    auto* camera_view = dynamic_cast<sg::virtual_camera&>(*camera).get_current_view_control();
    camera_view->frame_(0, 3) = -0.6;
    camera_view->frame_(1, 3) = 0.6;
    std::vector<sg::primitive*> list{front.get(), back.get(), camera.get()};
    rig r0;
    ASSERT_TRUE(r0.surface.complete());
    auto& [viewer_of, viewer, renderer, surface] = r0;

    struct row {
        const char* what;
        int mode;
        bool xray, output;
        double intensity;
    };
    const row rows[] = {
        {"texture", 3, false, false, 1.0},
        {"texture output at half intensity", 3, false, true, 0.5},
        {"wireframe", 0, false, false, 1.0},
        {"wireframe x-ray", 0, true, false, 1.0},
    };
    const int centre = (side / 2) * side + side / 2;
    int hidden_lines = -1;
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sg::render_settings settings;
        settings.aspect = 1.0;
        settings.render_mode = r.mode;
        settings.xray = r.xray;
        settings.output_pass = r.output;
        settings.overlay_alpha = r.intensity;
        surface.clear(0, 0, 0, 1);
        glEnable(GL_DEPTH_TEST);
        glLineWidth(1.0f);
        renderer.render_primitives(list, sg::affine3x4{}, viewer, settings, nullptr, nullptr);
        // The GL state is left as it was found.
        GLint polygon_mode[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, polygon_mode);
        EXPECT_EQ(polygon_mode[0], GL_FILL);
        EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        GLfloat width = 0.0f;
        glGetFloatv(GL_LINE_WIDTH, &width);
        EXPECT_EQ(width, 1.0f);

        const auto image = surface.pixels();
        // The camera's frustum lines reach outside the middle half, where
        // the planes are.
        int lines_outside = 0;
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const auto& p = image[static_cast<std::size_t>(y * side + x)];
                const bool middle = x >= side / 4 - 2 && x < side * 3 / 4 + 2 && y >= side / 4 - 2 && y < side * 3 / 4 + 2;
                lines_outside += !middle && p[0] + p[1] + p[2] > 0 ? 1 : 0;
            }
        if (r.mode == 3) {
            const int level = static_cast<int>(r.intensity * 255.0 + 0.5);
            EXPECT_NEAR(image[centre][0], 200 * level / 255, 3);
            EXPECT_NEAR(image[centre][1], 120 * level / 255, 3);
            EXPECT_NEAR(image[centre][2], 40 * level / 255, 3);
            if (r.output)
                EXPECT_EQ(lines_outside, 0) << "an output shows its surfaces only";
            else
                EXPECT_GT(lines_outside, 0) << "the editor's view shows the camera";
            continue;
        }
        // Lines only: the cells of the front plane show the background
        // between its lines.
        int background_inside = 0;
        for (int y = side / 4 + 2; y < side * 3 / 4 - 2; ++y)
            for (int x = side / 4 + 2; x < side * 3 / 4 - 2; ++x)
                background_inside += image[static_cast<std::size_t>(y * side + x)][0] == 0 ? 1 : 0;
        EXPECT_GT(background_inside, 100);
        const int line_pixels = count_near(image, 89, 89, 89, 30);
        EXPECT_GT(line_pixels, 0);
        if (!r.xray) {
            hidden_lines = line_pixels;
        } else {
            // X-ray adds the lines of the plane behind.
            EXPECT_GT(line_pixels, hidden_lines + 10);
        }
    }
}

TEST_F(scene_pass, the_calibration_overlay_shows_the_view_projectors_points_in_its_colour)
{
    auto projector = projector_at_two(1);
    projector->projection_color_ = {1.0, 0.0, 0.0, 1.0};
    projector->set_silhouette_opacity(0.5);
    sg::view_control& own = *projector->get_current_view_control();
    const sg::vec3 active{0.0, 0.0, 0.0};
    const sg::vec3 inactive{0.3, 0.2, 0.0};
    own.calib_interface_.set_points({active, inactive}, {sg::vec2{0, 0}, sg::vec2{0, 0}}, {true, false}, false, false);
    sg::view_control viewer = own;
    sg::sg_renderer renderer;
    scene_surface surface(side, side);
    ASSERT_TRUE(surface.complete());
    const auto a = pixel_of(viewer, active);
    const auto b = pixel_of(viewer, inactive);
    ASSERT_NE(a, b);

    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "not shown");
        sg::render_settings settings;
        settings.aspect = 1.0;
        settings.render_mode = 3;
        settings.output_pass = true;
        settings.view_primitive = projector.get();
        settings.show_calibration_overlay = shown;
        surface.clear(0, 0, 0, 1);
        // Nothing to draw but the overlay.
        renderer.render_primitives({}, sg::affine3x4{}, viewer, settings, nullptr, nullptr);
        const auto image = surface.pixels();
        const auto& pa = image[static_cast<std::size_t>(a[1] * side + a[0])];
        const auto& pb = image[static_cast<std::size_t>(b[1] * side + b[0])];
        // Active: alpha opacity x silhouette opacity; the others 0.4.
        EXPECT_NEAR(pa[0], shown ? 128 : 0, 3);
        EXPECT_NEAR(pb[0], shown ? 102 : 0, 3);
        EXPECT_EQ(pa[1] + pb[1], 0);
    }

    // Only projector-class primitives have an overlay; the silhouette
    // opacity is clamped.
    sg::render::calibration_overlay_colours colours;
    auto plane = plane_at(0.0, 1.0, 2);
    EXPECT_FALSE(sg::render::calibration_overlay_colours_of(*plane, colours));
    projector->set_opacity(0.5, false);
    projector->set_silhouette_opacity(3.0);
    ASSERT_TRUE(sg::render::calibration_overlay_colours_of(*projector, colours));
    EXPECT_DOUBLE_EQ(colours.active[3], 0.5);
    EXPECT_DOUBLE_EQ(colours.inactive[3], 0.4);
    EXPECT_EQ(colours.active[0], 1.0);
}

TEST_F(scene_pass, blockers_selected_outlines_and_projector_silhouettes)
{
    // The unit plane in front and the half-size one a unit behind it, seen
    // straight on; the selection colour is pure green, the background blue.
    rig r0;
    ASSERT_TRUE(r0.surface.complete());
    auto& [viewer_of, viewer, renderer, surface] = r0;

    struct row {
        const char* what;
        int mode;
        bool output;
        int view_kind;
        int front_blend_mode;
        bool select_back;
        double front_silhouette;
        // Expected: red lines, green pixels, the middle all black (else
        // lines over the background, or the front plane's content).
        bool red, green, black_centre;
    };
    const row rows[] = {
        {"a blocker is red lines in the wireframe view", 0, false, 0, 3, false, 0.0, true, false, false},
        {"a shadow blocker too", 0, false, 0, 5, false, 0.0, true, false, false},
        {"a blocker is black lines in the calibration view", 0, false, 1, 3, false, 0.0, false, false, false},
        {"a blocker is filled black in the texture view", 3, false, 0, 3, false, 0.0, false, false, true},
        {"a blocker is filled black in an output", 3, true, 0, 3, false, 0.0, false, false, true},
        {"the selected outline shows through the plane in front", 0, false, 0, 0, true, 0.0, false, true, false},
        {"no outline in the texture view", 3, false, 0, 0, true, 0.0, false, false, false},
        {"the projector silhouette in the texture view", 3, false, 0, 0, false, 3.0, false, true, false},
        {"no projector silhouette in an output", 3, true, 0, 0, false, 3.0, false, false, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        auto front = plane_at(0.0, 1.0, 10);
        auto back = plane_at(-1.0, 0.5, 11);
        auto& front_object = dynamic_cast<sg::object&>(*front);
        front_object.blend_mode_ = r.front_blend_mode;
        front->set_silhouette_pj_size(r.front_silhouette);
        front->set_silhouette_opacity(r.front_silhouette > 0.0 ? 1.0 : 0.0);
        back->set_selected(r.select_back);
        std::vector<sg::primitive*> list{front.get(), back.get()};

        sg::render_settings settings;
        settings.aspect = 1.0;
        settings.render_mode = r.mode;
        settings.output_pass = r.output;
        settings.view_kind = r.view_kind;
        settings.selected = r.select_back ? back.get() : nullptr;
        settings.selected_color = {0.0, 1.0, 0.0, 1.0};
        surface.clear(0.0f, 0.0f, 1.0f, 1.0f);
        renderer.render_primitives(list, sg::affine3x4{}, viewer, settings, nullptr, nullptr);
        GLint polygon_mode[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, polygon_mode);
        EXPECT_EQ(polygon_mode[0], GL_FILL);
        EXPECT_FALSE(glIsEnabled(GL_POLYGON_OFFSET_LINE));

        const auto image = surface.pixels();
        const int red = count_near(image, 255, 0, 0, 40);
        const int green = count_near(image, 0, 255, 0, 60);
        EXPECT_EQ(red > 0, r.red) << red << " red pixels";
        EXPECT_EQ(green > 0, r.green) << green << " green pixels";
        int black = 0, middle = 0;
        for (int y = side * 3 / 8; y < side * 5 / 8; ++y)
            for (int x = side * 3 / 8; x < side * 5 / 8; ++x, ++middle) {
                const auto& p = image[static_cast<std::size_t>(y * side + x)];
                black += p[0] + p[1] + p[2] == 0 ? 1 : 0;
            }
        if (r.black_centre)
            EXPECT_EQ(black, middle) << "the blocker is filled";
        else
            EXPECT_LT(black, middle) << "lines or content, not a filled blocker";
        if (r.select_back && r.green) {
            // The outline is the back plane's: inside the front plane's
            // middle half, where the front plane alone draws no line.
            const auto at = pixel_of(viewer, sg::vec3{0.25, 0.0, -1.0});
            int near_edge = 0;
            for (int dx = -2; dx <= 2; ++dx)
                for (int dy = -2; dy <= 2; ++dy) {
                    const auto& p = image[static_cast<std::size_t>((at[1] + dy) * side + at[0] + dx)];
                    near_edge += p[1] > 150 && p[0] < 100 ? 1 : 0;
                }
            EXPECT_GT(near_edge, 0);
        }
    }
}

TEST_F(scene_pass, the_calibration_texture_view_shows_each_objects_uv_grid)
{
    // A 400 x 400 texture of one colour: its grid has cells of 200 pixels,
    // the outer column's rows blue (0, 0, 1) and cyan (0, 1, 1).
    auto plane = sg::scene_graph::create_primitive(sg::object_type, "Plane");
    plane->set_id(10);
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 400 * 400; ++i)
        texels.insert(texels.end(), {200, 120, 40});
    plane->get_texture()->put_data(400, 400, texels.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, false);
    std::vector<sg::primitive*> list{plane.get()};
    rig r0;
    ASSERT_TRUE(r0.surface.complete());
    auto& [viewer_of, viewer, renderer, surface] = r0;

    struct row {
        const char* what;
        int view_kind, shared;
        bool grid;
    };
    const row rows[] = {
        {"calibration view", 1, 0, true},
        {"shared grid", 1, 1, false},
        {"other view", 0, 0, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sg::render_settings settings;
        settings.aspect = 1.0;
        settings.render_mode = 3;
        settings.view_kind = r.view_kind;
        settings.shared_grid_texture = r.shared;
        surface.clear(0, 0, 0, 1);
        renderer.render_primitives(list, sg::affine3x4{}, viewer, settings, nullptr, nullptr);
        const auto image = surface.pixels();
        const int blue = count_near(image, 0, 0, 255, 3), cyan = count_near(image, 0, 255, 255, 3);
        const int content = count_near(image, 200, 120, 40, 3);
        EXPECT_EQ(blue > 20 && cyan > 20, r.grid) << blue << " blue, " << cyan << " cyan";
        EXPECT_EQ(content == 0, r.grid) << content << " content pixels";
        // Grids are kept only while shown.
        EXPECT_EQ(renderer.get_grid_textures().grid_count(), r.grid ? 1u : 0u);
    }
}

TEST_F(scene_pass, soft_silhouettes_darken_the_rim_only_while_their_toggle_is_on)
{
    // A sphere (no content: drawn black) on white; its band fades out
    // beyond the rim.
    auto sphere = sg::scene_graph::create_primitive(sg::object_type, "Sphere");
    sphere->set_id(10);
    sphere->set_scale_abs(sg::vec3{0.3, 0.3, 0.3}, false);
    sphere->set_soft_silhouette_enable(true);
    sphere->set_soft_silhouette_interior_width(0.05f);
    sphere->set_soft_silhouette_exterior_width(0.2f);
    std::vector<sg::primitive*> list{sphere.get()};
    rig r0;
    ASSERT_TRUE(r0.surface.complete());
    auto& [viewer_of, viewer, renderer, surface] = r0;
    int white_before = -1;
    for (bool toggle : {false, true}) {
        SCOPED_TRACE(toggle);
        kesa::config_singleton::set_toggle(kesa::menu_cs_soft_silhouettes, toggle);
        sg::render_settings settings;
        settings.aspect = 1.0;
        settings.render_mode = 3;
        surface.clear(1, 1, 1, 1);
        renderer.render_primitives(list, sg::affine3x4{}, viewer, settings, nullptr, nullptr);
        const auto image = surface.pixels();
        const int white = count_near(image, 255, 255, 255, 2);
        EXPECT_GT(white, side * side / 4) << "the sphere leaves most of the view white";
        if (!toggle)
            white_before = white;
        else
            EXPECT_LT(white, white_before - 20) << "the band greys pixels beyond the rim";
    }
    kesa::config_singleton::set_toggle(kesa::menu_cs_soft_silhouettes, false);
}
