#include "kesa/gl/framebuffer.h"

#include <new>
#include <vector>

#include "gl_test_support.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;
using kesa::test::rgba;
using kesa::test::worker_context;

namespace {

using framebuffer_test = kesa::test::texture_fixture;

// Fills the current viewport at `depth` (-1 near, 1 far) with identity matrices.
void fill_viewport(const rgba& c, float depth = 0.0f)
{
    glColor4ub(c[0], c[1], c[2], c[3]);
    glBegin(GL_QUADS);
    glVertex3f(-1, -1, depth);
    glVertex3f(1, -1, depth);
    glVertex3f(1, 1, depth);
    glVertex3f(-1, 1, depth);
    glEnd();
}

std::vector<rgba> texels(const texture& t)
{
    std::vector<rgba> out(static_cast<std::size_t>(t.get_width()) * t.get_height() * t.get_depth());
    glBindTexture(t.get_target(), t.get_shared()->gl_id_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(t.get_target(), 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(t.get_target(), 0);
    return out;
}

rgba at(const std::vector<rgba>& image, int width, int x, int y)
{
    return image[static_cast<std::size_t>(y) * width + x];
}

const rgba red{255, 0, 0, 255};
const rgba green{0, 255, 0, 255};
const rgba blue{0, 0, 255, 255};
const rgba black{0, 0, 0, 0};

TEST_F(framebuffer_test, draws_into_the_attached_texture_within_the_pushed_viewport)
{
    texture_rectangle target(true);
    target.allocate(8, 8, GL_RGBA8);
    GLint viewport_before[4];
    glGetIntegerv(GL_VIEWPORT, viewport_before);

    framebuffer fb;
    fb.bind();
    fb.attach(target);
    EXPECT_TRUE(fb.texture_matches(8, 8, GL_RGBA8));
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    fb.push_viewport(0, 0, 4, 4);
    fill_viewport(red);
    fb.push_viewport(4, 4, 4, 4);
    fill_viewport(green);
    fb.pop_viewport();
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 4); // the outer push again
    fb.pop_viewport();
    fb.pop_viewport(); // nothing left to pop: nothing happens
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(std::vector<GLint>(viewport, viewport + 4), std::vector<GLint>(viewport_before, viewport_before + 4));
    fb.unbind();
    GLint draw_binding = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_binding);
    EXPECT_EQ(draw_binding, 0);

    const auto image = texels(target);
    EXPECT_EQ(at(image, 8, 0, 0), red);
    EXPECT_EQ(at(image, 8, 3, 3), red);
    EXPECT_EQ(at(image, 8, 5, 6), green);
    EXPECT_EQ(at(image, 8, 2, 6), black);
    EXPECT_EQ(at(image, 8, 6, 2), black);

    // A slice of a 3D texture: the others stay as they were.
    texture_3d volume(false);
    volume.allocate(2, 2, 3, GL_RGBA8);
    fb.bind();
    for (int slice = 0; slice < 3; ++slice) {
        fb.attach_texture(volume, 0, slice);
        glClearColor(0, 0, slice == 1 ? 1.0f : 0.0f, 0);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    fb.unbind();
    const auto slices = texels(volume);
    EXPECT_EQ(slices[0], black);
    EXPECT_EQ(slices[4], (rgba{0, 0, 255, 0}));
    EXPECT_EQ(slices[8], black);
}

TEST_F(framebuffer_test, multisampled_drawing_with_depth_is_resolved_into_the_texture)
{
    texture_rectangle small(true);
    small.allocate(8, 8, GL_RGBA8);
    texture_rectangle target(true);
    target.allocate(16, 16, GL_RGBA8);

    framebuffer fb(4, true);
    fb.bind();
    fb.attach(small); // buffers of 8 x 8 first: the next attach must give them 16 x 16
    fb.attach(target);
    fb.attach_depth();
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 4);
    fb.push_viewport(0, 0, 16, 16);
    glClearColor(0, 0, 0, 0);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_MULTISAMPLE); // the main window turns it off
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // A near red triangle over the lower-left half, then a far blue quad:
    // blue only where red is not.
    glColor4ub(255, 0, 0, 255);
    glBegin(GL_TRIANGLES);
    glVertex3f(-1, -1, -0.5f);
    glVertex3f(1, -1, -0.5f);
    glVertex3f(-1, 1, -0.5f);
    glEnd();
    fill_viewport(blue, 0.5f);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_MULTISAMPLE);
    fb.blit_resolve();
    fb.pop_viewport();
    fb.unbind();

    const auto image = texels(target);
    EXPECT_EQ(at(image, 16, 2, 2), red);
    EXPECT_EQ(at(image, 16, 13, 13), blue);
    EXPECT_EQ(at(image, 16, 13, 1), red);
    // The edge samples mix both colours.
    int mixed = 0;
    for (int x = 0; x < 16; ++x) {
        const rgba p = at(image, 16, x, 15 - x);
        if (p[0] > 0 && p[0] < 255 && p[2] > 0 && p[2] < 255)
            ++mixed;
    }
    EXPECT_GT(mixed, 8);

    // Without samples a resolve does nothing.
    framebuffer plain(0, true);
    plain.bind();
    plain.attach(small);
    plain.blit_resolve();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    plain.unbind();
}

