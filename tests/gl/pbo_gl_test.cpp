#include "kesa/gl/pbo.h"

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "draw_test_support.h"
#include "kesa/gl/pbo_buffers.h"
#include "kesa/gl/texture.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;
using kesa::config_singleton;
using kesa::test::worker_context;

namespace {

constexpr int width = 33; // rows of an odd number of pixels
constexpr int height = 17;
constexpr int frame_bytes = width * height * 4;
constexpr std::uint32_t gap = 64; // a producer's alignment gap before the pixels
constexpr int buffer_bytes = frame_bytes + gap;

class pbo_test : public kesa::test::draw_fixture {
protected:
    void TearDown() override
    {
        config_singleton::instance().set_gpu_persistent_mapped_pbo(true);
        config_singleton::instance().set_gpu_pbo_num_buffers(3);
        draw_fixture::TearDown();
    }

    static std::vector<std::uint8_t> frame(int seed)
    {
        std::vector<std::uint8_t> p(frame_bytes);
        for (int i = 0; i < frame_bytes; ++i)
            p[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(seed * 31 + i * 7);
        return p;
    }

    static std::vector<std::uint8_t> read_back(texture* t)
    {
        std::vector<std::uint8_t> out(frame_bytes);
        if (!t)
            return {};
        glBindTexture(t->get_target(), t->gl_id());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(t->get_target(), 0, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
        glBindTexture(t->get_target(), 0);
        return out;
    }

    /// Writes frame `k` (after the gap for odd k) into `buffer`.
    static void write(pbo& ring, void* buffer, int k)
    {
        const std::uint32_t offset = k % 2 ? gap : 0;
        const auto pixels = frame(k);
        std::memcpy(static_cast<std::uint8_t*>(buffer) + offset, pixels.data(), pixels.size());
        ring.set_data_offset(offset);
    }

    static void put(pbo& ring)
    {
        ring.put_data(width, height, nullptr, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
    }

    /// Runs `wait` on a thread without a GL context; its result, or a
    /// timeout failure when it does not return within 10 seconds.
    static std::future<void*> waiting_producer(pbo& ring)
    {
        return std::async(std::launch::async, [&ring] { return ring.wait_for_write_buffer(); });
    }

    /// What the ring reported: assertion reports and its own channel's lines.
    static std::vector<std::string> reports(const kesa::test::log_capture& log)
    {
        std::vector<std::string> out;
        for (const auto& r : log.records())
            if (r.module == "global.texture_pbo" || r.message.find("KESA_ASSERT") != std::string::npos)
                out.push_back(r.message);
        return out;
    }

    static ::testing::AssertionResult returned(std::future<void*>& f)
    {
        if (f.wait_for(std::chrono::seconds(10)) != std::future_status::ready)
            return ::testing::AssertionFailure() << "the producer is still blocked";
        return ::testing::AssertionSuccess();
    }
};

class each_mapping : public pbo_test, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        pbo_test::SetUp();
        config_singleton::instance().set_gpu_persistent_mapped_pbo(GetParam());
    }
};

INSTANTIATE_TEST_SUITE_P(pbo, each_mapping, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "persistent" : "mapped"; });

TEST_P(each_mapping, frames_uploaded_synchronously_arrive_pixel_exact_as_the_ring_cycles)
{
    kesa::test::log_capture log;
    pbo ring;
    ASSERT_TRUE(ring.init(width, height, buffer_bytes, GL_RGBA8));
    const auto buffers = ring.get_buffers();
    ASSERT_EQ(buffers->count(), 3);
    EXPECT_EQ(buffers->persistent_, GetParam());
    for (int k = 0; k < 9; ++k) {
        void* p = ring.get_write_buffer();
        ASSERT_NE(p, nullptr) << k;
        const int index = (k + 1) % 3; // the first hand-out advances from 0
        EXPECT_EQ(ring.get_current_index(), index);
        if (GetParam() && k >= 3) {
            EXPECT_FALSE(buffers->fences_[static_cast<std::size_t>(index)].is_pending()) << "waited for at " << k;
        }
        write(ring, p, k);
        ring.release_write_buffer();
        EXPECT_FALSE(ring.is_write_buffer_locked());
        put(ring);
        EXPECT_TRUE(ring.fence());
        EXPECT_EQ(buffers->fences_[static_cast<std::size_t>(index)].is_pending(), GetParam());
        EXPECT_EQ(read_back(ring.get_texture()), frame(k)) << "frame " << k;
    }
    EXPECT_EQ(reports(log), std::vector<std::string>{});
}

TEST_P(each_mapping, a_buffer_uploads_while_the_next_is_written_and_never_while_it_is_handed_out)
{
    kesa::test::log_capture log;
    pbo ring;
    ASSERT_TRUE(ring.init(width, height, buffer_bytes, GL_RGBA8));
    const auto buffers = ring.get_buffers();
    auto upload = [&](int index, int k) {
        return ring.put_data_at(index, k % 2 ? gap : 0, width, height, GL_RGBA, GL_RGBA8, GL_UNSIGNED_BYTE);
    };
    int expected_reports = 0;
    int written_index = -1;
    for (int k = 0; k < 9; ++k) {
        void* p = ring.get_write_buffer();
        ASSERT_NE(p, nullptr) << k;
        const int index = ring.get_current_index();
        if (GetParam() && k >= 3) {
            // Its last copy (three frames ago) was fenced, and the hand-out waited for it.
            EXPECT_FALSE(buffers->fences_[static_cast<std::size_t>(index)].is_pending()) << k;
        }
        // The buffer handed out is refused while it is written, and its
        // texture keeps the frame it had.
        EXPECT_EQ(upload(index, k), nullptr) << k;
        ++expected_reports;
        if (k >= 3) {
            EXPECT_EQ(read_back(ring.get_texture()), frame(k - 3)) << k;
        }
        if (written_index >= 0) {
            // Frame k - 1 goes to its texture from its own buffer; frame k is
            // written into the other buffer only after the copy is issued.
            texture_rectangle* t = upload(written_index, k - 1);
            ASSERT_NE(t, nullptr) << k;
            write(ring, p, k);
            EXPECT_EQ(read_back(t), frame(k - 1)) << "frame " << k - 1;
            EXPECT_EQ(buffers->fences_[static_cast<std::size_t>(written_index)].is_pending(), GetParam());
        } else {
            write(ring, p, k);
        }
        ring.release_write_buffer();
        written_index = index;
    }
    // A mapped ring's released buffer may be uploaded; nothing outside the ring.
    if (!GetParam()) {
        EXPECT_EQ(read_back(upload(written_index, 8)), frame(8));
    }
    EXPECT_EQ(upload(-1, 0), nullptr);
    EXPECT_EQ(upload(3, 0), nullptr);
    expected_reports += 2;
    EXPECT_EQ(reports(log).size(), static_cast<std::size_t>(expected_reports));
}

TEST_P(each_mapping, frames_uploaded_on_the_upload_thread_arrive_pixel_exact)
{
    kesa::test::log_capture log;
    pbo ring;
    ring.set_async(true);
    ASSERT_TRUE(ring.init(width, height, buffer_bytes, GL_RGBA8));
    ASSERT_NE(manager_->get_async_context(), nullptr);
    ASSERT_NE(ring.get_write_buffer(), nullptr); // the first buffer for the producer
    const auto buffers = ring.get_buffers();
    worker_context producer(false);
    for (int k = 0; k < 9; ++k) {
        producer.run_bare([&] {
            void* p = ring.wait_for_write_buffer();
            ASSERT_NE(p, nullptr);
            write(ring, p, k);
            put(ring);
        });
        const int uploaded = ring.get_previous_index();
        EXPECT_EQ(uploaded, (k + 1) % 3);
        EXPECT_EQ(ring.get_current_index(), (k + 2) % 3); // handed out next
        EXPECT_EQ(read_back(ring.get_previous_texture()), frame(k)) << "frame " << k;
        // A persistent buffer is handed out again only once the GPU read it.
        EXPECT_EQ(buffers->fences_[static_cast<std::size_t>(uploaded)].is_pending(), GetParam());
    }
    if (ring.is_write_buffer_locked())
        ring.release_write_buffer();
    EXPECT_EQ(reports(log), std::vector<std::string>{});
}

TEST_F(pbo_test, producers_of_two_rings_are_served_one_after_the_other)
{
    pbo first, second;
    for (pbo* ring : {&first, &second}) {
        ring->set_async(true);
        ASSERT_TRUE(ring->init(width, height, buffer_bytes, GL_RGBA8));
        ring->get_write_buffer();
    }
    const auto produce = [](pbo& ring, int base) {
        for (int k = 0; k < 12; ++k) {
            void* p = ring.wait_for_write_buffer();
            if (!p)
                return;
            write(ring, p, base + k);
            put(ring);
        }
    };
    std::thread a(produce, std::ref(first), 0);
    std::thread b(produce, std::ref(second), 100);
    a.join();
    b.join();
    EXPECT_EQ(read_back(first.get_previous_texture()), frame(11));
    EXPECT_EQ(read_back(second.get_previous_texture()), frame(111));
}

// Whatever fails on the way to the next buffer, a producer waiting for it
// wakes up (and finds none) instead of waiting forever.
TEST_F(pbo_test, a_producer_is_never_left_waiting_for_a_buffer_that_will_not_come)
{
    kesa::test::log_capture log;
    {
        pbo never_initialised;
        auto waiting = waiting_producer(never_initialised);
        EXPECT_EQ(never_initialised.get_write_buffer(), nullptr);
        ASSERT_TRUE(returned(waiting));
        EXPECT_EQ(waiting.get(), nullptr);
        const auto lines = log.containing("get_write_buffer - failed, pbo not initialized.");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].module, "global.texture_pbo");
        EXPECT_EQ(lines[0].level, kesa::log_level_error);
    }
    {
        // The next buffer is already mapped elsewhere, so mapping it fails.
        config_singleton::instance().set_gpu_persistent_mapped_pbo(false);
        pbo ring;
        ASSERT_TRUE(ring.init(width, height, buffer_bytes, GL_RGBA8));
        const GLuint next = ring.get_buffers()->buffer_id((ring.get_current_index() + 1) % 3);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, next);
        ASSERT_NE(glMapBuffer(GL_PIXEL_UNPACK_BUFFER, GL_WRITE_ONLY), nullptr);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        auto waiting = waiting_producer(ring);
        EXPECT_EQ(ring.get_write_buffer(), nullptr);
        ASSERT_TRUE(returned(waiting));
        EXPECT_EQ(waiting.get(), nullptr);
        EXPECT_EQ(log.containing("get_write_buffer - failed, unable to map pbo buffer.").size(), 1u);
        EXPECT_EQ(log.containing("pPixelsPBO != 0").size(), 1u);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, next);
        glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        while (glGetError() != GL_NO_ERROR) {
        }
        // The ring goes on with the next frame.
        void* p = ring.get_write_buffer();
        ASSERT_NE(p, nullptr);
        write(ring, p, 5);
        ring.release_write_buffer();
        put(ring);
        EXPECT_EQ(read_back(ring.get_texture()), frame(5));
    }
    {
        // No upload context (the ring turned asynchronous after its init):
        // nothing is uploaded, the producer is let go.
        pbo ring;
        ASSERT_TRUE(ring.init(width, height, buffer_bytes, GL_RGBA8));
        ASSERT_EQ(manager_->get_async_context(), nullptr);
        ring.get_write_buffer();
        ring.set_async(true);
        auto produced = std::async(std::launch::async, [&ring] {
            ring.wait_for_write_buffer();
            put(ring);
            return ring.wait_for_write_buffer();
        });
        ASSERT_TRUE(returned(produced));
        EXPECT_EQ(log.containing("Assertion: (bool)async_pbo_context_").size(), 1u);
        ring.set_async(false);
        if (ring.is_write_buffer_locked())
            ring.release_write_buffer();
    }
}

