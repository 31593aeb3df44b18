// A generated show rendered frame by frame on the GL driver: the current
// sequence's screens composited into their textures and handed to the scene
// objects, with render sizes, empty renders, Blocker, Lighting Surface and
// Post FX screens, compositions and the media cross-fade progress.
#include <GL/glew.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../gl/shader_test_support.h"
#include "../video/media_fixtures.h"
#include "../video/vci_fixtures.h"
#include "kesa/config_singleton.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/media/player.h"
#include "kesa/picture/png_file.h"
#include "kesa/sg/object.h"
#include "kesa/audio/aci_media_file_decoder.h"
#include "kesa/color_correction_interface.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/show/layer_snapshot.h"
#include "kesa/show/render_job.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_data.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/show_render_hooks.h"
#include "kesa/show/time_code_source.h"
#include "kesa/system/directory_manager.h"
#include "kesa/timing/clock.h"
#include "kesa/timing/date_time.h"
#include "kesa/video/vci_media_file_decoder.h"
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
    void TearDown() override
    {
        config_singleton::set_toggle(36, false);
        render_hooks() = {};
    }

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
        fill_colour_layers();
        shows_.render(seconds(t), low_res, false);
    }

    void fill_colour_layers()
    {
        for (auto& [l, colour] : colours_) {
            std::vector<rgba> texels(16, colour);
            l->textures_[0]->put_data(4, 4, texels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
        }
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

TEST_F(show_render_test, media_cross_fade_mixes_pictures_with_a_constant_alpha_and_scales_both_volumes)
{
    const std::filesystem::path dir = kesa::test::make_temp_subdir("show_media_mix");
    const std::string first = (dir / "first.vci").string();
    const std::string second = (dir / "second.vci").string();
    kesa::test::record_vci(first, 8, 64, 32, 60, 30.0);
    kesa::test::record_vci(second, 8, 64, 32, 60, 30.0);
    // Silent sound beside each picture file, so that the players carry a volume.
    for (const char* stem : {"first", "second"}) {
        audio::aci_header h;
        h.sample_rate = 48000;
        h.channels = 2;
        h.frame_count = 96000;
        h.bytes_per_frame = 4;
        std::ofstream header((dir / (std::string(stem) + ".aci")).string(), std::ios::binary);
        h.write(header);
        std::ofstream samples((dir / (std::string(stem) + ".acd")).string(), std::ios::binary);
        const std::vector<char> zeros(96000 * 2 * 4, 0);
        samples.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    layer l("L", &data_);
    const auto add_media = [&](const std::string& name, double start) {
        auto c = std::make_shared<layer_container>();
        c->id = next_generate_container_id().take();
        c->set_media_mode(clip_kind::media);
        c->ti = seconds(start);
        c->du = seconds(2);
        c->state_.media_name = name;
        l.add_container(c);
        return c;
    };
    auto a = add_media(first, 0);
    auto b = add_media(second, 2);
    b->state_.cmix = 2.0;
    set(*a, 14, 0.8); // volumes
    set(*b, 14, 0.6);
    const std::array<std::array<double, 2>, 4> corners{{{0.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}, {1.0, 0.0}}};
    const auto frame = [&](double t) {
        l.set_time(seconds(t), true);
        l.update_current_container();
        l.render_clip(64, 32, 1.0, nullptr, nullptr, -1, corners);
    };
    frame(1.5);
    ASSERT_TRUE(l.player_->is_open());
    ASSERT_DOUBLE_EQ(l.player_->get_volume(), 0.8);
    frame(2.5);
    ASSERT_EQ(l.second_player_->get_path(), first); // the previous clip plays on beneath
    ASSERT_EQ(l.player_->get_path(), second);
    l.second_player_->pause(); // the previous picture stays while the mix is sampled

    // The new clip's share grows linearly, so the picture at a quarter of the
    // mix lies halfway between the ones at its start and its middle.
    const auto mixed_at = [&](double elapsed_ms, int repeats) {
        for (int i = 0; i < repeats; ++i) {
            l.clip_change_ms_ = timing::get_performance_time_ms() - elapsed_ms;
            l.render_clip(64, 32, 1.0, nullptr, nullptr, -1, corners);
        }
        EXPECT_TRUE(l.composited_);
        std::vector<rgba> row;
        for (const int x : {3, 17, 40, 61})
            row.push_back(texel(*l.textures_[0], x, 9));
        return row;
    };
    const std::vector<rgba> start = mixed_at(0.0, 1);
    const double previous_volume = l.second_player_->get_volume(); // unscaled at the change
    ASSERT_GT(previous_volume, 0.0);
    const std::vector<rgba> middle = mixed_at(1000.0, 1);
    // Several frames at 500 ms: the volumes do not compound from frame to frame.
    const std::vector<rgba> quarter = mixed_at(500.0, 3);
    EXPECT_NEAR(l.player_->get_volume(), 0.6 * 0.25, 0.01);
    EXPECT_NEAR(l.second_player_->get_volume(), previous_volume * 0.75, 0.01);
    bool pictures_differ = false;
    for (std::size_t i = 0; i < start.size(); ++i)
        for (int c = 0; c < 3; ++c) {
            pictures_differ |= std::abs(int(start[i][c]) - int(middle[i][c])) > 20;
            EXPECT_NEAR(quarter[i][c], (start[i][c] + middle[i][c]) / 2.0, 2.01) << "pixel " << i << ", channel " << c;
        }
    EXPECT_TRUE(pictures_differ);

    // At the end of the mix the previous media is released.
    l.clip_change_ms_ = timing::get_performance_time_ms() - 2000.0;
    l.render_clip(64, 32, 1.0, nullptr, nullptr, -1, corners);
    EXPECT_FALSE(l.second_player_->is_open());
    EXPECT_FALSE(l.composited_);
    std::filesystem::remove_all(dir);
}

TEST_F(show_render_test, toggle_30_draws_the_show_one_time_update_behind)
{
    sg::object* screen = add_screen("Screen", 16, 16);
    sub_sequence* sub = screen_sub_sequence(screen->get_id());
    ASSERT_NE(sub, nullptr);
    auto clip = add_colour_layer(*sub, {0, 255, 0, 255});
    clip->du = seconds(1.5);
    const auto shows_clip = [&] {
        return sub->texture_->get_width() == 16 && texel(*sub->texture_, 8, 8)[1] == 255;
    };
    for (const bool behind : {false, true}) {
        config_singleton::set_toggle(30, behind);
        render(1, false);
        EXPECT_TRUE(shows_clip()) << "behind " << behind;
        // The clip has ended at 2 s: drawn at once, or a frame later with the toggle.
        shows_.render(seconds(2), false, false);
        EXPECT_EQ(shows_clip(), behind) << "behind " << behind;
        shows_.render(seconds(2.1), false, false);
        EXPECT_FALSE(shows_clip()) << "behind " << behind;
    }
    config_singleton::set_toggle(30, false);
}

TEST_F(show_render_test, rendered_screens_follow_the_outputs_and_their_links)
{
    sg::object* a = add_screen("A", 16, 16);
    sg::object* b = add_screen("B", 16, 16);
    sg::object* c = add_screen("C", 16, 16);
    s_->update_data();
    sub_sequence* sa = s_->find_sub_sequence(a->get_id());
    sub_sequence* sb = s_->find_sub_sequence(b->get_id());
    sub_sequence* sc = s_->find_sub_sequence(c->get_id());
    sub_sequence* compo = s_->find_sub_sequence(-1);
    ASSERT_TRUE(sa && sb && sc && compo);
    const auto enabled = [&] {
        return std::vector<bool>{compo->render_enabled, sa->render_enabled, sb->render_enabled, sc->render_enabled};
    };
    add_colour_layer(*compo, {0, 255, 0, 255});
    layer* compo_layer = compo->layers_.back();

    // A shows B, which shows the composition; C is not shown by any output.
    sa->linked_id = sb->sequence_id;
    sb->linked_id = compo->sequence_id;
    shows_.set_rendered_screens({a->get_id()});
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false}));
    EXPECT_TRUE(s_->composition_in_use_.load());
    s_->update_time(seconds(1), false, false);
    EXPECT_TRUE(compo_layer->visible_now);

    // Only C: the composition is rendered but no screen shows it, so its
    // layers are not shown (unless rendering is forced).
    shows_.set_rendered_screens({c->get_id()});
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, true}));
    EXPECT_FALSE(s_->composition_in_use_.load());
    s_->update_time(seconds(1), false, false);
    EXPECT_FALSE(compo_layer->visible_now);

    // A loop of links (from a damaged file) ends; an empty list renders the composition only.
    sb->linked_id = sa->sequence_id;
    shows_.set_rendered_screens({a->get_id(), 12345});
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true, false}));
    EXPECT_FALSE(s_->composition_in_use_.load());
    shows_.set_rendered_screens({});
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, false}));
    s_->set_screen_render_enabled(c->get_id(), true);
    s_->set_screen_render_enabled(a->get_id(), false);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, false, true}));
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