TEST_F(framebuffer_test, managed_binds_nest_and_misuse_is_reported)
{
    kesa::test::log_capture log;
    gl_context& context = main_->get_context();
    texture_rectangle target(true);
    target.allocate(2, 2, GL_RGBA8);
    framebuffer outer;
    framebuffer inner;
    framebuffer unmanaged(0, false);

    outer.bind();
    auto* outer_record = context.bound_framebuffer();
    ASSERT_NE(outer_record, nullptr);
    inner.bind();
    unmanaged.bind(); // not in the chain
    EXPECT_NE(context.bound_framebuffer(), outer_record);
    unmanaged.unbind();
    inner.bind(); // twice: reported, the first binding stays
    EXPECT_EQ(log.containing("!is_bound_").size(), 1u);
    inner.unbind();
    EXPECT_EQ(context.bound_framebuffer(), outer_record);
    GLint read_binding = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_binding);
    EXPECT_EQ(static_cast<GLuint>(read_binding), outer_record->read_fbo_);
    outer.unbind();
    EXPECT_EQ(context.bound_framebuffer(), nullptr);

    outer.unbind();
    outer.attach(target);
    outer.detach();
    outer.attach_depth();
    outer.detach_depth();
    EXPECT_EQ(log.containing("Assertion: is_bound_\n").size(), 3u); // unbind, depth attach, depth detach
    EXPECT_EQ(log.containing("is_bound_ && tex.is_valid() && attachment < max_color_attachments").size(), 1u);
    EXPECT_EQ(log.containing("is_bound_ && attachment < max_color_attachments").size(), 1u);

    outer.bind();
    outer.attach(target);
    texture_rectangle empty(true);
    outer.attach(empty, 0); // invalid: the colour texture stays
    outer.attach(target, 8);
    outer.create_renderbuffer(10, GL_RGBA8);
    EXPECT_EQ(log.containing("index < max_renderbuffers").size(), 1u);
    EXPECT_TRUE(outer.texture_matches(2, 2, GL_RGBA8));
    EXPECT_EQ(outer.get_color_texture().get_shared(), target.get_shared());
    outer.detach();
    EXPECT_FALSE(outer.texture_matches(2, 2, GL_RGBA8));
    EXPECT_FALSE(outer.get_color_texture().is_valid());
    outer.unbind();

    // No context on this thread: every operation is reported and does nothing.
    worker_context bare(false);
    bare.run_bare([&] {
        kesa::test::log_capture here;
        outer.bind();
        EXPECT_EQ(outer.push_viewport(0, 0, 1, 1), nullptr);
        EXPECT_FALSE(here.containing("Assertion: context\n").empty());
    });
}

