// Read back from the GL: the grid pattern at two output sizes (lines, cells
// and logos), outputs of one size sharing a texture, and the 3D-view and
// output snapshots written as PNG and decoded by FFmpeg.
#include <GL/glew.h>

#include <algorithm>
#include <cmath>

#include "kesa/font/font_manager.h"
#include "kesa/gl/font_renderer.h"
#include "kesa/gl/texture.h"
#include "kesa/media/fx/fx_registry.h"
#include "kesa/picture.h"
#include "kesa/picture/png_file.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/editor/editor_frame.h"
#include "kesa/sg/measurement_primitive.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/null_primitive.h"
#include "kesa/sg/object.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/render/editor_overlays.h"
#include "kesa/sg/render/measure_mode_pass.h"
#include "kesa/sg/render/measure_tool.h"
#include "kesa/sg/view_control.h"
#include "kesa/sg/virtual_camera.h"
#include "kesa/sg/render/grid_pattern_cache.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/system/directory_manager.h"
#include "scene_render_support.h"
#include "tests/picture/picture_fixtures.h"

namespace sg = kesa::sg;
using kesa::test::rgba;

namespace {

using editor_overlays = kesa::test::texture_fixture;

/// The RGB bytes of a texture, bottom row first.
std::vector<std::uint8_t> read_texture(const kesa::gl::texture& t)
{
    const int w = t.get_width(), h = t.get_height();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * 3);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t.get_target(), t.gl_id(), 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGB, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return out;
}

