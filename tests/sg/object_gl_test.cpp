// An object's bounding-box overlay as drawn: the box edges where the
// object's world matrix puts the mesh's box, in grey or in the selection
// colour at the object's opacity, nothing without the flag or the mesh, and
// the blending and depth states left as they were.
#include <GL/glew.h>

#include <cstdlib>

#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/object.h"
#include "tests/gl/draw_test_support.h"

namespace {

using kesa::sg::object;
using kesa::sg::vec3;
using kesa::test::rgba;

using object_gl = kesa::test::draw_fixture;

bool near(const rgba& p, int r, int g, int b)
{
    return std::abs(p[0] - r) <= 2 && std::abs(p[1] - g) <= 2 && std::abs(p[2] - b) <= 2;
}

TEST_F(object_gl, draw_overlay_outlines_the_mesh_box_where_the_object_stands)
{
    const auto cube = kesa::sg::model_library::instance().find_model("Cube Full");
    ASSERT_TRUE(cube);
    ASSERT_EQ(cube->bbox_min_, (vec3{-0.5, -0.5, -0.5}));
    ASSERT_EQ(cube->bbox_max_, (vec3{0.5, 0.5, 0.5}));

    // In the fixture's pixel projection the box spans x 12.5..52.5 and
    // y 22.5..42.5: its edges run through pixel columns 12, 52 and rows 22, 42.
    object box("Cube Full");
    box.set_translation_abs(vec3{32.5, 32.5, 0.0}, false);
    box.set_scale_abs(vec3{40.0, 20.0, 1.0}, false);

    struct row {
        bool display, selected, world;
        double opacity;
        int r, g, b; // colour on the edges; 0 0 0: nothing drawn there. The
                     // front and back edges coincide in this view, so a
                     // half-transparent edge is blended twice: 3/4 coverage.
    };
    const row rows[] = {
        {false, false, true, 1.0, 0, 0, 0},        {true, false, true, 1.0, 128, 128, 128},
        {true, true, true, 1.0, 245, 156, 43},     {true, true, true, 0.5, 184, 117, 32},
    };
    // The editor draws with the usual transparency blending.
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    for (const row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.display << r.selected << r.world << r.opacity);
        clear();
        box.display_bbox_ = r.display;
        box.set_selected(r.selected);
        box.set_opacity(r.opacity, false);
        box.draw_overlay(r.world);
        const auto image = pixels();
        for (const auto& [x, y] : {std::pair{32, 22}, {32, 42}, {12, 32}, {52, 32}})
            EXPECT_TRUE(near(at(image, x, y), r.r, r.g, r.b)) << "edge " << x << "," << y << ": " << int(at(image, x, y)[0]) << " " << int(at(image, x, y)[1]) << " " << int(at(image, x, y)[2]) << " " << int(at(image, x, y)[3]);
        for (const auto& [x, y] : {std::pair{32, 32}, {20, 30}, {5, 5}, {60, 60}, {32, 50}})
            EXPECT_TRUE(near(at(image, x, y), 0, 0, 0)) << "off the edges " << x << "," << y;
        EXPECT_FALSE(glIsEnabled(GL_BLEND));
        EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    }

    // Not in world coordinates: the mesh's own box under the caller's
    // matrices, wherever the object stands.
    box.set_selected(false);
    box.set_opacity(1.0, false);
    box.set_translation_abs(vec3{200.0, 0.0, 0.0}, false);
    clear();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glTranslated(32.5, 32.5, 0.0);
    glScaled(40.0, 20.0, 1.0);
    box.draw_overlay(false);
    glPopMatrix();
    auto image = pixels();
    EXPECT_TRUE(near(at(image, 32, 22), 128, 128, 128));
    EXPECT_TRUE(near(at(image, 52, 32), 128, 128, 128));
    EXPECT_TRUE(near(at(image, 32, 32), 0, 0, 0));
    clear();
    box.draw_overlay(true);
    EXPECT_EQ(lit_count(), 0);

    // A model that is not in the library draws nothing.
    object missing("no such model");
    missing.display_bbox_ = true;
    missing.set_scale_abs(vec3{40.0, 20.0, 1.0}, false);
    missing.set_translation_abs(vec3{32.5, 32.5, 0.0}, false);
    clear();
    missing.draw_overlay(true);
    EXPECT_EQ(lit_count(), 0);
}

} // namespace