TEST_F(pbo_test, a_locked_buffer_is_handed_out_again_and_must_be_released_before_its_upload)
{
    config_singleton::instance().set_gpu_persistent_mapped_pbo(false);
    pbo ring;
    ASSERT_TRUE(ring.init(width, height, buffer_bytes, GL_RGBA8));
    kesa::test::log_capture log;
    put(ring); // nothing written yet: nothing uploaded, nothing said
    EXPECT_EQ(reports(log), std::vector<std::string>{});

    void* p = ring.get_write_buffer();
    write(ring, p, 0);
    ring.release_write_buffer();
    put(ring);
    EXPECT_EQ(read_back(ring.get_texture()), frame(0));

    p = ring.get_write_buffer();
    EXPECT_EQ(ring.get_write_buffer(), p); // never released: the same one, not advanced
    EXPECT_EQ(ring.get_current_index(), 2);
    EXPECT_EQ(log.containing("write_buffer_ == 0").size(), 1u);
    write(ring, p, 1);
    put(ring);
    EXPECT_EQ(log.containing("put_data - failed, write_buffer_locked.").size(), 1u);
    EXPECT_NE(read_back(ring.get_texture()), frame(1));

    // Made again while locked: the mapping is let go, not handed out dangling.
    ASSERT_TRUE(ring.init(width, height, buffer_bytes, GL_RGBA8));
    EXPECT_EQ(log.containing("!is_write_buffer_locked()").size(), 1u);
    EXPECT_FALSE(ring.is_write_buffer_locked());
    p = ring.get_write_buffer();
    ASSERT_NE(p, nullptr);
    write(ring, p, 2);
    ring.release_write_buffer();
    put(ring);
    EXPECT_EQ(read_back(ring.get_texture()), frame(2));
}

