#include "kesa/gl/texture.h"

#include <vector>

#include "gl_test_support.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;
using kesa::config_singleton;
using kesa::test::worker_context;

namespace {

std::vector<std::uint8_t> pattern(std::size_t bytes, std::uint8_t seed)
{
    std::vector<std::uint8_t> p(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(seed + 37 * i);
    return p;
}

// Level `level` of the texture as tightly packed bytes.
std::vector<std::uint8_t> read_back(texture& t, GLenum format, int components, int level = 0)
{
    GLint w = 0, h = 0, d = 0;
    glBindTexture(t.get_target(), t.gl_id());
    glGetTexLevelParameteriv(t.get_target(), level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(t.get_target(), level, GL_TEXTURE_HEIGHT, &h);
    glGetTexLevelParameteriv(t.get_target(), level, GL_TEXTURE_DEPTH, &d);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(w) * h * d * components);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(t.get_target(), level, format, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(t.get_target(), 0);
    return out;
}

using texture_test = kesa::test::texture_fixture;

TEST_F(texture_test, each_kind_is_filled_and_read_back_exactly)
{
    // 3 x 2 RGB rows are 9 bytes: tight packing is required to read them right.
    struct kind {
        const char* name;
        std::unique_ptr<texture> handle;
    };
    kind kinds[] = {
        {"2d", std::make_unique<texture_2d>(false)},
        {"rectangle", std::make_unique<texture_rectangle>(false)},
        {"ui", std::make_unique<texture_ui>(true)},
        {"indexed", std::make_unique<texture_indexed>(true)},
    };
    for (auto& k : kinds) {
        SCOPED_TRACE(k.name);
        texture& t = *k.handle;
        const auto rgb = pattern(3 * 2 * 3, 11);
        t.put_data(3, 2, rgb.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, false);
        ASSERT_TRUE(t.is_valid());
        EXPECT_EQ(t.get_width(), 3);
        EXPECT_EQ(t.get_height(), 2);
        EXPECT_EQ(t.get_depth(), 1);
        EXPECT_EQ(t.get_format(), static_cast<std::uint32_t>(GL_RGB8));
        EXPECT_EQ(t.memory_size(), 3u * 2u * 3u);
        EXPECT_EQ(read_back(t, GL_RGB, 3), rgb);

        // Same shape: the name stays and the pixels are replaced.
        const GLuint name = t.gl_id();
        const auto again = pattern(3 * 2 * 3, 200);
        t.put_data(3, 2, again.data(), GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, false);
        EXPECT_EQ(t.gl_id(), name);
        EXPECT_EQ(read_back(t, GL_RGB, 3), again);

        // Empty storage of the same shape uploads nothing.
        t.put_data(3, 2, nullptr, GL_RGB, GL_RGB8, GL_UNSIGNED_BYTE, false);
        EXPECT_EQ(read_back(t, GL_RGB, 3), again);

        // Another shape is new storage.
        const auto rgba = pattern(5 * 1 * 4, 3);
        t.put_data(5, 1, rgba.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
        EXPECT_EQ(t.get_width(), 5);
        EXPECT_TRUE(t.has_alpha());
        EXPECT_EQ(read_back(t, GL_RGBA, 4), rgba);

        // A target of the right shape is left as it is; another shape is made.
        t.ensure_size(5, 1, GL_RGBA8);
        EXPECT_EQ(read_back(t, GL_RGBA, 4), rgba);
        t.ensure_size(2, 3, GL_RGBA8);
        EXPECT_EQ(t.get_width(), 2);
        EXPECT_EQ(t.get_height(), 3);
    }

    texture_3d volume(false);
    const auto slice = pattern(3 * 2 * 4, 90);
    volume.allocate(3, 2, 2, GL_RGBA8);
    volume.put_data(3, 2, 2, 1, 1, slice.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
    EXPECT_EQ(volume.get_depth(), 2);
    EXPECT_EQ(volume.memory_size(), 3u * 2u * 2u * 4u);
    const auto both = read_back(volume, GL_RGBA, 4);
    ASSERT_EQ(both.size(), 2 * slice.size());
    EXPECT_EQ(std::vector<std::uint8_t>(both.begin() + slice.size(), both.end()), slice);
}

TEST_F(texture_test, rectangle_storage_fills_from_the_bound_pixel_buffer)
{
    const auto rgba = pattern(4 * 4 * 4, 7);
    GLuint buffer = 0;
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, buffer);
    glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(rgba.size()), rgba.data(), GL_STREAM_DRAW);
    texture_rectangle t(true);
    t.put_data(4, 4, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, true);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    EXPECT_EQ(read_back(t, GL_RGBA, 4), rgba);
}

TEST_F(texture_test, copies_share_a_record_until_one_is_reset)
{
    texture_ui ui(true);
    const auto rgba = pattern(400 * 2 * 4, 1);
    ui.put_data(400, 2, rgba.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    ui.set_divisor(2);
    ui.set_flipped(true);

    auto copy = ui.clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type(), texture::type_ui);
    EXPECT_TRUE(copy->is_a(texture::type_2d));
    EXPECT_TRUE(copy->is_flipped());
    EXPECT_EQ(copy->width(), 200);
    EXPECT_EQ(copy->get_shared(), ui.get_shared());

    copy->reset();
    EXPECT_FALSE(copy->is_valid());
    EXPECT_FALSE(copy->is_data_valid());
    EXPECT_TRUE(copy->get_shared()->managed_);
    EXPECT_TRUE(ui.is_valid());
    EXPECT_EQ(read_back(ui, GL_RGBA, 4), rgba);

    ui.set_divisor(0);
    EXPECT_EQ(ui.width(), 400);

    texture_rectangle a(false);
    texture_rectangle b(false);
    a.put_data(2, 2, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    const GLuint name = a.gl_id();
    b.swap(a);
    EXPECT_FALSE(a.is_valid());
    EXPECT_EQ(b.gl_id(), name);
    a = b;
    EXPECT_EQ(a.gl_id(), name);
}

TEST_F(texture_test, type_table)
{
    struct row {
        std::unique_ptr<texture> t;
        std::int32_t type;
        std::vector<std::int32_t> is_a;
        bool rectangle;
    };
    row rows[] = {
        {std::make_unique<texture_2d>(false), 1, {1}, false},
        {std::make_unique<texture_3d>(false), 2, {2}, false},
        {std::make_unique<texture_rectangle>(false), 4, {4}, true},
        {std::make_unique<texture_indexed>(false), 7, {7, 4}, false},
        {std::make_unique<texture_ui>(false), 8, {8, 1}, false},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(r.t->type(), r.type);
        for (std::int32_t id : {1, 2, 4, 7, 8}) {
            const bool expected = std::find(r.is_a.begin(), r.is_a.end(), id) != r.is_a.end();
            EXPECT_EQ(r.t->is_a(id), expected) << id;
        }
        EXPECT_EQ(r.t->is_rectangle_type(), r.rectangle);
        auto c = r.t->clone();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->type(), r.type);
        EXPECT_EQ(c->get_target(), r.t->get_target());
    }
}

TEST_F(texture_test, failures_are_reported_and_change_nothing)
{
    kesa::test::log_capture log;
    texture_2d t(false);
    t.put_data(0, 4, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    EXPECT_FALSE(t.is_data_valid());
    EXPECT_EQ(t.gl_id(), 0u);
    EXPECT_EQ(log.containing("width_p > 0 && height_p > 0").size(), 1u);
    EXPECT_EQ(log.containing("valid_").size(), 1u);

    texture_3d v(false);
    v.put_data(2, 2, 0, 0, 1, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
    EXPECT_FALSE(v.is_valid());
    EXPECT_EQ(log.containing("width_ > 0 && height_ > 0 && depth_ > 0").size(), 1u);

    t.bind(); // through a handle without storage: named and bound, but reported
    EXPECT_TRUE(t.is_valid());
    EXPECT_EQ(log.containing("data_valid_").size(), 1u);
    t.unbind();

    texture_rectangle r(false);
    r.put_data(2, 2, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    EXPECT_FALSE(r.generate_mipmaps());
    EXPECT_EQ(log.containing("Texture type does not support mipmapping.").size(), 1u);
    EXPECT_FALSE(r.sync_wait()); // no fence
}

TEST_F(texture_test, mipmaps_average_the_levels_below)
{
    texture_ui t(true);
    // Four 1x1 blocks of a 2x2 image: level 1 is their mean.
    const std::uint8_t px[] = {0, 0, 0, 255, 200, 100, 40, 255, 100, 200, 80, 255, 20, 60, 240, 255};
    t.put_data(2, 2, px, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    ASSERT_TRUE(t.generate_mipmaps());
    const auto level1 = read_back(t, GL_RGBA, 4, 1);
    ASSERT_EQ(level1.size(), 4u);
    EXPECT_NEAR(level1[0], 80, 1);
    EXPECT_NEAR(level1[1], 90, 1);
    EXPECT_NEAR(level1[2], 90, 1);
    EXPECT_EQ(level1[3], 255);
}

TEST_F(texture_test, a_reader_waits_on_the_fence_of_the_writer)
{
    texture_2d t(false);
    t.put_data(1, 1, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    glFinish();
    worker_context writer;
    const std::uint8_t px[] = {9, 8, 7, 6};
    writer.run([&](gl_context&) {
        t.put_data(1, 1, px, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
        t.insert_fence();
        glFlush();
    });
    EXPECT_TRUE(t.sync_wait());
    EXPECT_FALSE(t.sync_wait());
    EXPECT_EQ(read_back(t, GL_RGBA, 4), std::vector<std::uint8_t>(px, px + 4));
}

TEST_F(texture_test, a_handle_dropped_without_a_context_is_deleted_on_the_owning_context)
{
    worker_context bare(false);
    auto unmanaged = std::make_unique<texture_2d>(false);
    unmanaged->put_data(2, 2, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    const GLuint name = unmanaged->gl_id();
    bare.run_bare([&] { unmanaged.reset(); });
    EXPECT_TRUE(glIsTexture(name)); // untouched by the thread without a context
    EXPECT_EQ(manager_->pending_deletions(), 1u);
    manager_->GC();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(manager_->pending_deletions(), 0u);

    // A worker with its own context deletes it there at once (shared names).
    worker_context worker;
    auto other = std::make_unique<texture_2d>(false);
    other->put_data(2, 2, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    const GLuint other_name = other->gl_id();
    glFinish();
    worker.run([&](gl_context&) {
        other.reset();
        glFinish();
    });
    EXPECT_FALSE(glIsTexture(other_name));
    EXPECT_EQ(manager_->pending_deletions(), 0u);
}

TEST_F(texture_test, preferred_colour_format_follows_the_context_and_the_ldr_toggle)
{
    EXPECT_EQ(preferred_color_format(), static_cast<std::uint32_t>(GL_RGBA));
    main_->get_context().set_deep_color(true);
    EXPECT_EQ(preferred_color_format(), static_cast<std::uint32_t>(GL_RGBA16F));
    config_singleton::set_toggle(kesa::menu_cs_force_ldr_timeline, true);
    EXPECT_EQ(preferred_color_format(), static_cast<std::uint32_t>(GL_RGBA));
    config_singleton::set_toggle(kesa::menu_cs_force_ldr_timeline, false);
    main_->get_context().set_deep_color(false);
}

} // namespace
