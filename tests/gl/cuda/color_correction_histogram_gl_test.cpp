// The histogram kernel as a GL compute shader, the way the colour-correction
// module drives it: a picture read back into a registered pixel-pack buffer,
// four count arrays in device memory, the entry point, and the counts copied
// back, compared bin for bin with a histogram computed on the CPU. Also the
// stand-in's graphics registrations around real GL objects.
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "tests/gl/gl_test_support.h"

#include "kesa/gl/cuda/color_correction_histogram.h"
#include "kesa/gl/cuda/gpu_histogram.h"
#include "kesa/gl/cuda/cuda_utils.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/texture.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;
using namespace kesa::gl::cuda;

namespace {

using histograms = std::array<std::array<std::int32_t, 256>, 4>;

// The counts the kernel must give: luminance bin trunc(0.59 G, + 0.3 R,
// + 0.11 B with fused multiply-adds, in double) mod 256, then R, G, B.
histograms cpu_histograms(const std::vector<std::uint8_t>& rgba)
{
    histograms h{};
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const double r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
        double l = 0.59 * g;
        l = std::fma(0.3, r, l);
        l = std::fma(0.11, b, l);
        ++h[0][static_cast<unsigned>(l) & 255u];
        ++h[1][rgba[i]];
        ++h[2][rgba[i + 1]];
        ++h[3][rgba[i + 2]];
    }
    return h;
}

class histogram_gl : public ::testing::Test {
protected:
    void SetUp() override
    {
        kesa::test::use_window_system(kesa::test::window_system::headless);
        window_ = std::make_unique<gl_window>("dummy", 0, 0, 64, 64, ws_popup, false);
        window_->init_gl(false, rgba8, true);
        backend_ = get_backend();
    }
    void TearDown() override { window_.reset(); }

    // What the colour-correction module does for one picture: the picture
    // drawn into a framebuffer, read back into a pixel-pack buffer registered
    // with CUDA, counted, and the four arrays copied back.
    histograms gpu_histograms(const std::vector<std::uint8_t>& rgba, int width, int height)
    {
        GLuint texture = 0, framebuffer = 0, pack = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glGenFramebuffers(1, &framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);

        glGenBuffers(1, &pack);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, pack);
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(rgba.size()), nullptr, GL_STREAM_READ);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);

        graphics_resource resource = 0;
        EXPECT_EQ(backend_->graphics_gl_register_buffer(resource, pack, 0), 0);
        color_correction_histogram record;
        record.width = width;
        record.height = height;
        for (auto& counts : record.counts) {
            EXPECT_EQ(backend_->malloc(counts, 1024), 0);
            EXPECT_EQ(backend_->memset(counts, 0, 1024), 0);
        }
        color_correction_histogram_entry_point(resource, static_cast<std::uint32_t>(width),
                                               static_cast<std::uint32_t>(height), &record);
        histograms out{};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(backend_->memcpy_to_host(out[i].data(), record.counts[i], 1024), 0);
            EXPECT_EQ(backend_->free(record.counts[i]), 0);
        }
        EXPECT_EQ(backend_->graphics_unregister_resource(resource), 0);
        glDeleteBuffers(1, &pack);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteTextures(1, &texture);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return out;
    }

    static void expect_equal(const histograms& gpu, const histograms& cpu)
    {
        const char* names[] = {"luminance", "red", "green", "blue"};
        for (int h = 0; h < 4; ++h)
            for (int bin = 0; bin < 256; ++bin)
                ASSERT_EQ(gpu[h][bin], cpu[h][bin]) << names[h] << " bin " << bin;
    }

    std::unique_ptr<gl_window> window_;
    std::shared_ptr<cuda_backend> backend_;
};

TEST_F(histogram_gl, random_picture_counts_bin_for_bin)
{
    // Not a whole number of 16 x 16 blocks in either direction.
    const int width = 333, height = 187;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    std::mt19937 random(18);
    for (auto& byte : rgba)
        byte = static_cast<std::uint8_t>(random());
    const histograms gpu = gpu_histograms(rgba, width, height);
    expect_equal(gpu, cpu_histograms(rgba));
    std::int64_t total = 0;
    for (int bin = 0; bin < 256; ++bin)
        total += gpu[0][bin];
    EXPECT_EQ(total, width * height);
}