std::array<int, 3> pixel(const std::vector<std::uint8_t>& rgb, int w, int x, int y)
{
    const std::size_t i = (static_cast<std::size_t>(y) * w + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
}

void expect_near(std::array<int, 3> got, std::array<int, 3> want, int tolerance, const char* what)
{
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

/// A 100 x 50 opaque red logo and a 4 x 2 grid picture in a folder
/// registered as folder 2.
void write_pictures()
{
    const std::string dir = kesa::test::make_temp_subdir("grid_pictures") + "/";
    kesa::picture_rgba8 logo(100, 50);
    for (int i = 0; i < 100 * 50; ++i) {
        logo.data()[i * 4 + 0] = 255;
        logo.data()[i * 4 + 1] = 0;
        logo.data()[i * 4 + 2] = 0;
        logo.data()[i * 4 + 3] = 255;
    }
    ASSERT_TRUE(kesa::save_png_rgba(dir + "logo.png", logo));
    kesa::picture_rgb8 grid(4, 2);
    for (int i = 0; i < 4 * 2 * 3; ++i)
        grid.data()[i] = 200;
    ASSERT_TRUE(kesa::save_png(dir + "grid_color.png", grid));
    kesa::directory_manager::instance().set_directory(2, dir);
}

} // namespace

TEST_F(editor_overlays, the_grid_pattern_has_lines_cells_and_four_logos_per_output_size)
{
    write_pictures();
    // The cell labels need the GL text renderer.
    kesa::gl::install_font_renderer();
    kesa::font_manager::instance().set_sdf(false);
    sg::grid_pattern_cache cache;
    cache.cell_size_ = 100;
    cache.line_width_ = 2;

    cache.prepare(false, 1, {1920, 1080});
    cache.prepare(false, 2, {1920, 1080});
    EXPECT_EQ(&cache.get_texture(true, 1), &cache.get_texture(true, 2));
    EXPECT_EQ(cache.draw_count(), 1);
    cache.prepare(false, 1, {1920, 1080}); // same size again: no drawing
    EXPECT_EQ(cache.draw_count(), 1);

    // Line pixels are white, cells grey (alternating 0.15 / 0.25), the logo
    // centres red at 40 % over the cell.
    const double dark = 0.15 * 255, light = 0.25 * 255;
    auto logo_over = [](double grey) {
        return std::array<int, 3>{int(std::lround(0.4 * 255 + 0.6 * grey)), int(std::lround(0.6 * grey)),
                                  int(std::lround(0.6 * grey))};
    };
    struct probe {
        int x, y;
        std::array<int, 3> want;
        const char* what;
    };
    {
        const auto rgb = read_texture(cache.get_texture(true, 1));
        const int w = 1920;
        const probe probes[] = {
            {1000, 50, {255, 255, 255}, "vertical line"},
            {150, 500, {255, 255, 255}, "horizontal line"},
            {50, 50, {int(dark), int(dark), int(dark)}, "cell 0,0"},
            {150, 50, {int(light), int(light), int(light)}, "cell 1,0"},
            {384, 216, logo_over(light), "logo at 0.2, 0.2"},
            {384, 864, logo_over(light), "logo at 0.2, 0.8"},
            {1536, 216, logo_over(light), "logo at 0.8, 0.2"},
            {1536, 864, logo_over(light), "logo at 0.8, 0.8"},
            {634, 216, {int(dark), int(dark), int(dark)}, "right of the first logo"},
        };
        for (const auto& p : probes)
            expect_near(pixel(rgb, w, p.x, p.y), p.want, 3, p.what);
        // Each cell's label sits in its top-left corner, light over the
        // grey; the rest of the cell stays plain.
        const auto label_pixels = [&](int x0, int y0, int x1, int y1) {
            int n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    n += pixel(rgb, w, x, y)[0] > 120 ? 1 : 0;
            return n;
        };
        EXPECT_GT(label_pixels(4, 70, 50, 97), 10) << "cell 0,0";
        EXPECT_GT(label_pixels(1204, 570, 1250, 597), 10) << "cell 12,5";
        EXPECT_EQ(label_pixels(1204, 510, 1290, 560), 0) << "below the label of cell 12,5";
    }

    // One output moves to 1280 x 720: a second texture, the first kept.
    cache.prepare(false, 2, {1280, 720});
    EXPECT_EQ(cache.cached_sizes(), 2u);
    EXPECT_NE(&cache.get_texture(true, 1), &cache.get_texture(true, 2));
    EXPECT_EQ(cache.get_texture(true, 1).get_width(), 1920);
    {
        const auto& t = cache.get_texture(true, 2);
        ASSERT_EQ(t.get_width(), 1280);
        ASSERT_EQ(t.get_height(), 720);
        const auto rgb = read_texture(t);
        expect_near(pixel(rgb, 1280, 700, 30), {255, 255, 255}, 3, "line at x = 700");
        expect_near(pixel(rgb, 1280, 256, 144), logo_over(light), 3, "logo at 0.2, 0.2");
        expect_near(pixel(rgb, 1280, 1024, 576), logo_over(light), 3, "logo at 0.8, 0.8");
    }

    // Sub-lines drop the cache and draw afresh with quarter lines.
    cache.prepare(true, 1, {1920, 1080});
    EXPECT_EQ(cache.cached_sizes(), 1u);
    EXPECT_FALSE(cache.get_texture(true, 2).is_valid());
    const auto rgb = read_texture(cache.get_texture(true, 1));
    expect_near(pixel(rgb, 1920, 25, 70), {153, 153, 153}, 3, "sub-line at a quarter cell");

    // Without the cache: the fixed picture.
    const auto& fixed = cache.get_texture(false, 1);
    ASSERT_TRUE(fixed.is_valid());
    EXPECT_EQ(fixed.get_width(), 4);
}

TEST_F(editor_overlays, view_and_output_snapshots_are_pngs_equal_to_the_texture)
{
    // The view: a texture with a green lower half and a blue upper half.
    kesa::gl::texture_rectangle view(true);
    view.allocate(64, 48, GL_RGBA8);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, view.get_target(), view.gl_id(), 0);
    glViewport(0, 0, 64, 48);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, 64, 24);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, 24, 64, 24);
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);

    const std::string view_png = kesa::test::picture_path("view_snapshot.png");
    ASSERT_TRUE(sg::write_texture_snapshot(view, 64, 48, view_png));
    const auto decoded = kesa::test::ffmpeg_decode(view_png, "rgb24");
    const auto texels = read_texture(view);
    ASSERT_EQ(decoded.size(), texels.size());
    // The file's top row is the texture's top (last) row.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_EQ(pixel(decoded, 64, x, y), pixel(texels, 64, x, 47 - y)) << x << "," << y;
    EXPECT_EQ(pixel(decoded, 64, 0, 0), (std::array<int, 3>{0, 0, 255}));
    EXPECT_FALSE(sg::write_texture_snapshot(view, 0, 48, kesa::test::picture_path("never.png")));

    // The output: the current primitive's output at its own resolution.
    sg::scene_graph scene;
    auto output = std::make_shared<sg::null_primitive>("out");
    ASSERT_TRUE(scene.assign_primitive_id(*output));
    scene.root().add_child(output);
    output->pix_res_ = sg::vec2{40.0, 30.0};
    sg::editor_frame frame(scene, scene.editor());
    int drawn = 0;
    frame.hooks_.render_output = [&](sg::primitive& p) {
        ++drawn;
        EXPECT_EQ(&p, output.get());
        glColor4d(1.0, 0.0, 0.0, 1.0); // red left half in the unit square
        glBegin(GL_QUADS);
        glVertex2d(0, 0);
        glVertex2d(0.5, 0);
        glVertex2d(0.5, 1);
        glVertex2d(0, 1);
        glEnd();
    };
    frame.output_snapshot_path_ = kesa::test::picture_path("output_snapshot.png");
    frame.save_projector_snapshot(); // nothing selected: nothing written
    EXPECT_EQ(drawn, 0);
    scene.editor().current_primitive_id_ = output->get_id();
    frame.request_output_snapshot(kesa::test::picture_path("output_snapshot"));
    EXPECT_TRUE(frame.output_snapshot_pending_);
    frame.save_projector_snapshot();
    EXPECT_EQ(drawn, 1);
    const auto out = kesa::test::ffmpeg_decode(frame.output_snapshot_path_, "rgb24");
    ASSERT_EQ(out.size(), 40u * 30u * 3u);
    EXPECT_EQ(pixel(out, 40, 5, 5), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(pixel(out, 40, 35, 25), (std::array<int, 3>{0, 0, 0}));
}