TEST_F(pbo_test, init_keeps_a_ring_in_shape_and_gets_pooled_buffers_back)
{
    pbo ring;
    kesa::test::log_capture log;
    EXPECT_FALSE(ring.init(width, height, 0, GL_RGBA8));
    EXPECT_EQ(log.containing("buffer_size > 0").size(), 1u);
    EXPECT_FALSE(ring.is_valid());
    EXPECT_EQ(ring.get_texture(), nullptr);

    ASSERT_TRUE(ring.init(width, height, buffer_bytes, GL_RGBA8));
    const auto names = ring.get_buffers()->buffer_ids_;
    ring.get_write_buffer();
    ring.get_write_buffer();
    EXPECT_EQ(ring.get_current_index(), 2);
    EXPECT_FALSE(ring.init(width, height, 0, GL_RGBA8)); // changes nothing
    EXPECT_EQ(ring.get_current_index(), 2);
    EXPECT_EQ(ring.get_buffers()->buffer_ids_, names);

    // Destroyed, the set goes to the pool; the same shape takes it back.
    ring.destroy();
    EXPECT_FALSE(ring.is_valid());
    EXPECT_EQ(manager_->pbo_pool_count(), 1u);
    ASSERT_TRUE(ring.init(width, height, buffer_bytes, GL_RGBA8));
    EXPECT_EQ(ring.get_buffers()->buffer_ids_, names);
    EXPECT_EQ(manager_->pbo_pool_count(), 0u);

    // Fewer buffers: indices past the new end start again at 0.
    config_singleton::instance().set_gpu_pbo_num_buffers(2);
    ASSERT_TRUE(ring.init(width, height, buffer_bytes, GL_RGBA8));
    EXPECT_EQ(ring.get_buffers()->count(), 2);
    EXPECT_EQ(ring.get_current_index(), 0);
    void* p = ring.get_write_buffer();
    write(ring, p, 3);
    put(ring);
    EXPECT_EQ(read_back(ring.get_texture()), frame(3));
}