/// The CPU statement of a cross-fade: (1 - x) of the old picture plus x of the new one.
ref::vec4 cross_blend(const rgba& old_picture, const rgba& new_picture, double x)
{
    const ref::vec4 a = unit(old_picture);
    const ref::vec4 b = unit(new_picture);
    ref::vec4 r{};
    for (int i = 0; i < 4; ++i)
        r[i] = (1.0 - x) * a[i] + x * b[i];
    return r;
}

TEST_F(show_render_test, cross_texture_blend_matches_the_formula)
{
    sg::object* screen = add_screen("Screen", 16, 8);
    sub_sequence* sub = screen_sub_sequence(screen->get_id());
    ASSERT_NE(sub, nullptr);
    const rgba live{40, 200, 90, 255};
    const rgba old{220, 30, 160, 255};
    gl::texture_rectangle cross(false);
    std::vector<rgba> texels(16 * 8, old);
    cross.put_data(16, 8, texels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    for (const double x : {0.0, 0.25, 0.8}) {
        std::vector<rgba> own(16 * 8, live);
        sub->texture_->put_data(16, 8, own.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
        sub->blend_cross_texture(cross, x);
        const ref::vec4 want = cross_blend(old, live, x);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(texel(*sub->texture_, 5, 3)[i], want[i] * 255.0, 2.01) << "x " << x << ", channel " << i;
    }
    // Negative factors leave the output alone.
    const auto before = texel(*sub->texture_, 5, 3);
    sub->blend_cross_texture(cross, -1.0);
    EXPECT_EQ(texel(*sub->texture_, 5, 3), before);

    std::map<std::int32_t, std::unique_ptr<gl::texture_rectangle>> keys;
    keys[4] = std::make_unique<gl::texture_rectangle>(false);
    keys[4]->put_data(16, 8, texels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    sub->blend_cross_key_textures(keys, 0.0); // a key the sub-sequence lacked: a copy
    ASSERT_EQ(sub->key_textures_.count(4), 1u);
    EXPECT_EQ(texel(*sub->key_textures_.at(4), 2, 2)[0], old[0]);
}

TEST_F(show_render_test, universal_cross_fade_fades_long_seeks_and_cuts_short_ones)
{
    sg::object* screen = add_screen("Screen", 32, 16);
    sub_sequence* sub = screen_sub_sequence(screen->get_id());
    ASSERT_NE(sub, nullptr);
    const rgba live{30, 200, 60, 255};
    add_colour_layer(*sub, live)->du = seconds(100);
    shows_.cfe = true;
    shows_.cft = 1000.0; // long enough that the test sets the progress itself
    data_.cross_fade_threshold_sec = 4.0;

    render(1, false);
    shows_.render(seconds(4), false, false); // 3 s: a cut
    EXPECT_FALSE(shows_.sequence_proxy_.is_cross_fading());
    const double before_ms = static_cast<double>(timing::get_monotonic_ms());
    shows_.render(seconds(14), false, false); // 10 s: a fade from the frame of 4 s
    ASSERT_TRUE(shows_.sequence_proxy_.is_cross_fading());
    // The copy plays on from 4 s, so a slow machine sees it further along.
    const double played_us = (static_cast<double>(timing::get_monotonic_ms()) - before_ms) * 1000.0;
    const double copy_us = static_cast<double>(shows_.sequence_proxy_.clock_.current_time().usec);
    EXPECT_GE(copy_us, 4e6 - 0.2e6);
    EXPECT_LE(copy_us, 4e6 + played_us + 0.2e6);

    // Mid-way: the copy shows the old picture, the live screen the new one.
    sub_sequence* copy = nullptr;
    for (sub_sequence* c : shows_.sequence_proxy_.sub_sequences_)
        if (c->sequence_screen_id == screen->get_id())
            copy = c;
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->layers_.size(), sub->layers_.size());
    const rgba old{210, 40, 120, 255};
    std::vector<rgba> texels(16, old);
    copy->layers_.back()->textures_[0]->put_data(4, 4, texels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    for (sub_sequence* c : shows_.sequence_proxy_.sub_sequences_)
        c->fade_start_clock_ = timing::get_monotonic_ms() - 250000; // a quarter of the fade
    texels.assign(16, live);
    sub->layers_.back()->textures_[0]->put_data(4, 4, texels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    shows_.render(seconds(14), false, false);
    const ref::vec4 want = cross_blend(old, live, 0.25);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(texel(*sub->texture_, 16, 8)[i], want[i] * 255.0, 2.01) << "channel " << i;
    // The audio follows: the new picture's layers at the progress, the old at the rest.
    EXPECT_NEAR(sub->layers_.back()->volume_factor_, 0.25, 0.01);
    EXPECT_NEAR(copy->layers_.back()->volume_factor_, 0.75, 0.01);

    // The end of the fade stops the copy; a fade time of 0 never fades.
    for (sub_sequence* c : shows_.sequence_proxy_.sub_sequences_)
        c->fade_start_clock_ = timing::get_monotonic_ms() - 2000000;
    EXPECT_FALSE(shows_.sequence_proxy_.is_cross_fading());
    EXPECT_FALSE(copy->fading_);
    shows_.cft = 0.0;
    shows_.render(seconds(40), false, false);
    EXPECT_FALSE(shows_.sequence_proxy_.is_cross_fading());
}

TEST_F(show_render_test, cross_fade_targets_leave_out_blockers_decorative_and_free_screens)
{
    sg::object* plain = add_screen("Plain", 16, 16);
    sg::object* blocker = add_screen("Blocker", 16, 16);
    sg::object* decorative = add_screen("Decorative", 16, 16);
    sg::object* free = add_screen("Free", 16, 16);
    blocker->blend_mode_ = 3;
    decorative->display_mode_ = 1;
    s_->update_data(); // makes the sub-sequences
    s_->update_data(); // reads their screens
    s_->find_sub_sequence(free->get_id())->ite = true;
    std::vector<std::int32_t> screens;
    for (const sub_sequence* t : s_->cross_fade_targets())
        screens.push_back(t->sequence_screen_id);
    EXPECT_EQ(screens, (std::vector<std::int32_t>{plain->get_id()}));
}

TEST_F(show_render_test, free_sub_sequence_fades_jumps_over_120_frames_and_cuts_others)
{
    sg::object* screen = add_screen("Free", 32, 16);
    sub_sequence* p = screen_sub_sequence(screen->get_id());
    ASSERT_NE(p, nullptr);
    add_colour_layer(*p, {0, 0, 255, 255});
    p->ite = true;
    const auto place = [&](std::int64_t frame) {
        timing::time t;
        t.from_frame(frame);
        p->clock_.set_time(t);
        p->clock_.set_speed(0.0);
    };
    place(100);
    shows_.render(seconds(1), false, false);
    ASSERT_EQ(s_->free_render_proxies_.count(screen->get_id()), 1u);
    free_render_proxies& holder = *s_->free_render_proxies_.at(screen->get_id());
    EXPECT_EQ(holder.first->time_.to_frame(), 100);
    EXPECT_EQ(screen->texture_.get_shared(), p->texture_->get_shared()); // handed to the screen
    EXPECT_TRUE(p->ite);                                                  // restored after the render

    // Without a cross-fade time even a long jump cuts.
    place(400);
    shows_.render(seconds(1), false, false);
    EXPECT_FALSE(holder.second->is_cross_fading());

    shows_.cfe = true;
    shows_.cft = 2.0;
    place(520); // 120 frames: a cut
    shows_.render(seconds(1), false, false);
    EXPECT_FALSE(holder.second->is_cross_fading());
    place(641); // 121 frames: a fade
    shows_.render(seconds(1), false, false);
    EXPECT_TRUE(holder.second->is_cross_fading());
    EXPECT_EQ(holder.first->time_.to_frame(), 641);

    // No longer free: the holder goes in the next render.
    p->ite = false;
    shows_.render(seconds(1), false, false);
    EXPECT_EQ(s_->free_render_proxies_.count(screen->get_id()), 0u);
}

TEST_F(show_render_test, a_composition_gone_from_the_play_head_switches_its_mappings_off)
{
    sg::object* screen = add_screen("Screen", 32, 32);
    sub_sequence* sub = screen_sub_sequence(screen->get_id());
    sequence* compo = shows_.add_composition(false);
    ASSERT_TRUE(sub && compo);
    auto inner = add_colour_layer(*compo->find_sub_sequence(-1), {0, 255, 0, 255});
    auto outer = add_colour_layer(*sub, {0, 0, 0, 255});
    outer->set_media_mode(clip_kind::composition);
    outer->state_.comst.id = compo->ssd_id;
    outer->du = seconds(1.5);
    std::vector<std::pair<std::string, bool>> switched;
    render_hooks().set_mappings_active = [&](const std::string& path, bool on) { switched.emplace_back(path, on); };

    render(1, false);
    EXPECT_TRUE(switched.empty());
    shows_.render(seconds(2), false, false);
    const std::pair<std::string, bool> off{"</cid> " + std::to_string(inner->id) + " ", false};
    EXPECT_NE(std::find(switched.begin(), switched.end(), off), switched.end());
    for (const auto& [path, on] : switched)
        EXPECT_FALSE(on) << path;
}

/// A time code source that reports one packed time code for one id.
class fixed_time_code : public time_code_source {
public:
    bool current_time_code(std::int32_t id, std::int64_t& packed) const override
    {
        if (id != 3)
            return false;
        packed = value;
        return true;
    }
    std::int64_t value = 0;
};

TEST_F(show_render_test, a_free_running_composition_follows_its_time_code_beyond_the_threshold)
{
    sequence* compo = shows_.add_composition(false);
    ASSERT_NE(compo, nullptr);
    layer l("L", &data_);
    fixed_time_code tc;
    shows_.time_code_source_ = &tc;
    data_.time_code_sync_max_frame_offset = 2.0;
    const std::int64_t rate = timing::get_default_frame_rate();
    const double frame_ms = 1000000.0 / static_cast<double>(rate);
    tc.value = 10000; // 00:01:00:00
    l.pause_free_run();
    // Exactly on the threshold: left alone; beyond it: moved onto the time code.
    l.set_free_run_ms(60000 - static_cast<std::int64_t>(std::llround(2.0 * frame_ms)));
    const std::int64_t before = l.free_run_ms();
    if (std::fabs(static_cast<double>(60000 - before)) <= 2.0 * frame_ms) {
        shows_.follow_time_code(l, 3);
        EXPECT_EQ(l.free_run_ms(), before);
    }
    l.set_free_run_ms(50000);
    kesa::test::log_capture log;
    shows_.follow_time_code(l, 3);
    EXPECT_EQ(l.free_run_ms(), 60000);
    EXPECT_FALSE(log.containing("TC Re-Sync Composition").empty());
    l.set_free_run_ms(50000);
    shows_.follow_time_code(l, 4); // no such time code
    EXPECT_EQ(l.free_run_ms(), 50000);
    shows_.time_code_source_ = nullptr;
}

TEST_F(show_render_test, pre_roll_renders_every_clip_start_then_returns)
{
    sg::object* screen = add_screen("Screen", 16, 16);
    sub_sequence* sub = screen_sub_sequence(screen->get_id());
    ASSERT_NE(sub, nullptr);
    add_colour_layer(*sub, {0, 255, 0, 255})->ti = seconds(2);
    add_colour_layer(*sub, {0, 0, 255, 255})->ti = seconds(2);
    shows_.render(seconds(30), false, false);
    shows_.cfe = true;
    shows_.cft = 1.0;
    shows_.pre_roll_requested = true;
    shows_.render(seconds(30), false, false);
    EXPECT_FALSE(shows_.pre_roll_requested);
    EXPECT_TRUE(shows_.cfe);
    EXPECT_FALSE(data_.pre_rolling);
    EXPECT_FALSE(shows_.sequence_proxy_.is_cross_fading()); // the pre-roll's jumps never fade
}

TEST_F(show_render_test, clip_kinds_render_through_their_subsystems)
{
    sg::object* screen = add_screen("Screen", 16, 16);
    sub_sequence* sub = screen_sub_sequence(screen->get_id());
    ASSERT_NE(sub, nullptr);
    auto scheduler = add_colour_layer(*sub, {0, 0, 0, 255});
    auto input = add_colour_layer(*sub, {0, 0, 0, 255});
    scheduler->set_media_mode(clip_kind::scheduler);
    scheduler->state_.playlist_id = 6;
    input->set_media_mode(clip_kind::input_device);
    input->state_.input_id = 2;
    colours_.clear();
    gl::texture_rectangle live(false);
    std::vector<rgba> texels(4, rgba{255, 0, 0, 255});
    live.put_data(2, 2, texels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    std::vector<std::int32_t> playlists;
    render_hooks().render_playlist = [&](std::int32_t id, std::int32_t, std::int32_t) {
        playlists.push_back(id);
        glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        return true;
    };
    render_hooks().input_device_texture = [&](std::int32_t index) { return index == 2 ? &live : nullptr; };

    shows_.render(seconds(1), false, false);
    EXPECT_FALSE(playlists.empty());
    EXPECT_EQ(playlists.front(), 6);
    layer* scheduler_layer = sub->layers_[1];
    layer* input_layer = sub->layers_[2];
    EXPECT_EQ(texel(*scheduler_layer->textures_[0], 3, 3)[1], 255);
    EXPECT_EQ(input_layer->textures_[0]->get_shared(), live.get_shared());

    // Without their subsystems nothing is drawn and nothing fails.
    render_hooks() = {};
    shows_.render(seconds(1), false, false);
    EXPECT_FALSE(input_layer->rendered_);
}

/// A show bound to a scene with one screen, for the frame steps.
class show_frame_test : public show_render_test {
protected:
    void SetUp() override
    {
        glViewport(0, 0, kesa::test::shader_test_size, kesa::test::shader_test_size);
        show_ = std::make_unique<show_interface>();
        screen_ = add_screen("Screen", 32, 16);
        show_->set_scene_graph(&scene_);
        s_ = show_->show_data_.sequence_interface_.current_sequence();
        ASSERT_NE(s_, nullptr);
        s_->update_data();
        sub_ = s_->find_sub_sequence(screen_->get_id());
        ASSERT_NE(sub_, nullptr);
        clip_ = add_colour_layer(*sub_, {0, 0, 0, 255});
        show_->show_controller_.time_line_.time_current = seconds(1);
    }
    void TearDown() override
    {
        show_.reset();
        show_render_test::TearDown();
    }

    /// Renders a frame, then fills the colour layers and renders it again.
    void frame(bool low_res)
    {
        show_->render(0, low_res);
        fill_colour_layers();
        show_->render(0, low_res);
    }

    std::unique_ptr<show_interface> show_;
    sg::object* screen_ = nullptr;
    sub_sequence* sub_ = nullptr;
    std::shared_ptr<layer_container> clip_;
};

TEST_F(show_frame_test, steps_run_in_order_and_modules_refresh_in_theirs)
{
    std::vector<std::string> steps;
    show_render_hooks& hooks = render_hooks();
    hooks.update_ltc = [&](show_interface&) {
        steps.push_back("ltc");
        return false;
    };
    hooks.receive_free_run_sync = [&](show_interface&) { steps.push_back("receive"); };
    hooks.pre_check_pause_cue = [&](show_interface& s) {
        steps.push_back("pause");
        s.show_controller_.time_line_.time_current = seconds(2); // read after this step
    };
    hooks.refresh_module = [&](show_interface&, std::int32_t type) { steps.push_back(std::to_string(type)); };
    hooks.send_free_run_sync = [&](show_interface&) { steps.push_back("send"); };
    auto camera = sg::scene_graph::create_primitive(1, "");
    ASSERT_TRUE(camera);
    ASSERT_TRUE(scene_.assign_primitive_id(*camera));
    scene_.root().add_child(camera);

    show_->render(0, false);
    EXPECT_EQ(steps, (std::vector<std::string>{"ltc", "receive", "pause", "1", "0", "-4", "7", "4", "5", "2", "10",
                                               "send"}));
    EXPECT_EQ(show_->show_data_.sequence_interface_.last_rendered_time_, seconds(2));
    EXPECT_EQ(show_->camera_ids_, (std::vector<std::int32_t>{camera->get_id()}));

    // A screen added between frames asks the time line and the clip creator to refresh.
    show_->update_flags = 0;
    add_screen("Another", 16, 16);
    show_->render(0, false);
    EXPECT_EQ(show_->update_flags, (1u << 1) | (1u << 10));
}

TEST_F(show_frame_test, layer_view_plays_the_selected_layer_even_when_its_clip_is_transparent)
{
    set(*clip_, 5, 0.0);
    layer* selected = sub_->layers_.back();
    sub_->current_layer_id_ = selected->id;
    bool shown = false;
    render_hooks().layer_view_shown = [&](show_interface&) { return shown; };
    struct row {
        bool layer_view_shown;
        bool low_res;
        bool plays;
    } rows[] = {
        {true, true, true},
        {false, true, false},
        {true, false, false}, // full-size rendering has no Layer View
    };
    for (const row& r : rows) {
        shown = r.layer_view_shown;
        show_->render(0, r.low_res);
        EXPECT_EQ(selected->visible_now, r.plays) << "shown " << r.layer_view_shown << ", low res " << r.low_res;
    }
}

TEST_F(show_frame_test, a_snapshot_renders_full_size_and_writes_the_selected_layer)
{
    screen_->set_pixel_width(1920);
    screen_->set_pixel_height(1080);
    colours_.front().second = {10, 200, 30, 255};
    for (sub_sequence* other : s_->sub_sequences_)
        other->current_layer_id_ = -1;
    sub_->current_layer_id_ = sub_->layers_.back()->id;
    const std::string folder = kesa::test::make_temp_subdir("show_snapshots");
    directory_manager::instance().set_directory(7, folder);
    std::vector<std::string> added;
    render_hooks().media_file_added = [&](const std::string& path) { added.push_back(path); };

    frame(true);
    EXPECT_EQ(sub_->texture_->get_width(), 744); // low-res
    show_->snapshot_requested = true;
    show_->render(0, true);
    EXPECT_FALSE(show_->snapshot_requested);
    EXPECT_EQ(sub_->texture_->get_width(), 1920);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].rfind(folder + "/snapshot_", 0), 0u) << added[0];
    picture_rgba8 back;
    ASSERT_TRUE(load_png(added[0], back, false));
    EXPECT_EQ(back.data()[1], 200);
}

TEST_F(show_frame_test, export_writes_each_frame_then_reports_the_end_or_an_error)
{
    colours_.front().second = {200, 100, 50, 255};
    frame(false);
    render_job* job = show_->render_job_.get();
    ASSERT_EQ(show_->show_controller_.rendering_interface_.job_, job);
    job->sequences = &show_->show_data_.sequence_interface_;
    job->width = 8;
    job->height = 4;
    job->range_start = timing::time();
    job->range_end = seconds(0);
    job->range_end.from_frame(2);
    job->writer_kind = 2; // no encoder: frames are made, not stored
    job->sequence_id = s_->ssd_id;
    job->screen_id = screen_->get_id();
    render_job* j = job;
    std::int64_t refreshes = 0;
    show_->show_controller_.rendering_interface_.update_callback_func_ = [&](type::show_update_event& e) {
        refreshes += e.value == 1 && e.module_types == 1u ? 1 : 0;
    };
    timing::time zero;
    show_->show_data_.show_clock_.set_time(zero);
    show_->show_data_.show_clock_.set_speed(0.0);
    show_->show_controller_.rendering_interface_.is_rendering_ = true;
    for (int i = 0; i < 3; ++i) {
        show_->render(0, false);
        EXPECT_TRUE(show_->show_controller_.rendering_interface_.is_rendering_) << i;
    }
    EXPECT_EQ(j->frame_count, 3);
    EXPECT_DOUBLE_EQ(j->progress, 100.0);
    ASSERT_EQ(j->frame.size(), 8u * 4u * 3u);
    EXPECT_EQ(j->frame[0], 50); // blue first
    EXPECT_EQ(j->frame[2], 200);
    show_->render(0, false);
    EXPECT_FALSE(show_->show_controller_.rendering_interface_.is_rendering_);
    EXPECT_EQ(show_->render_status_, "Ready ");
    EXPECT_EQ(refreshes, 4);

    // A screen the sequence lacks ends the export at once; so does a range of one frame at its end.
    j->screen_id = 999;
    show_->show_controller_.rendering_interface_.is_rendering_ = true;
    show_->render(0, false);
    EXPECT_EQ(show_->render_status_, "An error occurred ");
    EXPECT_EQ(j->frame_count, 3);
    j->screen_id = screen_->get_id();
    j->range_start = j->range_end;
    EXPECT_EQ(j->render_frame(j->range_end), render_job::written);
    EXPECT_DOUBLE_EQ(j->progress, 100.0); // not a division by zero
}

/// Y, Cb, Cr of a colour as the recorders store it (BT.601, limited range).
std::array<int, 3> stored_ycbcr(const rgba& c)
{
    const int r = c[0], g = c[1], b = c[2];
    return {((66 * r + 129 * g + 25 * b + 128) >> 8) + 16, ((112 * b - 74 * g - 38 * r + 128) >> 8) + 128,
            ((112 * r - 94 * g - 18 * b + 128) >> 8) + 128};
}

TEST_F(show_frame_test, export_through_the_module_reads_back_the_screen_in_vci_and_mp4)
{
    KESA_REQUIRE_FFMPEG();
    const bool dual_pbo = config_singleton::get_toggle(menu_cs_vci_dual_pbo);
    config_singleton::set_toggle(menu_cs_vci_dual_pbo, false); // frames read into memory
    colours_.front().second = {200, 100, 50, 255};
    auto right = add_colour_layer(*sub_, {30, 60, 220, 255});
    set(*right, 0, 0.75); // the right half of the screen
    set(*right, 2, 0.5);
    frame(false);
    const rgba left_colour = texel(*sub_->texture_, 8, 8);
    const rgba right_colour = texel(*sub_->texture_, 24, 8);
    ASSERT_NE(left_colour, right_colour);

    const std::string folder = kesa::test::make_temp_subdir("show_export");
    rendering_interface& ri = show_->show_controller_.rendering_interface_;
    const auto at_frame = [](std::int64_t f) {
        timing::time t;
        t.frame_rate = 25000;
        t.from_frame(f);
        return t;
    };
    struct row {
        std::int32_t format;
        double width, height;
        std::int32_t msaa;
        std::int64_t in, out;
        const char* name;
    } rows[] = {
        {rendering_interface::vci, 32, 16, 4, 3, 5, "three.vci"},
        {rendering_interface::vci, 32, 16, 0, 4, 4, "one.vci"}, // in = out: one frame
        {rendering_interface::mp4, 64, 32, 0, 0, 2, "three.mp4"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        render_settings& s = ri.settings_;
        s.output_video_format = r.format;
        s.output_resolution = {r.width, r.height};
        s.msaa = r.msaa;
        s.rendering_mode = 0;
        s.sequence_id = s_->ssd_id;
        s.sub_sequence_id = screen_->get_id();
        s.frame_rate = 25000;
        s.time_in = at_frame(r.in);
        s.time_out = at_frame(r.out);
        s.file_name = folder + "/" + r.name;
        ri.start_render();
        ASSERT_TRUE(ri.is_rendering_);
        for (int i = 0; i < 10 && ri.is_rendering_; ++i)
            show_->render(0, false);
        EXPECT_FALSE(ri.is_rendering_);
        EXPECT_EQ(ri.status_text(), "Ready ");
        const int frames = static_cast<int>(r.out - r.in + 1);
        EXPECT_EQ(show_->render_job_->frame_count, frames);
        const int w = static_cast<int>(r.width), h = static_cast<int>(r.height);

        if (r.format == rendering_interface::vci) {
            video::vci_media_file_decoder d;
            ASSERT_TRUE(d.open_read_file(s.file_name, false, false));
            EXPECT_EQ(d.get_frame_count(), frames);
            EXPECT_EQ(d.get_video_format(), 2);
            EXPECT_EQ(d.get_width(), w);
            EXPECT_EQ(d.get_height(), h);
            EXPECT_DOUBLE_EQ(d.get_frame_rate(), 25.0);
            const std::size_t luma = static_cast<std::size_t>(w * h), chroma = luma / 4;
            for (int k = 0; k < frames; ++k) {
                std::vector<std::uint8_t> got;
                ASSERT_TRUE(d.get_frame_data(k, got)) << k;
                ASSERT_EQ(got.size(), luma + 2 * chroma);
                for (const auto& [x, colour] : {std::pair{8, left_colour}, std::pair{24, right_colour}}) {
                    const auto expected = stored_ycbcr(colour);
                    const std::size_t c = luma + 4 * static_cast<std::size_t>(w / 2) + x / 2;
                    EXPECT_NEAR(got[8 * static_cast<std::size_t>(w) + x], expected[0], 1) << "Y, x " << x;
                    EXPECT_NEAR(got[c], expected[2], 1) << "Cr, x " << x;
                    EXPECT_NEAR(got[c + chroma], expected[1], 1) << "Cb, x " << x;
                }
            }
        } else {
            EXPECT_EQ(kesa::test::ffprobe(s.file_name, "width"), std::to_string(w));
            EXPECT_EQ(kesa::test::ffprobe(s.file_name, "height"), std::to_string(h));
            EXPECT_EQ(kesa::test::ffprobe(s.file_name, "nb_read_frames", "v:0", "-count_frames"),
                      std::to_string(frames));
            const auto rgb = kesa::test::ffmpeg_frames(s.file_name, "rgb24");
            const std::size_t frame_bytes = static_cast<std::size_t>(w * h * 3);
            ASSERT_EQ(rgb.size(), frame_bytes * frames);
            for (int k = 0; k < frames; ++k)
                for (const auto& [x, colour] : {std::pair{16, left_colour}, std::pair{48, right_colour}})
                    for (int c = 0; c < 3; ++c)
                        EXPECT_NEAR(rgb[frame_bytes * k + (16 * static_cast<std::size_t>(w) + x) * 3 + c], colour[c], 8)
                            << "frame " << k << ", x " << x << ", channel " << c;
        }
    }

    // A frame the recorder cannot store ends the export with the error, uncounted.
    ri.settings_.output_video_format = rendering_interface::vci;
    ri.settings_.file_name = folder + "/no_such_folder/lost.vci";
    ri.start_render();
    ASSERT_TRUE(ri.is_rendering_);
    show_->render(0, false);
    EXPECT_FALSE(ri.is_rendering_);
    EXPECT_EQ(ri.status_text(), "An error occurred ");
    EXPECT_EQ(show_->render_job_->frame_count, 0);
    config_singleton::set_toggle(menu_cs_vci_dual_pbo, dual_pbo);
}

TEST_F(show_frame_test, colour_correction_gets_the_selected_clips)
{
    auto second = add_colour_layer(*sub_, {0, 0, 0, 255});
    clip_->na = "First";
    color_correction_interface& cc = color_correction_interface::instance();
    cc.set_target_mode(0);
    s_->select_containers({clip_->id}, false);
    show_->render(0, false);
    EXPECT_EQ(cc.get_target(1).label, "First");
    EXPECT_EQ(cc.get_target(1).record, clip_->state_.cccs);
    s_->select_containers({clip_->id, second->id}, false);
    show_->render(0, false);
    EXPECT_EQ(cc.get_target(1).label, "Multiple Clips Selected");
    EXPECT_EQ(cc.get_target(1).look_ids.size(), 2u);
    s_->deselect_all_containers();
    show_->render(0, false);
    EXPECT_EQ(cc.get_target(1).record, nullptr);
    EXPECT_EQ(cc.get_target(1).label, "");
}

} // namespace
} // namespace kesa::show
