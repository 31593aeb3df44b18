// The NVIDIA layer on real GL contexts: the CUDA manager lives as long as
// some context does, buffer swaps pace the sync-board poll and the GPU
// statistics, and contexts join swap groups as output windows do.
#include <chrono>
#include <thread>

#include "tests/gl/gl_test_support.h"

#include "kesa/gl/cuda/cuda_utils.h"
#include "kesa/gl/gl_window.h"
#include "kesa/gl/nvapi_wrapper.h"
#include "kesa/gl/output_swap_group.h"
#include "tests/gl/fake_nvapi_backend.h"
#include "tests/gl/fake_swap_group_backend.h"
#include "tests/support/test_support.h"

using namespace kesa::gl;

namespace {

class polled_gsync : public nvapi_gsync {
public:
    using nvapi_gsync::nvapi_gsync;
    using nvapi_gsync::on_timer;
};

class nvidia_gl : public ::testing::Test {
protected:
    void SetUp() override { kesa::test::use_window_system(kesa::test::window_system::headless); }

    static std::unique_ptr<gl_window> make_window()
    {
        auto window = std::make_unique<gl_window>("dummy", 0, 0, 64, 64, ws_popup, false);
        window->init_gl(false, rgba8, true);
        return window;
    }
};

TEST_F(nvidia_gl, first_context_makes_the_cuda_manager_and_the_last_ends_it)
{
    ASSERT_EQ(gl_context::live_context_count(), 0);
    cuda::cuda_manager::destroy_instance();
    kesa::test::log_capture log;
    auto window = make_window();
    EXPECT_TRUE(cuda::cuda_manager::has_instance());
    EXPECT_EQ(log.containing("This computer doesn't have a valid cuda device.").size(), 1u);
    EXPECT_EQ(log.containing("Failed to load WGL_NV_swap_group extension").size(), 1u);
    auto second = gl_window::create_hidden_shared(rgba8, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(log.containing("This computer doesn't have a valid cuda device.").size(), 1u) << "made once";

    second.reset();
    EXPECT_TRUE(cuda::cuda_manager::has_instance());
    window.reset();
    EXPECT_FALSE(cuda::cuda_manager::has_instance());

    window = make_window();
    EXPECT_TRUE(cuda::cuda_manager::has_instance()) << "a later context makes a new one";
    EXPECT_EQ(log.containing("This computer doesn't have a valid cuda device.").size(), 2u);
}

TEST_F(nvidia_gl, swaps_release_the_sync_board_poll)
{
    auto window = make_window();
    auto fake = std::make_shared<kesa::test::fake_nvapi_backend>();
    fake->boards.resize(1);
    fake->boards[0].id = 900;
    polled_gsync board(fake);
    board.set_auto_refresh(false);
    const int reads = fake->get_topology_reads();
    board.on_timer();
    EXPECT_EQ(fake->get_topology_reads(), reads);

    EXPECT_TRUE(window->get_context().swap_buffers());
    board.on_timer();
    EXPECT_GT(fake->get_topology_reads(), reads);
}

TEST_F(nvidia_gl, swaps_pace_the_gpu_statistics)
{
    auto window = make_window();
    auto fake = std::make_shared<kesa::test::fake_nvapi_backend>();
    fake->boards.resize(1);
    fake->gpus = {{1, {47}, 0, 12, 0}};
    nvapi::set_backend(fake);
    nvapi_wrapper::destroy_instance();
    nvapi_wrapper& nv = nvapi_wrapper::instance();
    // Keep swapping until the statistics step has seen one (bounded).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (nv.get_max_gpu_temperature() != 47 && std::chrono::steady_clock::now() < deadline) {
        window->get_context().swap_buffers();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(nv.get_max_gpu_temperature(), 47);
    EXPECT_EQ(nv.get_max_gpu_usage(), 12.0);
    nvapi_wrapper::destroy_instance();
    nvapi::set_backend(nullptr);
}

TEST_F(nvidia_gl, output_windows_join_group_and_barrier_while_drawing_threaded)
{
    auto driver = std::make_shared<kesa::test::fake_swap_driver>();
    set_swap_group_backend(driver);
    auto window = make_window();
    gl_context& context = window->get_context();
    EXPECT_EQ(driver->drawable, window->get_hwnd());
    EXPECT_EQ(gl_context::s_max_swap_group(), 1u);

    output_swap_group output;
    output.apply(context, true);
    EXPECT_FALSE(context.is_in_swap_group()) << "nothing pending, nothing done";

    output.mark_changed();
    output.apply(context, true);
    EXPECT_FALSE(output.is_pending());
    EXPECT_TRUE(context.is_in_swap_group());
    EXPECT_TRUE(context.is_bound_to_swap_barrier());
    EXPECT_EQ(driver->group, 1u);
    EXPECT_EQ(driver->barrier, 1u);
    std::uint32_t count = 0;
    EXPECT_TRUE(output.read_frame_count(context, true, true, count));
    EXPECT_EQ(count, 1234u);
    EXPECT_FALSE(output.read_frame_count(context, false, true, count)) << "board not synced";

    output.mark_changed();
    output.apply(context, false);
    EXPECT_FALSE(context.is_in_swap_group());
    EXPECT_FALSE(context.is_bound_to_swap_barrier());
    EXPECT_EQ(driver->group, 0u);
    EXPECT_EQ(driver->barrier, 0u);

    kesa::test::log_capture log;
    EXPECT_FALSE(output.read_frame_count(context, true, true, count));
    EXPECT_EQ(log.containing("G-Sync is not active").size(), 1u);

    // Put the maxima back as a driver without the extension leaves them.
    driver->max_group = 0;
    driver->max_barrier = 0;
    window.reset();
    make_window().reset();
    set_swap_group_backend(nullptr);
}

TEST_F(nvidia_gl, without_the_extension_output_windows_never_try)
{
    auto window = make_window();
    ASSERT_EQ(gl_context::s_max_swap_group(), 0u);
    output_swap_group output;
    output.mark_changed();
    kesa::test::log_capture log;
    output.apply(window->get_context(), true);
    EXPECT_TRUE(log.containing("JoinSwapGroup").empty());
    EXPECT_FALSE(window->get_context().is_in_swap_group());
}

} // namespace