TEST_F(histogram_gl, every_colour_lands_in_the_cpu_bins)
{
    // All 2^24 colours once: among them every colour whose exact luminance
    // (30 R + 59 G + 11 B) / 100 is whole, where the double evaluation lands
    // just below or on the whole number.
    const int width = 4096, height = 4096;
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t colour = 0; colour < (1u << 24); ++colour) {
        rgba[colour * 4] = static_cast<std::uint8_t>(colour >> 16);
        rgba[colour * 4 + 1] = static_cast<std::uint8_t>(colour >> 8);
        rgba[colour * 4 + 2] = static_cast<std::uint8_t>(colour);
        rgba[colour * 4 + 3] = 255;
    }
    expect_equal(gpu_histograms(rgba, width, height), cpu_histograms(rgba));
}

TEST_F(histogram_gl, single_pixel_and_white)
{
    const std::vector<std::uint8_t> white = {255, 255, 255, 255};
    const histograms gpu = gpu_histograms(white, 1, 1);
    expect_equal(gpu, cpu_histograms(white));
    EXPECT_EQ(gpu[1][255], 1);
}

TEST_F(histogram_gl, registrations_wrap_real_gl_objects)
{
    texture_2d picture(false);
    picture.allocate(8, 8, GL_R8);
    ASSERT_TRUE(picture.is_valid());
    {
        cuda_gl_resource resource(picture);
        ASSERT_NE(resource.get_resource(), 0u);
        EXPECT_EQ(resource.get_texture_name(), picture.gl_id());
        array_handle array = 0;
        EXPECT_TRUE(resource.map(array));
        EXPECT_EQ(array, picture.gl_id()) << "level 0 of the registered texture";
        resource.unmap();

        kesa::test::log_capture log;
        resource.register_texture(texture_2d(false));
        EXPECT_FALSE(log.containing("tex.is_valid()").empty()) << "a handle without storage is refused";
        EXPECT_EQ(resource.get_texture_name(), picture.gl_id());
    }
    kesa::test::log_capture log;
    cuda_gl_resource bogus(true, 4242, GL_TEXTURE_2D);
    EXPECT_EQ(bogus.get_resource(), 0u) << "a name that is no texture is refused";
    EXPECT_EQ(log.containing("cudaGraphicsGLRegisterImage failed with error: invalid argument(1)").size(), 1u);

    // Device memory needs a current context.
    std::thread([&] {
        device_ptr p = 0;
        EXPECT_EQ(backend_->malloc(p, 16), cuda_error_invalid_context);
        graphics_resource r = 0;
        EXPECT_EQ(backend_->graphics_gl_register_buffer(r, 1, 0), cuda_error_invalid_context);
    }).join();
}

TEST_F(histogram_gl, bad_launches_are_refused_without_touching_memory)
{
    device_ptr pixels = 0;
    ASSERT_EQ(backend_->malloc(pixels, 16 * 16 * 4), 0);
    color_correction_histogram record;
    for (auto& counts : record.counts)
        ASSERT_EQ(backend_->malloc(counts, 1024), 0);

    ASSERT_EQ(backend_->push_call_configuration(histogram_launch_config(16, 16)), 0);
    EXPECT_EQ(backend_->launch_color_correction_histogram(pixels, 64, 64, record), cuda_error_invalid_value)
        << "the picture is larger than the buffer";
    launch_config odd = histogram_launch_config(16, 16);
    odd.block = {8, 8, 1};
    backend_->push_call_configuration(odd);
    EXPECT_EQ(backend_->launch_color_correction_histogram(pixels, 16, 16, record), cuda_error_invalid_value);
    backend_->push_call_configuration(histogram_launch_config(16, 16));
    color_correction_histogram missing = record;
    missing.counts[2] = 0;
    EXPECT_EQ(backend_->launch_color_correction_histogram(pixels, 16, 16, missing), cuda_error_invalid_value);

    backend_->free(pixels);
    for (auto& counts : record.counts)
        backend_->free(counts);
}

} // namespace

TEST_F(histogram_gl, the_histogram_copy_skips_missing_buffers)
{
    color_correction_histogram device{};
    for (int i : {0, 1, 3}) {
        ASSERT_EQ(backend_->malloc(device.counts[i], gpu_histogram::bytes), 0);
        ASSERT_EQ(backend_->memset(device.counts[i], i + 1, gpu_histogram::bytes), 0);
    }
    std::array<std::array<std::uint32_t, 256>, 3> host{};
    for (auto& h : host)
        h.fill(7u);
    gpu_histogram(device).copy_to_host({host[0].data(), host[1].data(), host[2].data(), nullptr});
    const std::uint32_t expected[] = {0x01010101u, 0x02020202u, 7u}; // no device buffer 2: untouched
    for (int i = 0; i < 3; ++i)
        for (std::uint32_t v : host[i])
            ASSERT_EQ(v, expected[i]) << "histogram " << i;
    for (int i : {0, 1, 3})
        backend_->free(device.counts[i]);
}
