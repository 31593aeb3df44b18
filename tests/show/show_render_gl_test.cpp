// A generated show rendered frame by frame on the GL driver: the current
// sequence's screens composited into their textures and handed to the scene
// objects, with render sizes, empty renders, Blocker, Lighting Surface and
// Post FX screens, compositions and the media cross-fade progress.
#include <GL/glew.h>

#include <memory>
#include <string>
#include <vector>

#include "../gl/shader_test_support.h"
#include "kesa/config_singleton.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/picture/png_file.h"
#include "kesa/sg/object.h"
#include "kesa/show/layer_snapshot.h"
#include "kesa/timing/date_time.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "layer_blend_reference.h"
#include "show_fixture.h"
#include "tests/support/test_support.h"

namespace ref = kesa::test::ref;
using kesa::test::clip_blend;
using kesa::test::expect_near;
using kesa::test::rgba;
using kesa::test::unit;

namespace kesa::show {
namespace {

timing::time seconds(double s) { return timing::time(s * 1e6); }

class show_render_test : public test::show_model_test {
protected:
    static void SetUpTestSuite() { window_ = kesa::test::make_shader_test_window().release(); }

    void SetUp() override
    {
        glViewport(0, 0, kesa::test::shader_test_size, kesa::test::shader_test_size);
        shows_.set_scene_graph(&scene_);
        s_ = shows_.add_sequence(true);
        ASSERT_NE(s_, nullptr);
    }
    void TearDown() override { config_singleton::set_toggle(36, false); }

    sg::object* add_screen(const std::string& label, double width, double height)
    {
        auto p = sg::scene_graph::create_primitive(sg::object_type, "m");
        EXPECT_TRUE(scene_.assign_primitive_id(*p));
        p->set_label(label);
        p->set_pixel_width(width);
        p->set_pixel_height(height);
        scene_.root().add_child(p);
        return static_cast<sg::object*>(p.get());
    }

    /// A layer below the master layer of the screen's sub-sequence whose one
    /// clip (kind 2, whose render leaves the layer texture as it is) shows a
    /// texture of one colour.
    std::shared_ptr<layer_container> add_colour_layer(sub_sequence& sub, const rgba& colour)
    {
        layer* l = sub.add_layer(sub.layers_.back()->id, false);
        auto c = std::make_shared<layer_container>();
        c->id = next_generate_container_id().take();
        c->set_media_mode(2);
        c->ti = seconds(0);
        c->du = seconds(10);
        l->add_container(c);
        colours_.emplace_back(l, colour);
        return c;
    }

    /// Sets a clip parameter through its default keyframe, which the layer
    /// evaluates every frame.
    static void set(layer_container& c, std::int64_t id, double v)
    {
        c.add_default_keyframe(id);
        c.find_parameter_entry(id)->default_keyframe.set_value(v);
    }