TEST_F(editor_overlays, measure_mode_draws_the_hit_as_wireframe_and_snaps_with_shift)
{
    auto mesh = std::make_shared<sg::model_3d>();
    mesh->name_ = "measure mode square";
    const auto a = mesh->add_vertex(sg::vec3{-0.5, -0.5, 0.0});
    const auto b = mesh->add_vertex(sg::vec3{0.5, -0.5, 0.0});
    const auto c = mesh->add_vertex(sg::vec3{0.5, 0.5, 0.0});
    const auto d = mesh->add_vertex(sg::vec3{-0.5, 0.5, 0.0});
    mesh->add_face({a, b, c, d});
    mesh->bbox_min_ = sg::vec3{-0.5, -0.5, 0.0};
    mesh->bbox_max_ = sg::vec3{0.5, 0.5, 0.0};
    sg::model_library::instance().add_model(mesh);
    sg::object near_square("measure mode square"), side_square("measure mode square");
    near_square.set_id(3);
    side_square.set_id(4);
    // Two 2 x 2 squares 5 units ahead, left and right of the view axis.
    near_square.set_translation_abs(sg::vec3{-1.2, 0.0, -5.0}, false);
    side_square.set_translation_abs(sg::vec3{1.2, 0.0, -5.0}, false);
    near_square.set_scale_abs(sg::vec3{2.0, 2.0, 1.0}, false);
    side_square.set_scale_abs(sg::vec3{2.0, 2.0, 1.0}, false);
    sg::measurement_primitive m("m");
    m.set_id(9);
    m.positions_[0] = {-1, sg::vec3{-1.0, 0.0, -5.0}, 0};
    m.positions_[1] = {-1, sg::vec3{3.0, 0.0, -5.0}, 0};
    m.positions_[2] = {-1, sg::vec3{1.0, 1.0, -5.0}, 0};
    m.line_broken_ = true;
    std::vector<sg::primitive*> list{&near_square, &side_square, &m};

    kesa::test::scene_surface surface(64, 64);
    sg::view_control view;
    view.view_aspect_ratio_ = 1.0;
    sg::render_settings settings;
    settings.tool = 6;
    settings.aspect = 1.0;
    sg::measure_tool tool;
    const sg::affine3x4 pose;

    // Shift: the nearest corner of the square under the mouse, with its id.
    surface.clear();
    auto record = sg::render_measure_mode_at(list, tool, nullptr, pose, view, settings, 21, 32, true);
    EXPECT_EQ(record.primitive_id, 3);
    // The ray passes a little right of the square's centre: its lower right
    // corner (candidate 1) is the nearest.
    EXPECT_EQ(record.candidate, 1);
    EXPECT_NEAR(record.point[0], -0.2, 1e-9);
    EXPECT_NEAR(record.point[1], -1.0, 1e-9);
    EXPECT_NEAR(record.point[2], -5.0, 1e-9);

    // Without Shift: the cursor at the hit point's depth, no primitive.
    surface.clear();
    record = sg::render_measure_mode_at(list, tool, nullptr, pose, view, settings, 21, 32, false);
    EXPECT_EQ(record.primitive_id, -1);
    EXPECT_NEAR(record.point[2], -5.0, 1e-6);
    EXPECT_NEAR(record.point[0], -1.2, 0.1);
    const auto image = surface.pixels();
    auto red = [&](int x, int y) { return int(image[static_cast<std::size_t>(y * 64 + x)][0]); };
    // Off its diagonal the hit square is empty inside; the other square is
    // filled in dark grey everywhere.
    EXPECT_EQ(std::min(red(25, 36), red(25, 28)), 0) << "the hit square is a wireframe";
    EXPECT_GT(red(43, 32), 0);
    EXPECT_GT(red(47, 36), 0);
    EXPECT_GT(red(47, 28), 0);
    int edge = 0;
    for (int x = 8; x < 17; ++x)
        edge = std::max(edge, red(x, 32));
    EXPECT_GT(edge, red(43, 32)) << "the wireframe is a lighter grey than the filled square";

    // A hit point in the camera plane: the cursor is unprojected at depth 0.5.
    sg::object in_plane("measure mode square");
    in_plane.set_id(5);
    std::vector<sg::primitive*> plane_list{&in_plane};
    surface.clear();
    record = sg::render_measure_mode_at(plane_list, tool, nullptr, pose, view, settings, 32, 32, false);
    EXPECT_TRUE(std::isfinite(record.point[0]) && std::isfinite(record.point[1]) && std::isfinite(record.point[2]));
    EXPECT_LT(record.point[2], 0.0);

    // Place: the press puts the snapped corner into the start point.
    settings.measure_place = true;
    tool.press_ = true;
    surface.clear();
    sg::render_measure_mode_at(list, tool, &m, pose, view, settings, 21, 32, true);
    EXPECT_EQ(m.positions_[0].linked_id, 3);
    EXPECT_NEAR(m.positions_[0].position[0], -0.2, 1e-9);
    EXPECT_FALSE(tool.press_);

    // Unbreak: the measurement whose handle the ray passes loses its angle point.
    m.positions_[0] = {-1, sg::vec3{-1.0, 0.0, -5.0}, 0};
    settings.measure_place = false;
    settings.measure_unbreak = true;
    surface.clear();
    sg::render_measure_mode_at(list, tool, &m, pose, view, settings, 21, 32, false);
    EXPECT_FALSE(m.line_broken_);
    EXPECT_EQ(m.positions_[2].linked_id, -1);
    EXPECT_EQ(m.positions_[2].position[0], 0.0);
    sg::model_library::instance().remove_model(mesh->name_);
}