TEST_F(framebuffer_test, a_framebuffer_destroyed_here_releases_its_objects_in_another_context_there)
{
    worker_context worker;
    auto fb = std::make_unique<framebuffer>();
    fb->bind();
    fb->unbind();
    const GLuint main_name = fb->context_data()->read_fbo_;
    GLuint worker_name = 0;
    worker.run([&](gl_context&) {
        fb->bind();
        fb->unbind();
        worker_name = fb->context_data()->read_fbo_;
        EXPECT_TRUE(glIsFramebuffer(worker_name));
    });

    fb.reset();
    EXPECT_FALSE(glIsFramebuffer(main_name));
    worker.run([&](gl_context& context) {
        EXPECT_TRUE(glIsFramebuffer(worker_name)); // waits for the context's turn
        context.release_current();                 // runs it
        context.make_current();
        EXPECT_FALSE(glIsFramebuffer(worker_name));
    });
    kesa::test::log_capture log;
    free_managed_framebuffers(); // nothing left: nothing to report
    EXPECT_TRUE(log.containing("Left with").empty());
}

TEST_F(framebuffer_test, a_late_release_never_takes_the_objects_of_a_framebuffer_made_at_the_same_address)
{
    worker_context worker;
    alignas(framebuffer) unsigned char storage[sizeof(framebuffer)];
    auto* first = new (storage) framebuffer();
    worker.run([&](gl_context&) {
        first->bind();
        first->unbind();
    });
    first->~framebuffer(); // the worker's record is released by a command still queued there

    auto* second = new (storage) framebuffer();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    texture_rectangle target(true);
    target.allocate(2, 2, GL_RGBA8);
    glFinish();
    worker.run([&](gl_context& context) {
        second->bind();
        second->attach(target);
        const GLuint name = second->context_data()->read_fbo_;
        second->unbind();
        context.release_current(); // runs the first framebuffer's release
        context.make_current();
        EXPECT_EQ(second->context_data()->read_fbo_, name);
        EXPECT_TRUE(glIsFramebuffer(name));
        second->bind();
        glClearColor(0, 1, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        second->unbind();
        glFinish();
        second->~framebuffer(); // current here: released at once
    });
    EXPECT_EQ(texels(target)[0], green);
}

TEST_F(framebuffer_test, deleting_the_objects_reaches_every_context_and_shutdown_frees_the_managed_ones)
{
    worker_context worker;
    framebuffer fb;
    fb.bind();
    fb.unbind();
    worker.run([&](gl_context&) {
        fb.bind();
        fb.unbind();
    });
    fb.delete_fbos();
    EXPECT_EQ(fb.context_data()->read_fbo_, 0u);
    worker.run([&](gl_context& context) {
        const GLuint name = fb.context_data()->read_fbo_;
        EXPECT_NE(name, 0u);
        context.swap_buffers(); // runs the posted deletion
        EXPECT_EQ(fb.context_data()->read_fbo_, 0u);
        EXPECT_FALSE(glIsFramebuffer(name));
    });
    fb.bind(); // named again
    const GLuint again = fb.context_data()->read_fbo_;
    EXPECT_TRUE(glIsFramebuffer(again));
    fb.unbind();

    // An output window frees the objects of its managed framebuffers only.
    framebuffer unmanaged(0, false);
    unmanaged.bind();
    unmanaged.unbind();
    main_->get_context().release_framebuffers(true);
    EXPECT_EQ(fb.context_data()->read_fbo_, 0u);
    EXPECT_NE(unmanaged.context_data()->read_fbo_, 0u);
    fb.bind();
    fb.unbind();
    const GLuint managed_name = fb.context_data()->read_fbo_;

    kesa::test::log_capture log;
    free_managed_framebuffers();
    EXPECT_EQ(log.containing("Left with 2 framebuffers.").size(), 1u);
    EXPECT_FALSE(glIsFramebuffer(managed_name));
    EXPECT_NE(unmanaged.context_data()->read_fbo_, 0u);
}

} // namespace
