// The histogram entry point over a fake driver: the launch grid, the empty
// cases that do nothing, and each failing step with what it prints and
// whether the buffer is unmapped.
#include <sstream>

#include <gtest/gtest.h>

#include "kesa/gl/cuda/color_correction_histogram.h"
#include "tests/gl/cuda/fake_cuda_backend.h"

using namespace kesa::gl::cuda;
using kesa::test::fake_cuda_backend;

namespace {

class histogram_entry : public ::testing::Test {
protected:
    void SetUp() override
    {
        set_backend(fake_);
        fake_->graphics_gl_register_buffer(resource_, 3, 0);
    }
    void TearDown() override { set_backend(nullptr); }

    // What the entry point printed (the log writer may print beside it).
    std::string run(std::uint32_t width, std::uint32_t height, graphics_resource resource)
    {
        ::testing::internal::CaptureStdout();
        color_correction_histogram_entry_point(resource, width, height, &record_);
        std::istringstream printed(::testing::internal::GetCapturedStdout());
        std::string ours;
        for (std::string line; std::getline(printed, line);)
            if (line.rfind("ERROR CUDA", 0) == 0)
                ours += line + "\n";
        return ours;
    }

    std::shared_ptr<fake_cuda_backend> fake_ = std::make_shared<fake_cuda_backend>();
    graphics_resource resource_ = 0;
    color_correction_histogram record_;
};

TEST_F(histogram_entry, grid_covers_the_picture_in_whole_blocks)
{
    struct row {
        std::uint32_t width, height, grid_x, grid_y;
    };
    for (const row& r : {row{1920, 1080, 120, 68}, row{1, 1, 1, 1}, row{16, 17, 1, 2}, row{33, 16, 3, 1}}) {
        SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height));
        const int launches = fake_->launches;
        EXPECT_EQ(run(r.width, r.height, resource_), "");
        EXPECT_EQ(fake_->launches, launches + 1);
        EXPECT_EQ(fake_->last_config.grid.x, r.grid_x);
        EXPECT_EQ(fake_->last_config.grid.y, r.grid_y);
        EXPECT_EQ(fake_->last_config.grid.z, 1u);
        EXPECT_EQ(fake_->last_config.block.x, 16u);
        EXPECT_EQ(fake_->last_config.block.y, 16u);
        EXPECT_EQ(fake_->last_config.block.z, 1u);
        EXPECT_EQ(fake_->last_config.shared_bytes, 0u);
        EXPECT_FALSE(fake_->is_mapped(resource_)) << "mapped only during the call";
    }
}

TEST_F(histogram_entry, empty_picture_or_no_resource_does_nothing)
{
    EXPECT_EQ(run(0, 1080, resource_), "");
    EXPECT_EQ(run(1920, 0, resource_), "");
    EXPECT_EQ(run(1920, 1080, 0), "");
    EXPECT_EQ(fake_->maps, 0);
    EXPECT_EQ(fake_->launches, 0);
}

TEST_F(histogram_entry, failing_steps_print_and_never_launch)
{
    fake_->map_status = 46;
    EXPECT_EQ(run(64, 64, resource_),
              "ERROR CUDA : color_correction_histogram_entry_point : cudaGraphicsMapResources : 46\n");
    EXPECT_EQ(fake_->unmaps, 0) << "nothing was mapped";

    fake_->map_status = 0;
    fake_->mapped_pointer_status = 400;
    EXPECT_EQ(run(64, 64, resource_),
              "ERROR CUDA : color_correction_histogram_entry_point : cudaGraphicsResourceGetMappedPointer : 400\n");
    EXPECT_FALSE(fake_->is_mapped(resource_));

    fake_->mapped_pointer_status = 0;
    fake_->config_status = 9;
    EXPECT_EQ(run(64, 64, resource_), "") << "a refused configuration is silent";
    EXPECT_FALSE(fake_->is_mapped(resource_));
    EXPECT_EQ(fake_->launches, 0);

    fake_->config_status = 0;
    fake_->unmap_status = 4;
    EXPECT_EQ(run(64, 64, resource_),
              "ERROR CUDA : color_correction_histogram_entry_point : cudaGraphicsUnmapResources : 4\n");
    EXPECT_EQ(fake_->launches, 1);
}

} // namespace