TEST_F(editor_overlays, the_measure_pass_draws_the_axes_gizmo_one_unit_long_when_asked)
{
    // The camera 4 units from the origin: one unit is about 16 pixels.
    kesa::test::scene_surface surface(64, 64);
    sg::view_control view;
    view.view_aspect_ratio_ = 1.0;
    view.frame_(2, 3) = 4.0;
    sg::render_settings settings;
    settings.tool = 6;
    settings.aspect = 1.0;
    sg::measure_tool tool;
    const std::vector<sg::primitive*> none;
    for (bool axes : {true, false}) {
        SCOPED_TRACE(axes);
        settings.show_axes = axes;
        surface.clear();
        sg::render_measure_mode_at(none, tool, nullptr, sg::affine3x4{}, view, settings, 0, 0, false);
        const auto image = surface.pixels();
        const auto at = [&](int x, int y) { return image[static_cast<std::size_t>(y * 64 + x)]; };
        EXPECT_EQ(at(40, 32)[0], axes ? 255 : 0) << "x axis in red";
        EXPECT_EQ(at(40, 32)[1], 0);
        EXPECT_EQ(at(32, 40)[1], axes ? 255 : 0) << "y axis in green";
        EXPECT_EQ(at(32, 40)[0], 0);
        EXPECT_EQ(at(54, 32)[0], 0) << "past the unit length";
        EXPECT_EQ(at(40, 40)[0] + at(40, 40)[1] + at(40, 40)[2], 0);
    }
}

