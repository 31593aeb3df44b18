// The .vci reader delivering into textures: from the memory cache, through
// the pixel-buffer ring (mapped per frame and persistently mapped), and on
// the upload thread with a cancelled request; closing while it works.
#include "kesa/video/vci_media_file_decoder.h"

#include <GL/glew.h>

#include <chrono>
#include <string>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/gl/texture.h"
#include "kesa/picture.h"
#include "tests/gl/gl_test_support.h"
#include "tests/video/vci_fixtures.h"

using kesa::video::vci_media_file_decoder;

namespace {

constexpr int w = 16, h = 8;

/// BGRA frames whose pixels all carry the frame number in blue.
void write_numbered(const std::string& path, int frames)
{
    kesa::video::vci_info info;
    info.video_format = 8;
    info.video_width = info.original_video_width = w;
    info.video_height = info.original_video_height = h;
    info.frame_count = frames;
    info.video_max_block_length = 5;
    info.vcd_count = (frames + 4) / 5;
    info.frame_rate = 25.0;
    {
        std::ofstream out(path, std::ios::binary);
        info.write(out);
    }
    for (int file = 0; file < info.vcd_count; ++file) {
        std::ofstream data(kesa::video::vcd_file_path(path, file), std::ios::binary);
        for (int k = file * 5; k < std::min(frames, file * 5 + 5); ++k)
            for (int p = 0; p < w * h; ++p) {
                const char px[4] = {static_cast<char>(k * 10), static_cast<char>(p), 50, static_cast<char>(255)};
                data.write(px, 4);
            }
    }
}

/// The blue value of pixel (x, y) of `t`, -1 when it cannot be read.
int blue_at(kesa::gl::texture& t, int x, int y)
{
    if (!t.is_valid() || t.get_width() <= x || t.get_height() <= y)
        return -1;
    std::vector<std::uint8_t> p(static_cast<std::size_t>(t.get_width()) * t.get_height() * 4);
    glBindTexture(t.get_target(), t.gl_id());
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(t.get_target(), 0, GL_BGRA, GL_UNSIGNED_BYTE, p.data());
    glBindTexture(t.get_target(), 0);
    return p[(static_cast<std::size_t>(y) * t.get_width() + x) * 4];
}

class vci_reader_gl : public kesa::test::texture_fixture {
protected:
    void SetUp() override
    {
        texture_fixture::SetUp();
        dual_pbo_ = kesa::config_singleton::get_toggle(kesa::menu_cs_vci_dual_pbo);
        persistent_ = kesa::config_singleton::instance().get_gpu_persistent_mapped_pbo();
        kesa::config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, false);
    }
    void TearDown() override
    {
        kesa::config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, dual_pbo_);
        kesa::config_singleton::instance().set_gpu_persistent_mapped_pbo(persistent_);
        texture_fixture::TearDown();
    }

private:
    bool dual_pbo_ = false;
    bool persistent_ = false;
};

} // namespace

TEST_F(vci_reader_gl, memory_mode_textures)
{
    const std::string path = kesa::test::make_temp_subdir("vci_gl_memory") + "/m.vci";
    write_numbered(path, 12);
    for (bool read_ahead : {false, true}) {
        SCOPED_TRACE(read_ahead);
        auto d = std::make_unique<vci_media_file_decoder>();
        ASSERT_TRUE(d->open_read_file(path, read_ahead, false));
        EXPECT_FALSE(d->use_pbo());
        d->set_speed(0.0);
        kesa::gl::texture_rectangle t(false);
        for (int k : {3, 4, 11, 0}) {
            // Without reading ahead a miss shows the frame read last once.
            bool ok = d->get_texture(t, k, true);
            if (blue_at(t, 1, 1) != k * 10)
                ok = d->get_texture(t, k, true);
            EXPECT_TRUE(ok);
            EXPECT_EQ(blue_at(t, 1, 1), k * 10) << k;
        }
        // The same frame again changes nothing.
        EXPECT_FALSE(d->get_texture(t, 0, false));
        EXPECT_EQ(t.get_width(), w);
        d.reset();
    }
}

TEST_F(vci_reader_gl, pixel_buffer_mode_mapped_and_persistent)
{
    const std::string path = kesa::test::make_temp_subdir("vci_gl_pbo") + "/p.vci";
    write_numbered(path, 12);
    for (bool persistent : {false, true}) {
        SCOPED_TRACE(persistent);
        kesa::config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, !persistent);
        kesa::config_singleton::instance().set_gpu_persistent_mapped_pbo(persistent);
        vci_media_file_decoder d;
        ASSERT_TRUE(d.open_read_file(path, true, persistent));
        EXPECT_TRUE(d.use_pbo());
        EXPECT_FALSE(d.is_reading_ahead());
        EXPECT_EQ(d.cache_count(), 0);
        d.set_speed(0.0);
        kesa::gl::texture_rectangle t(false);
        for (int k : {2, 3, 9, 5}) {
            EXPECT_TRUE(d.get_texture(t, k, false));
            EXPECT_EQ(blue_at(t, 2, 3), k * 10) << k;
        }
        // Playing on, forward across the end of the file and back: each
        // frame shown is the one asked for while the next one is read.
        for (int k : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 0, 11, 10, 9, 8}) {
            EXPECT_TRUE(d.get_texture(t, k, false));
            EXPECT_EQ(blue_at(t, 2, 3), k * 10) << k;
        }
        kesa::media::picture_rgba8 picture;
        EXPECT_FALSE(d.get_picture(picture)); // pictures come from the memory cache only
        d.close();
    }
}

TEST_F(vci_reader_gl, asynchronous_upload_and_cancelled_request)
{
    const std::string path = kesa::test::make_temp_subdir("vci_gl_async") + "/a.vci";
    write_numbered(path, 12);
    kesa::config_singleton::set_toggle(kesa::menu_cs_vci_dual_pbo, true);
    auto d = std::make_unique<vci_media_file_decoder>();
    ASSERT_TRUE(d->open_read_file(path, false, false));
    kesa::gl::texture_rectangle t(false);
    EXPECT_FALSE(d->get_texture_async(t)); // nothing asked: no wait
    ASSERT_TRUE(d->async_upload(3));
    ASSERT_TRUE(d->get_texture_async(t));
    EXPECT_EQ(blue_at(t, 0, 0), 30);

    // The same frame twice cancels the request: no wait, no texture.
    ASSERT_TRUE(d->async_upload(7));
    ASSERT_TRUE(d->async_upload(7));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(d->get_texture_async(t));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(blue_at(t, 0, 0), 30);
    // The next request hands out its own frame, not the cancelled upload.
    ASSERT_TRUE(d->async_upload(10));
    ASSERT_TRUE(d->get_texture_async(t));
    EXPECT_EQ(blue_at(t, 0, 0), 100);
    // A request replaced before it is collected.
    ASSERT_TRUE(d->async_upload(1));
    ASSERT_TRUE(d->async_upload(2));
    ASSERT_TRUE(d->get_texture_async(t));
    EXPECT_EQ(blue_at(t, 0, 0), 20);

    // Closing with a request in flight joins the upload thread.
    ASSERT_TRUE(d->async_upload(4));
    d->close();
    EXPECT_FALSE(d->get_texture_async(t));
    EXPECT_FALSE(d->async_upload(5));
    d.reset();
}
