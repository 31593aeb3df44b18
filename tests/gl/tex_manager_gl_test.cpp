#include "kesa/gl/tex_manager.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "gl_test_support.h"
#include "kesa/gl/framebuffer.h"
#include "kesa/gl/pbo_buffers.h"
#include "kesa/gl/texture.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;
using kesa::config_singleton;
using kesa::test::rgba;
using kesa::test::worker_context;

namespace {

constexpr double gigabyte = 1073741824.0;

class tex_manager_test : public kesa::test::texture_fixture {
protected:
    void TearDown() override
    {
        config_singleton::instance().set_gpu_cache_max_size(2.0);
        config_singleton::instance().set_gpu_persistent_mapped_pbo(true);
        texture_fixture::TearDown();
    }

    /// Sets the cache limit of every pool to `bytes`.
    static void set_limit(double bytes) { config_singleton::instance().set_gpu_cache_max_size(bytes / gigabyte); }
};

std::vector<std::uint8_t> pattern(std::size_t bytes, std::uint8_t seed)
{
    std::vector<std::uint8_t> p(bytes);
    for (std::size_t i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(seed + 13 * i);
    return p;
}

std::vector<std::uint8_t> read_back(const texture& t)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(t.get_width()) * t.get_height() * 4);
    glBindTexture(t.get_target(), t.get_shared()->gl_id_);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(t.get_target(), 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    glBindTexture(t.get_target(), 0);
    return out;
}

// A managed 2D texture of `size` x `size` RGBA8 with storage (pooled
// storage of that shape when there is some), dropped at once; its GL name.
GLuint release_managed(int size)
{
    texture_2d t(true);
    t.put_data(size, size, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    return t.gl_id();
}

TEST_F(tex_manager_test, released_storage_serves_the_next_request_of_the_same_shape)
{
    GLuint name = 0;
    {
        texture_2d t(true);
        t.put_data(64, 32, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
        name = t.gl_id();
        EXPECT_EQ(manager_->tracked_count(), 1u);
        t.insert_fence(); // a reader that never waited: the fence travels with the storage
    }
    EXPECT_EQ(manager_->tracked_count(), 0u);
    EXPECT_EQ(manager_->texture_pool_count(), 1u);
    EXPECT_EQ(manager_->texture_pool_bytes(), 64u * 32u * 4u);
    EXPECT_EQ(manager_->pending_deletions(), 0u);
    EXPECT_DOUBLE_EQ(manager_->fullness(), 8192.0 / 2147483648.0);

    // Another target, another depth or another format: not taken.
    texture_rectangle other_target(true);
    other_target.put_data(64, 32, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    texture_2d other_format(true);
    other_format.put_data(64, 32, nullptr, GL_RGBA, GL_RGBA16F, GL_FLOAT, false);
    EXPECT_EQ(manager_->get_recycled(64, 32, 2, GL_RGBA8, GL_TEXTURE_2D), nullptr);
    EXPECT_NE(other_target.gl_id(), name);
    EXPECT_NE(other_format.gl_id(), name);
    EXPECT_EQ(manager_->texture_pool_count(), 1u);

    kesa::test::log_capture log;
    texture_2d again(true);
    const auto pixels = pattern(64 * 32 * 4, 5);
    again.put_data(64, 32, pixels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    EXPECT_EQ(again.gl_id(), name);
    EXPECT_EQ(manager_->texture_pool_count(), 0u);
    EXPECT_EQ(manager_->texture_pool_bytes(), 0u);
    EXPECT_EQ(read_back(again), pixels);
    again.insert_fence(); // the stale fence was waited on and dropped
    EXPECT_TRUE(log.containing("fence_id_ == 0").empty());
    EXPECT_TRUE(again.sync_wait());

    // Unmanaged storage is deleted at once, managed 3D storage is queued.
    GLuint unmanaged_name = 0;
    {
        texture_2d unmanaged(false);
        unmanaged.put_data(64, 32, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
        unmanaged_name = unmanaged.gl_id();
    }
    EXPECT_FALSE(glIsTexture(unmanaged_name));
    GLuint volume_name = 0;
    {
        texture_3d volume(true);
        volume.allocate(4, 4, 4, GL_RGBA8);
        volume_name = volume.gl_id();
    }
    EXPECT_EQ(manager_->texture_pool_count(), 0u);
    EXPECT_EQ(manager_->pending_deletions(), 1u);
    EXPECT_TRUE(glIsTexture(volume_name));
    manager_->GC();
    EXPECT_FALSE(glIsTexture(volume_name));
}

TEST_F(tex_manager_test, the_texture_pool_evicts_its_oldest_entries_beyond_the_limit)
{
    set_limit(3 * 4096);
    kesa::test::log_capture log;
    std::vector<texture_2d> textures(4, texture_2d(true));
    std::vector<GLuint> names;
    for (auto& t : textures) {
        t.reset();
        t.put_data(32, 32, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
        names.push_back(t.gl_id());
    }
    for (int i = 0; i < 3; ++i)
        textures[static_cast<std::size_t>(i)].reset();
    EXPECT_EQ(manager_->texture_pool_count(), 3u);
    EXPECT_TRUE(log.containing("Tex manager full").empty());
    textures[3].reset();
    const GLuint a = names[0], b = names[1], c = names[2], d = names[3];
    EXPECT_EQ(manager_->texture_pool_count(), 3u);
    EXPECT_EQ(manager_->texture_pool_bytes(), 3u * 4096u);
    EXPECT_DOUBLE_EQ(manager_->fullness(), 1.0);
    const auto lines = log.containing("Tex manager full, releasing textures : ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find("1.52588e-05 GB"), std::string::npos) << lines[0].message; // 16 KiB
    manager_->GC();
    EXPECT_FALSE(glIsTexture(a));
    for (GLuint kept : {b, c, d})
        EXPECT_TRUE(glIsTexture(kept));

    // Taken in release order: the oldest matching entry first.
    {
        texture_2d t(true);
        t.put_data(32, 32, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
        EXPECT_EQ(t.gl_id(), b);
        t.set_recyclable(false); // goes to deletion, not back to the pool
    }
    EXPECT_EQ(manager_->texture_pool_count(), 2u);

    // One entry larger than the whole limit empties the pool, itself included.
    const GLuint big = release_managed(64);
    EXPECT_EQ(manager_->texture_pool_count(), 0u);
    EXPECT_EQ(manager_->texture_pool_bytes(), 0u);
    EXPECT_EQ(log.containing("Tex manager full, releasing textures : ").size(), 4u);
    manager_->GC();
    for (GLuint gone : {b, c, d, big})
        EXPECT_FALSE(glIsTexture(gone));
}

TEST_F(tex_manager_test, framebuffers_are_pooled_by_the_shape_of_their_colour_texture)
{
    config_singleton::set_toggle(kesa::menu_cs_render_target_recycler, true);
    auto fb = manager_->allocate_FB(16, 8, GL_RGBA8);
    ASSERT_NE(fb, nullptr);
    EXPECT_TRUE(fb->texture_matches(16, 8, GL_RGBA8));
    fb->bind();
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    fb->unbind();
    const std::vector<std::uint8_t> green = [] {
        std::vector<std::uint8_t> p;
        for (int i = 0; i < 16 * 8; ++i)
            p.insert(p.end(), {0, 255, 0, 255});
        return p;
    }();
    EXPECT_EQ(read_back(fb->get_color_texture()), green);

    framebuffer* const address = fb.get();
    manager_->release_FB(fb);
    EXPECT_EQ(fb, nullptr);
    EXPECT_EQ(manager_->framebuffer_pool_count(), 1u);
    EXPECT_EQ(manager_->framebuffer_pool_bytes(), 16u * 8u * 4u);

    auto other = manager_->allocate_FB(8, 8, GL_RGBA8);
    EXPECT_NE(other.get(), address);
    auto same = manager_->allocate_FB(16, 8, GL_RGBA8);
    EXPECT_EQ(same.get(), address);
    EXPECT_EQ(manager_->framebuffer_pool_bytes(), 0u);
    EXPECT_EQ(read_back(same->get_color_texture()), green); // the same storage

    // A framebuffer without colour storage is not pooled.
    auto bare = std::make_shared<framebuffer>();
    manager_->release_FB(bare);
    EXPECT_EQ(bare, nullptr);
    EXPECT_EQ(manager_->framebuffer_pool_count(), 0u);

    // Beyond the limit the oldest go first.
    kesa::test::log_capture log;
    set_limit(16 * 8 * 4);
    manager_->release_FB(same);
    manager_->release_FB(other);
    EXPECT_EQ(manager_->framebuffer_pool_count(), 1u);
    EXPECT_EQ(log.containing("Framebuffer manager full, releasing framebuffer : ").size(), 1u);

    // With the recycler off a new one is made even when one is pooled.
    config_singleton::set_toggle(kesa::menu_cs_render_target_recycler, false);
    auto fresh = manager_->allocate_FB(8, 8, GL_RGBA8);
    EXPECT_EQ(manager_->framebuffer_pool_count(), 1u);

    // After the manager's destruction released storage makes no new one.
    manager_->GC();
    tex_manager::destroy_instance();
    EXPECT_EQ(tex_manager::get_if_alive(), nullptr);
    fresh.reset();
    release_managed(4);
    EXPECT_FALSE(tex_manager::has_instance());
    manager_ = &tex_manager::instance();
    EXPECT_FALSE(tex_manager::is_destroyed());
}

TEST_F(tex_manager_test, pixel_buffer_sets_feed_textures_and_are_pooled_by_size_count_and_persistence)
{
    auto set = manager_->allocate_pbo(4 * 4 * 4, 3);
    ASSERT_NE(set, nullptr);
    ASSERT_TRUE(set->valid_);
    ASSERT_EQ(set->count(), 3);
    EXPECT_TRUE(set->persistent_);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(glIsBuffer(set->buffer_id(i)));
        ASSERT_NE(set->buffer_ptrs_[static_cast<std::size_t>(i)], nullptr);
    }
    kesa::test::log_capture log;
    EXPECT_EQ(set->buffer_id(3), 0u);
    EXPECT_EQ(log.containing("valid_ && buffer_idx >= 0 && buffer_idx < buffer_ids_.size()").size(), 1u);
    EXPECT_FALSE(set->wait(1)); // no fence: no wait

    // Written through the persistent mapping, uploaded from the bound buffer.
    const auto pixels = pattern(4 * 4 * 4, 9);
    std::memcpy(set->buffer_ptrs_[1], pixels.data(), pixels.size());
    texture_rectangle t(true);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, set->buffer_id(1));
    t.put_data(4, 4, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, true);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    set->fences_[1].insert();
    EXPECT_EQ(read_back(t), pixels);
    glFinish();
    EXPECT_FALSE(set->wait(1)); // already signalled
    EXPECT_FALSE(set->fences_[1].is_pending());

    set->fences_[2].insert();
    pbo_buffers* const address = set.get();
    manager_->release_pbo(std::move(set));
    EXPECT_EQ(manager_->pbo_pool_count(), 1u);
    EXPECT_EQ(manager_->pbo_pool_bytes(), 3u * 64u);
    auto two = manager_->allocate_pbo(64, 2); // another count
    EXPECT_NE(two.get(), address);
    EXPECT_EQ(manager_->pbo_pool_count(), 1u);
    auto again = manager_->allocate_pbo(64, 3);
    EXPECT_EQ(again.get(), address);
    EXPECT_FALSE(again->fences_[2].is_pending()); // waited for before it was handed out

    // Another persistence: the pooled set is dropped and a new one made.
    manager_->release_pbo(std::move(again));
    config_singleton::instance().set_gpu_persistent_mapped_pbo(false);
    auto mapped = manager_->allocate_pbo(64, 3);
    EXPECT_EQ(log.containing("PBO Persistence change detected!!!").size(), 1u);
    EXPECT_FALSE(mapped->persistent_);
    EXPECT_EQ(mapped->buffer_ptrs_[0], nullptr);
    EXPECT_EQ(manager_->pbo_pool_count(), 0u);

    // The eviction line names the limit (2 KiB here), not what the pool holds.
    set_limit(2048);
    auto big = manager_->allocate_pbo(1024, 3);
    manager_->release_pbo(std::move(big));
    EXPECT_EQ(manager_->pbo_pool_count(), 0u);
    const auto lines = log.containing("Tex manager full, releasing pbos : ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].message.find("1.90735e-06 GB"), std::string::npos) << lines[0].message;
}

TEST_F(tex_manager_test, turning_recycling_off_empties_the_pools_over_two_collections)
{
    config_singleton::set_toggle(kesa::menu_cs_render_target_recycler, true);
    const GLuint pooled = release_managed(8);
    auto fb = manager_->allocate_FB(4, 4, GL_RGBA8);
    const GLuint fb_texture = fb->get_color_texture().gl_id();
    manager_->release_FB(fb);
    auto set = manager_->allocate_pbo(256, 2);
    const GLuint buffer = set->buffer_id(0);
    manager_->release_pbo(std::move(set));
    EXPECT_GT(manager_->fullness(), 0.0);

    config_singleton::set_toggle(kesa::menu_cs_tex_cache_recycler, false);
    EXPECT_FALSE(manager_->is_recycling());
    manager_->GC();
    EXPECT_EQ(manager_->texture_pool_count(), 0u);
    EXPECT_EQ(manager_->framebuffer_pool_count(), 0u);
    EXPECT_EQ(manager_->pbo_pool_count(), 0u);
    EXPECT_EQ(manager_->fullness(), 0.0);
    set_limit(0); // allowed by the option: empty pools are still empty, not NaN
    EXPECT_EQ(manager_->fullness(), 0.0);
    EXPECT_FALSE(glIsBuffer(buffer));
    EXPECT_TRUE(glIsTexture(pooled)); // queued by this collection
    EXPECT_TRUE(glIsTexture(fb_texture));
    manager_->GC();
    EXPECT_FALSE(glIsTexture(pooled));
    EXPECT_FALSE(glIsTexture(fb_texture));

    // While off, released managed storage goes straight to deletion.
    const GLuint direct = release_managed(8);
    EXPECT_EQ(manager_->texture_pool_count(), 0u);
    EXPECT_EQ(manager_->pending_deletions(), 1u);
    manager_->GC();
    EXPECT_FALSE(glIsTexture(direct));
}

TEST_F(tex_manager_test, storage_dropped_on_threads_without_a_context_is_deleted_on_the_owning_context)
{
    config_singleton::set_toggle(kesa::menu_cs_tex_cache_recycler, false);
    worker_context bare(false);
    auto managed = std::make_unique<texture_2d>(true);
    managed->put_data(4, 4, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    const GLuint name = managed->gl_id();
    auto set = manager_->allocate_pbo(64, 2);
    const GLuint buffer = set->buffer_id(1);
    set->fences_[0].insert();
    bare.run_bare([&] {
        managed.reset();
        set.reset();
    });
    EXPECT_TRUE(glIsTexture(name));
    EXPECT_TRUE(glIsBuffer(buffer));
    manager_->GC();
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_FALSE(glIsBuffer(buffer));

    // A collection on a thread without a context deletes nothing yet.
    const GLuint later = release_managed(4);
    bare.run_bare([&] {
        kesa::test::log_capture log;
        manager_->GC();
        EXPECT_EQ(log.containing("tex_manager::GC needs a current GL context").size(), 1u);
    });
    EXPECT_EQ(manager_->pending_deletions(), 1u);
    manager_->GC();
    EXPECT_FALSE(glIsTexture(later));
}

TEST_F(tex_manager_test, releases_on_several_threads_meet_without_deadlock)
{
    // Framebuffers dropped on a worker release records (context-data lock)
    // and colour textures (manager's mutex) while this thread allocates,
    // pools, evicts and collects.
    config_singleton::set_toggle(kesa::menu_cs_render_target_recycler, true);
    set_limit(6 * 16 * 16 * 4);
    worker_context worker;
    std::atomic<bool> stop{false};
    std::thread dropper([&] {
        while (!stop.load()) {
            worker.run([&](gl_context&) {
                for (int i = 0; i < 2; ++i) {
                    auto fb = manager_->allocate_FB(16, 16, GL_RGBA8);
                    fb->bind();
                    fb->unbind();
                    if (i == 0)
                        manager_->release_FB(fb); // else destroyed here
                }
            });
        }
    });
    for (int i = 0; i < 200; ++i) {
        auto fb = manager_->allocate_FB(16, 16, GL_RGBA8);
        fb->bind();
        glClear(GL_COLOR_BUFFER_BIT);
        fb->unbind();
        manager_->release_FB(fb);
        release_managed(16);
        if (i % 20 == 0)
            manager_->GC();
    }
    stop.store(true);
    dropper.join();
    EXPECT_LE(manager_->framebuffer_pool_bytes(), manager_->get_cache_limit());
    EXPECT_LE(manager_->texture_pool_bytes(), manager_->get_cache_limit());
}

TEST_F(tex_manager_test, the_upload_context_shares_the_main_objects)
{
    manager_->create_async_context();
    gl_context* upload = manager_->get_async_context();
    ASSERT_NE(upload, nullptr);
    manager_->create_async_context(); // once
    EXPECT_EQ(manager_->get_async_context(), upload);

    texture_2d t(false);
    const auto pixels = pattern(2 * 2 * 4, 77);
    t.put_data(2, 2, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
    glFinish();
    std::thread uploader([&] {
        ASSERT_TRUE(upload->make_current());
        t.put_data(2, 2, pixels.data(), GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE, false);
        t.insert_fence();
        glFlush();
        upload->release_current();
    });
    uploader.join();
    EXPECT_TRUE(t.sync_wait());
    EXPECT_EQ(read_back(t), pixels);
}

} // namespace

namespace {

TEST_F(tex_manager_test, a_pooled_set_is_waited_for_without_holding_the_manager)
{
    worker_context writer;
    worker_context taker;
    auto set = manager_->allocate_pbo(64, 2);
    pbo_buffers* const address = set.get();
    texture_rectangle target(true);
    target.allocate(1024, 1024, GL_RGBA8);
    glFinish();
    framebuffer fb;
    writer.run([&](gl_context&) {
        // Enough blended drawing that the fence after it is still unsignalled
        // when the set is asked for.
        fb.bind();
        fb.attach(target);
        fb.push_viewport(0, 0, 1024, 1024);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glColor4f(1, 0, 0, 0.01f);
        for (int i = 0; i < 200; ++i) {
            glBegin(GL_QUADS);
            glVertex2f(-1, -1);
            glVertex2f(1, -1);
            glVertex2f(1, 1);
            glVertex2f(-1, 1);
            glEnd();
        }
        glDisable(GL_BLEND);
        fb.pop_viewport();
        fb.unbind();
        set->fences_[0].insert();
        glFlush();
    });
    manager_->release_pbo(std::move(set));

    std::atomic<bool> taken{false};
    std::shared_ptr<pbo_buffers> got;
    std::thread waiting([&] {
        taker.run([&](gl_context&) {
            got = manager_->allocate_pbo(64, 2);
            taken.store(true);
        });
    });
    for (int i = 0; i < 10 && !taken.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool was_waiting = !taken.load();
    bool manager_free = false;
    for (int i = 0; was_waiting && i < 5 && !manager_free; ++i) {
        manager_free = tex_manager::get_mutex().try_lock();
        if (manager_free)
            tex_manager::get_mutex().unlock();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waiting.join();
    EXPECT_EQ(got.get(), address);
    EXPECT_FALSE(got->fences_[0].is_pending());
    if (!was_waiting)
        GTEST_SKIP() << "the drawing ended before the set was asked for";
    EXPECT_TRUE(manager_free);
}

} // namespace