TEST_F(editor_overlays, the_editors_output_snapshot_shows_the_scene_through_the_selected_projector)
{
    // A unit plane with a flat orange content, 2 units in front of a
    // projector; the editor's own frame writes the projector's output.
    sg::scene_graph scene;
    auto plane = sg::scene_graph::create_primitive(sg::object_type, "Plane");
    ASSERT_TRUE(plane && scene.assign_primitive_id(*plane));
    scene.root().add_child(plane);
    std::vector<std::uint8_t> texels;
    for (int i = 0; i < 16; ++i)
        texels.insert(texels.end(), {200, 120, 40});
    plane->get_texture()->put_data(4, 4, texels.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, false);
    auto projector = sg::scene_graph::create_primitive(sg::projector_type, "Projector");
    ASSERT_TRUE(projector && scene.assign_primitive_id(*projector));
    scene.root().add_child(projector);
    sg::get_current_projector_key(*projector)->get_current_view_control()->frame_(2, 3) = 2.0;

    sg::sg_ui& editor = scene.editor();
    editor.current_primitive_id_ = projector->get_id();
    const std::string png = kesa::test::picture_path("projector_output.png");
    editor.frame().request_output_snapshot(png);
    // The renderer's scene pass refreshes the depth maps before it draws:
    // the projector asking for one has it afterwards.
    scene.renderer().request_depth_map(projector->get_id(), true);
    editor.render();
    EXPECT_FALSE(editor.frame().output_snapshot_pending_);
    EXPECT_EQ(scene.renderer().depth_maps_.count(projector->get_id()), 1u);
    EXPECT_EQ(scene.renderer().depth_slice_ids(), (std::vector<std::int32_t>{projector->get_id()}));
    kesa::picture_rgb8 shot;
    ASSERT_TRUE(kesa::load_png_rgb(png, shot, true));
    ASSERT_EQ(shot.width(), 1920);
    ASSERT_EQ(shot.height(), 1080);
    // At 53 degrees the plane covers the middle half of the height.
    const auto rgb = [&](int x, int y) {
        const std::uint8_t* p = shot.data() + (static_cast<std::size_t>(y) * 1920 + x) * 3;
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    expect_near(rgb(960, 540), {200, 120, 40}, 3, "the plane");
    expect_near(rgb(960, 760), {200, 120, 40}, 3, "the plane's upper part");
    expect_near(rgb(960, 860), {0, 0, 0}, 0, "above the plane");
    expect_near(rgb(500, 540), {0, 0, 0}, 0, "left of the plane");
}

TEST_F(editor_overlays, each_frame_runs_its_steps_in_order_and_consumes_the_one_shot_requests)
{
    sg::scene_graph scene;
    sg::editor_frame frame(scene, scene.editor());
    std::vector<std::string> steps;
    std::vector<std::uint64_t> frames;
    frame.hooks_.publish_frame = [&](std::uint64_t f) { frames.push_back(f); };
    frame.hooks_.update_slac = [&] { steps.push_back("slac"); };
    frame.hooks_.update_optitrack_cameras = [&] { steps.push_back("optitrack"); };
    frame.hooks_.interpolate_view_control = [&] { steps.push_back("interpolate"); };
    frame.hooks_.update_depth_sensors_data = [&] { steps.push_back("depth"); };
    frame.hooks_.render_picker_view = [&] { steps.push_back("picker"); };
    frame.hooks_.render_scene_3d_view = [&](int, int) { steps.push_back("3d"); };
    frame.picker_request_b_ = true;
    frame.request_view_snapshot(kesa::test::picture_path("no_viewer"));
    frame.request_output_snapshot("");
    EXPECT_FALSE(frame.output_snapshot_pending_) << "an empty path asks for nothing";

    frame.render();
    frame.render();
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{1, 2}));
    EXPECT_EQ(kesa::media::fx::fx_registry::instance().get_current_frame(), 2) << "the effects see the frame too";
    // Without a 3D viewer item the 3D step draws nothing; the snapshot is
    // dropped and its flag cleared.
    EXPECT_EQ(steps, (std::vector<std::string>{"slac", "optitrack", "interpolate", "depth", "picker", "slac",
                                               "optitrack", "interpolate", "depth"}));
    EXPECT_FALSE(frame.picker_request_a_ || frame.picker_request_b_);
    EXPECT_FALSE(frame.view_snapshot_pending_);
    EXPECT_EQ(frame.view_snapshot_path_, kesa::test::picture_path("no_viewer") + ".png");
}