    /// Renders a first frame, in which the clips become current (which
    /// releases their layers' textures), then fills the colour layers'
    /// textures, which their clips' render leaves as they are, and renders
    /// the frame again.
    void render(double t, bool low_res)
    {
        shows_.render(seconds(t), low_res, false);
        for (auto& [l, colour] : colours_) {
            std::vector<rgba> texels(16, colour);
            l->textures_[0]->put_data(4, 4, texels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
        }
        shows_.render(seconds(t), low_res, false);
    }

    sub_sequence* screen_sub_sequence(std::int32_t screen_id)
    {
        s_->update_data();
        return s_->find_sub_sequence(screen_id);
    }

    /// The RGBA bytes at (x, y) of a texture.
    static rgba texel(gl::texture& t, int x, int y)
    {
        gl::framebuffer fb(0, false);
        fb.bind();
        fb.attach(t);
        const rgba p = kesa::test::read_pixel(x, y);
        fb.unbind();
        return p;
    }

    static inline gl::gl_window* window_ = nullptr;
    sg::scene_graph scene_;
    show_data data_;
    sequence_interface shows_{&data_, nullptr};
    sequence* s_ = nullptr;
    std::vector<std::pair<layer*, rgba>> colours_;
};

TEST_F(show_render_test, two_layers_with_opacity_blend_and_transform_match_the_formula)
{
    sg::object* screen = add_screen("Screen", 64, 32);
    sub_sequence* sub = screen_sub_sequence(screen->get_id());
    ASSERT_NE(sub, nullptr);
    const rgba first{200, 60, 120, 255};
    const rgba second{70, 180, 110, 255};
    auto a = add_colour_layer(*sub, first);
    auto b = add_colour_layer(*sub, second);
    set(*a, 5, 0.7);
    set(*b, 4, 20); // Difference
    set(*b, 5, 0.6);
    set(*b, 0, 0.75); // right half of the screen
    set(*b, 2, 0.5);

    render(1, false);
    ASSERT_EQ(sub->texture_->get_width(), 64);
    ASSERT_EQ(sub->texture_->get_height(), 32);
    EXPECT_EQ(screen->texture_.get_shared(), sub->texture_->get_shared()); // handed to the screen
    const ref::vec4 black{0, 0, 0, 0};
    const ref::vec4 after_a = clip_blend(1, unit(first), black, 1.0, 0.7);
    const ref::vec4 both = clip_blend(20, unit(second), after_a, 1.0, 0.6);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(texel(*sub->texture_, 10, 16)[i], after_a[i] * 255.0, 2.01) << "left, channel " << i;
        EXPECT_NEAR(texel(*sub->texture_, 50, 16)[i], both[i] * 255.0, 2.01) << "right, channel " << i;
    }
}

TEST_F(show_render_test, render_sizes_low_res_split_and_empty)
{
    sg::object* big = add_screen("Big", 1920, 1080);
    sg::object* small = add_screen("Small", 640, 480);
    sg::object* lone = add_screen("Lone", 320, 200);
    sub_sequence* big_sub = screen_sub_sequence(big->get_id());
    sub_sequence* small_sub = s_->find_sub_sequence(small->get_id());
    sub_sequence* lone_sub = s_->find_sub_sequence(lone->get_id());
    ASSERT_TRUE(big_sub && small_sub && lone_sub);
    add_colour_layer(*big_sub, {255, 0, 0, 255});
    add_colour_layer(*small_sub, {0, 255, 0, 255});

    render(1, true);
    EXPECT_EQ(big_sub->texture_->get_width(), 744);
    EXPECT_EQ(big_sub->texture_->get_height(), 418);
    EXPECT_EQ(small_sub->texture_->get_width(), 640); // 307,200 pixels: not reduced
    EXPECT_EQ(small_sub->texture_->get_height(), 480);
    // Only the master layer and no input: an empty 1 x 1 render.
    EXPECT_EQ(lone_sub->texture_->get_width(), 1);
    EXPECT_EQ(lone_sub->texture_->get_height(), 1);

    // Canvas splitting: the screen's coverage box halves the render width.
    config_singleton::set_toggle(36, true);
    small->splitting_ = true;
    small->coverage_box_.vertices() = {{0.0, 0.0}, {0.0, 1.0}, {0.5, 1.0}, {0.5, 0.0}};
    render(1, false);
    EXPECT_EQ(small_sub->texture_->get_width(), 320);
    EXPECT_EQ(small_sub->texture_->get_height(), 480);
    EXPECT_EQ(texel(*small_sub->texture_, 100, 100)[1], 255);
}

TEST_F(show_render_test, blocker_lighting_surface_and_post_fx_screens)
{
    sg::object* blocker = add_screen("Blocker", 64, 64);
    sg::object* lighting = add_screen("Lighting", 64, 64);
    sg::object* post = add_screen("Post", 64, 64);
    blocker->blend_mode_ = 3;
    lighting->display_mode_ = 3;
    post->display_mode_ = 4;
    scene_.mask_blend_ids = {5, 9};
    s_->update_data();
    for (sg::object* o : {blocker, lighting, post})
        add_colour_layer(*s_->find_sub_sequence(o->get_id()), {0, 0, 255, 255});

    render(1, false);
    sub_sequence* blocked = s_->find_sub_sequence(blocker->get_id());
    ASSERT_EQ(blocked->texture_->get_width(), 1); // skipped: cleared in the Blocker colour
    EXPECT_EQ(texel(*blocked->texture_, 0, 0)[0], 153);
    sub_sequence* lit = s_->find_sub_sequence(lighting->get_id());
    EXPECT_EQ(lit->key_textures_.size(), 2u);
    EXPECT_EQ(texel(*lit->key_textures_.at(9), 3, 3)[2], 255);
    EXPECT_EQ(lit->render_key, -1);

    // Post FX: nothing yet; the scene render calls the object back with the
    // target in which the screen lies.
    sub_sequence* deferred = s_->find_sub_sequence(post->get_id());
    EXPECT_FALSE(deferred->texture_->is_valid());
    ASSERT_TRUE(post->callback_);
    gl::texture_rectangle scene_target(false);
    scene_target.allocate(32, 32, GL_RGBA8);
    gl::framebuffer fb(0, false);
    fb.bind();
    fb.attach(scene_target);
    fb.push_viewport(0, 0, 32, 32);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    post->callback_();
    EXPECT_EQ(kesa::test::read_pixel(16, 16), (rgba{0, 0, 255, 255}));
    fb.pop_viewport();
    fb.unbind();
    EXPECT_EQ(deferred->texture_->get_width(), 64);

    // A task that outlives its sequence does nothing.
    auto task = post->callback_;
    shows_.clear_sequences();
    task();
}

TEST_F(show_render_test, a_composition_that_contains_itself_is_not_rendered_inside_itself)
{
    sg::object* screen = add_screen("Screen", 32, 32);
    sub_sequence* sub = screen_sub_sequence(screen->get_id());
    sequence* compo = shows_.add_composition(false);
    ASSERT_TRUE(sub && compo);
    sub_sequence* inner = compo->find_sub_sequence(-1);
    ASSERT_NE(inner, nullptr);
    // The composition shows a colour layer and a clip of itself.
    auto self = add_colour_layer(*inner, {0, 0, 0, 255});
    add_colour_layer(*inner, {0, 255, 0, 255});
    self->set_media_mode(clip_kind::composition);
    self->state_.comst.id = compo->ssd_id;
    auto outer = add_colour_layer(*sub, {0, 0, 0, 255});
    outer->set_media_mode(clip_kind::composition);
    outer->state_.comst.id = compo->ssd_id;
    outer->state_.comst.custom = true;
    outer->state_.comst.w = 16;
    outer->state_.comst.h = 8;

    kesa::test::log_capture log;
    render(1, false);
    EXPECT_FALSE(log.containing("contains itself").empty());
    EXPECT_EQ(inner->texture_->get_width(), 16);
    EXPECT_EQ(texel(*sub->texture_, 16, 16)[1], 255); // the composition's picture on the screen
    EXPECT_EQ(shows_.rendered_compositions_.count(compo->ssd_id), 1u);

    // Gone from the play head: the composition stops on the next frame.
    outer->du = seconds(0.5);
    shows_.render(seconds(2), false, false);
    EXPECT_EQ(shows_.rendered_compositions_.count(compo->ssd_id), 0u);
    EXPECT_FALSE(inner->layers_.back()->textures_[0]->is_valid());
}

TEST_F(show_render_test, media_cross_fade_progress)
{
    layer l("L", &data_);
    layer_container clip;
    clip.state_.cmix = 2.0;
    l.clip_change_ms_ = 1000.0;
    EXPECT_DOUBLE_EQ(l.media_fade_progress(clip, 1500.0), 0.25);
    EXPECT_DOUBLE_EQ(l.media_fade_progress(clip, 3000.0), 2.0); // done: the previous player closes
    clip.state_.cmix = 0.0;
    EXPECT_DOUBLE_EQ(l.media_fade_progress(clip, 1500.0), 2.0);
}

TEST_F(show_render_test, snapshots_are_named_after_the_layer_and_stay_in_their_folder)
{
    const timing::date_time when(2026, 3, 7, 6, 9, 5, 4, 0);
    EXPECT_EQ(snapshot_file_name("Layer 1", when), "snapshot_Layer 1_20260307_090504.png");
    EXPECT_EQ(snapshot_file_name("../../etc/x", when), "snapshot_" "______etc_x_20260307_090504.png");
    EXPECT_EQ(snapshot_file_name("a\\b:..c", when), "snapshot_a_b___c_20260307_090504.png");

    const std::string folder = kesa::test::make_temp_subdir("snapshots");
    gl::texture_rectangle t(false);
    std::vector<rgba> texels(6, rgba{10, 20, 30, 255});
    t.put_data(3, 2, texels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    const std::string path = save_layer_snapshot(t, folder, "../out");
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.rfind(folder + "/snapshot____out_", 0), 0u) << path;
    picture_rgba8 back;
    ASSERT_TRUE(load_png(path, back, false));
    EXPECT_EQ(back.width(), 3);
    EXPECT_EQ(back.data()[1], 20);
    EXPECT_TRUE(save_layer_snapshot(gl::texture_rectangle(false), folder, "x").empty());
}

} // namespace
} // namespace kesa::show