// The read-back pattern: each frame read into one buffer, mapped one frame later.
TEST_F(pbo_test, two_buffers_read_frames_back_one_frame_late)
{
    auto reader = gl_pbo::create(size * size * 4, GL_STREAM_READ, GL_PIXEL_PACK_BUFFER, nullptr);
    EXPECT_EQ(reader->size(), size * size * 4);
    EXPECT_EQ(reader->current_index(), 0);
    const std::vector<kesa::test::rgba> colours = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (std::size_t k = 0; k < colours.size(); ++k) {
        glClearColor(colours[k][0] / 255.0f, colours[k][1] / 255.0f, colours[k][2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        reader->bind();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        reader->unbind();
        reader->swap();
        EXPECT_EQ(reader->current_index(), static_cast<std::int32_t>((k + 1) % 2));
        if (k == 0)
            continue;
        reader->bind();
        auto* mapped = static_cast<const kesa::test::rgba*>(reader->map(GL_READ_ONLY));
        ASSERT_NE(mapped, nullptr);
        EXPECT_EQ(reader->map(GL_READ_ONLY), mapped); // mapped once
        EXPECT_EQ(mapped[0], colours[k - 1]);
        EXPECT_EQ(mapped[size * size - 1], colours[k - 1]);
        reader->unmap();
        reader->unbind();
    }
    glClearColor(0, 0, 0, 0);
}

} // namespace