TEST_F(editor_overlays, calibration_points_show_current_active_and_other_points_in_their_colours)
{
    sg::scene_graph scene;
    auto reference = std::make_shared<sg::null_primitive>("target");
    ASSERT_TRUE(scene.assign_primitive_id(*reference));
    scene.root().add_child(reference);
    sg::virtual_camera camera("cam");
    sg::view_control* view = camera.get_current_view_control();
    ASSERT_NE(view, nullptr);
    view->calib_interface_.points_3d_ = {sg::vec3{10, 10, 0}, sg::vec3{30, 30, 0}, sg::vec3{50, 50, 0}};
    view->calib_interface_.active_ = {false, true, false};
    view->calib_interface_.current_point_ = 2;

    kesa::test::scene_surface surface(64, 64);
    surface.clear();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 64, 0, 64, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    sg::measure_tool tool;
    tool.scene_ = &scene;
    tool.draw_calibration_points(camera); // no reference primitive yet
    EXPECT_EQ(surface.pixels()[10 * 64 + 10][1], 0);

    view->prim_ref_id_ = reference->get_id();
    tool.draw_calibration_points(camera);
    const auto image = surface.pixels();
    auto at = [&](int x, int y) {
        const auto& p = image[static_cast<std::size_t>(y * 64 + x)];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    EXPECT_EQ(at(10, 10), (std::array<int, 3>{0, 255, 0})) << "inactive: green";
    EXPECT_EQ(at(30, 30), (std::array<int, 3>{0, 0, 255})) << "active: blue";
    EXPECT_EQ(at(50, 50), (std::array<int, 3>{255, 255, 255})) << "current: white";
    EXPECT_EQ(tool.viewport_[2], 64);
}

TEST_F(editor_overlays, the_input_picture_fills_the_middle_quarter_at_zoom_one_half)
{
    kesa::gl::texture_2d picture(false);
    std::vector<std::uint8_t> red(4 * 4 * 3, 0);
    for (std::size_t i = 0; i < red.size(); i += 3)
        red[i] = 255;
    picture.put_data(4, 4, red.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, false);
    sg::virtual_camera camera("cam");
    sg::null_primitive other("n");

    kesa::test::scene_surface surface(64, 64);
    surface.clear();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    sg::input_view_options options;
    options.texture = &picture;
    options.view_mode = 1;
    options.zoom = 0.5;
    EXPECT_EQ(sg::render_input_texture(camera, options), 0) << "no input";
    options.input_id = 3;
    EXPECT_EQ(sg::render_input_texture(other, options), 0) << "not a camera kind";
    options.picture_less = true;
    EXPECT_EQ(sg::render_input_texture(camera, options), 0) << "picture-less camera mode";
    EXPECT_EQ(surface.pixels()[32 * 64 + 32][0], 0);
    options.picture_less = false;
    EXPECT_EQ(sg::render_input_texture(camera, options), 1);
    const auto image = surface.pixels();
    auto r = [&](int x, int y) { return int(image[static_cast<std::size_t>(y * 64 + x)][0]); };
    EXPECT_EQ(r(32, 32), 255);
    EXPECT_EQ(r(17, 17), 255);
    EXPECT_EQ(r(46, 46), 255);
    EXPECT_EQ(r(14, 32), 0);
    EXPECT_EQ(r(32, 50), 0);
}

TEST_F(editor_overlays, marker_overlay_draws_points_frame_and_bar_only_for_cameras)
{
    sg::projector camera("cam"), projector("proj");
    camera.set_projector_type(5);
    sg::marker_overlay_data data;
    data.reference_points = {sg::vec2{0.25, 0.25}};
    data.markers.push_back({sg::vec2{0.5, 0.5}, 1.0f, 7, 0.01});
    kesa::test::scene_surface surface(128, 128);
    auto run = [&](sg::primitive& p) {
        surface.clear();
        sg::render_marvelins_ids(p, data, 128, 128, 1.0f);
        return surface.pixels();
    };
    auto at = [](const std::vector<rgba>& image, int x, int y_down) {
        const auto& p = image[static_cast<std::size_t>((127 - y_down) * 128 + x)];
        return std::array<int, 3>{p[0], p[1], p[2]};
    };
    const auto none = run(projector);
    EXPECT_EQ(at(none, 64, 64), (std::array<int, 3>{0, 0, 0})) << "not a camera: nothing";
    const auto image = run(camera);
    // Origin at the bottom: (0.25, 0.25) is 96 pixels down, the marker at the centre.
    EXPECT_EQ(at(image, 32, 96), (std::array<int, 3>{255, 255, 0})) << "reference point";
    EXPECT_EQ(at(image, 64, 64), (std::array<int, 3>{255, 0, 0})) << "marker";
    // Quality 1: a bar of 38 x 4 from (70, 50).
    EXPECT_EQ(at(image, 90, 52), (std::array<int, 3>{0, 255, 0})) << "quality bar";
    EXPECT_EQ(at(image, 69, 49), (std::array<int, 3>{0, 0, 255})) << "frame corner";
}

TEST_F(editor_overlays, a_beam_cone_is_drawn_only_with_a_field_of_view)
{
    sg::projector light("light");
    light.set_projector_type(10);
    sg::view_control* view = light.get_current_view_control();
    ASSERT_NE(view, nullptr);
    view->projection_mode_ = 0;
    view->view_fovy_ = 30.0;
    view->distance_ = 5.0;
    kesa::test::scene_surface surface(64, 64);
    surface.clear();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-10, 10, -10, 10, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glShadeModel(GL_SMOOTH);
    glDisable(GL_BLEND);
    sg::render_beam_cone(light); // looks along -z: seen end-on, the ring around the origin
    const auto image = surface.pixels();
    int lit = 0;
    for (const auto& p : image)
        lit += (p[0] > 0 || p[3] > 0) ? 1 : 0;
    EXPECT_GT(lit, 0) << "the cone covers pixels";
    view->view_fovy_ = 0.0;
    surface.clear();
    sg::render_beam_cone(light);
    int after = 0;
    for (const auto& p : surface.pixels())
        after += (p[0] > 0 || p[3] > 0) ? 1 : 0;
    EXPECT_EQ(after, 0) << "no field of view: no cone";
}
