// The CUDA manager over a fake driver with devices (device choice, TCC
// refusal, per-thread binding balanced at destruction, concurrent binding)
// and over the stand-in without a device; the GL image registration's
// re-registration, mapping and failure rules.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/gl/cuda/cuda_utils.h"
#include "kesa/log_record.h"
#include "tests/gl/cuda/fake_cuda_backend.h"
#include "tests/support/test_support.h"

using kesa::gl::cuda::cuda_gl_resource;
using kesa::gl::cuda::cuda_manager;
using kesa::test::fake_cuda_backend;
using kesa::test::fake_device;

namespace {

class cuda_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        cuda_manager::destroy_instance();
        kesa::gl::cuda::set_backend(fake_);
    }
    void TearDown() override
    {
        cuda_manager::destroy_instance();
        kesa::gl::cuda::set_backend(nullptr);
    }

    std::shared_ptr<fake_cuda_backend> fake_ = std::make_shared<fake_cuda_backend>();
};

TEST_F(cuda_test, standin_finds_no_device_and_says_so)
{
    kesa::gl::cuda::set_backend(nullptr);
    kesa::test::log_capture log;
    cuda_manager& manager = cuda_manager::instance();
    EXPECT_EQ(manager.get_device_id(), -1);

    auto failed = log.containing("Failed to initialise cuda. Cuda error was : no CUDA-capable device is detected. (100)");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].level, kesa::log_level_error);
    EXPECT_EQ(failed[0].module, "global.cuda");
    auto summary = log.containing("This computer doesn't have a valid cuda device.");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].level, kesa::log_level_warning);

    // Nothing was bound, so destruction has nothing to release and no
    // device to ask for: no further error.
    log.clear();
    cuda_manager::destroy_instance();
    EXPECT_TRUE(log.records().empty());
}

TEST_F(cuda_test, missing_device_paths_log_their_line_then_the_summary)
{
    struct row {
        const char* name;
        int init_status;
        int count_status;
        int devices;
        const char* line;
    };
    const row rows[] = {
        {"init fails", 100, 0, 1, "Failed to initialise cuda. Cuda error was : error text 100. (100)"},
        {"driver has no text", 999, 0, 1, "Failed to initialise cuda. Cuda error was : . (999)"},
        {"count fails", 0, 35, 1, "Failed to obtain a device count. Cuda error was : error text 35. (35)"},
        {"no device", 0, 0, 0, "There are no cuda device on this system."},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        cuda_manager::destroy_instance();
        fake_->init_status = r.init_status;
        fake_->count_status = r.count_status;
        fake_->devices.assign(static_cast<std::size_t>(r.devices), fake_device(7, 5));
        kesa::test::log_capture log;
        EXPECT_EQ(cuda_manager::instance().get_device_id(), -1);
        auto records = log.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].message, r.line);
        EXPECT_EQ(records[0].level, kesa::log_level_error);
        EXPECT_EQ(records[1].message, "This computer doesn't have a valid cuda device.");
        EXPECT_EQ(fake_->retains, 0);
    }
}

TEST_F(cuda_test, device_choice_prefers_higher_capability_without_tcc)
{
    struct row {
        const char* name;
        std::vector<kesa::gl::cuda::device_properties> devices;
        int chosen;
        bool usable;
    };
    const row rows[] = {
        {"6.1 then 7.5", {fake_device(6, 1), fake_device(7, 5)}, 1, true},
        {"equal capability keeps the first", {fake_device(7, 5), fake_device(7, 5)}, 0, true},
        {"higher minor wins", {fake_device(7, 0), fake_device(7, 5)}, 1, true},
        {"lower later device", {fake_device(8, 6), fake_device(7, 5)}, 0, true},
        {"TCC first, equal second", {fake_device(7, 5, true), fake_device(7, 5)}, 0, false},
        {"TCC first, higher second", {fake_device(6, 1, true), fake_device(7, 5)}, 1, true},
        {"higher TCC device is skipped", {fake_device(7, 5), fake_device(8, 6, true), fake_device(8, 0)}, 2, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        cuda_manager::destroy_instance();
        fake_ = std::make_shared<fake_cuda_backend>(); // no thread bound yet
        kesa::gl::cuda::set_backend(fake_);
        fake_->devices = r.devices;
        kesa::test::log_capture log;
        cuda_manager& manager = cuda_manager::instance();
        EXPECT_EQ(manager.get_device_id(), r.chosen);
        EXPECT_EQ(manager.get_device_properties().name, r.devices[static_cast<std::size_t>(r.chosen)].name);
        EXPECT_EQ(log.containing("Unsupported device property 'tccDriver'").size(), r.usable ? 0u : 1u);
        EXPECT_EQ(log.containing("This computer doesn't have a valid cuda device.").size(), r.usable ? 0u : 1u);
        // A usable device binds the creating thread.
        EXPECT_EQ(fake_->retains, r.usable ? 1 : 0);
    }
}

TEST_F(cuda_test, each_thread_retains_once_and_destruction_releases_each_then_resets)
{
    fake_->devices = {fake_device(7, 5)};
    cuda_manager& manager = cuda_manager::instance(); // binds this thread
    EXPECT_EQ(manager.push_thread_context(), 0);
    EXPECT_EQ(fake_->retains, 1);
    EXPECT_EQ(fake_->pushes, 1);

    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            manager.push_thread_context();
            manager.push_thread_context();
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(fake_->retains, 3);
    EXPECT_EQ(fake_->pushes, 3);

    cuda_manager::destroy_instance();
    EXPECT_EQ(fake_->releases, 3);
    EXPECT_EQ(fake_->device_resets, 1);
}

TEST_F(cuda_test, threads_binding_at_once_keep_one_entry_each)
{
    fake_->devices = {fake_device(8, 6)};
    cuda_manager& manager = cuda_manager::instance();
    constexpr int count = 16;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back([&] {
            kesa::gl::cuda::context_handle context = 0;
            for (int k = 0; k < 50; ++k)
                EXPECT_TRUE(manager.retain_primary_context(context));
            EXPECT_NE(context, 0u);
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(fake_->retains, count + 1);
    cuda_manager::destroy_instance();
    EXPECT_EQ(fake_->releases, count + 1);
}

TEST_F(cuda_test, binding_failures_are_logged_and_returned)
{
    fake_->devices = {fake_device(7, 5)};
    fake_->set_device_status = 101;
    kesa::test::log_capture log;
    cuda_manager& manager = cuda_manager::instance();
    EXPECT_EQ(manager.push_thread_context(), 101);
    EXPECT_EQ(log.containing("Failed to set cuda device(0) for thread : ").size(), 2u);
    EXPECT_EQ(log.containing(". Cuda error was : error text 101. (101)").size(), 2u);

    fake_->set_device_status = 0;
    fake_->retain_status = 2;
    EXPECT_EQ(manager.push_thread_context(), 2);
    EXPECT_EQ(log.containing("Failed to retain primary cuda context for thread : ").size(), 1u);
    EXPECT_EQ(fake_->pushes, 0);

    fake_->retain_status = 0;
    fake_->push_status = 201;
    EXPECT_EQ(manager.push_thread_context(), 201);
    EXPECT_EQ(log.containing("Failed to push context for thread : ").size(), 1u);

    // The retain of that attempt stays recorded and is released once.
    fake_->push_status = 0;
    EXPECT_EQ(manager.push_thread_context(), 0);
    EXPECT_EQ(fake_->retains, 1);
    cuda_manager::destroy_instance();
    EXPECT_EQ(fake_->releases, 1);
}

TEST_F(cuda_test, registering_the_same_texture_twice_registers_once)
{
    cuda_gl_resource resource(true, 7, 0x84F5);
    EXPECT_EQ(fake_->registrations, 1);
    EXPECT_EQ(fake_->last_register_flags, 4u);
    const auto first = resource.get_resource();
    resource.register_image(true, 7, 0x84F5);
    EXPECT_EQ(fake_->registrations, 1);
    EXPECT_EQ(resource.get_resource(), first);

    resource.register_image(true, 9, 0x84F5);
    EXPECT_EQ(fake_->registrations, 2);
    EXPECT_EQ(fake_->unregistered_names, std::vector<std::uint32_t>{7});
    EXPECT_EQ(resource.get_texture_name(), 9u);
}

TEST_F(cuda_test, invalid_texture_reports_and_changes_nothing)
{
    cuda_gl_resource resource(true, 7, 0x84F5);
    kesa::test::log_capture log;
    resource.register_image(false, 0, 0);
    EXPECT_FALSE(log.containing("tex.is_valid()").empty());
    EXPECT_EQ(resource.get_texture_name(), 7u);
    EXPECT_NE(resource.get_resource(), 0u);
    EXPECT_EQ(fake_->registrations, 1);
}

TEST_F(cuda_test, failed_registration_keeps_the_name_and_retries)
{
    fake_->register_status = 400;
    kesa::test::log_capture log;
    cuda_gl_resource resource(true, 7, 0x84F5);
    EXPECT_EQ(resource.get_resource(), 0u);
    EXPECT_EQ(resource.get_texture_name(), 7u);
    auto lines = log.containing("cudaGraphicsGLRegisterImage failed with error: runtime text 400(400)");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, kesa::log_level_error);
    EXPECT_EQ(lines[0].module, "global");

    fake_->register_status = 0;
    resource.register_image(true, 7, 0x84F5);
    EXPECT_NE(resource.get_resource(), 0u);
}

TEST_F(cuda_test, map_and_unmap_tolerate_repeats)
{
    kesa::gl::cuda::array_handle array = 99;
    {
        cuda_gl_resource empty;
        EXPECT_TRUE(empty.map(array));
        EXPECT_EQ(array, 0u);
        EXPECT_EQ(fake_->maps, 0);
    }

    cuda_gl_resource resource(true, 7, 0x84F5);
    kesa::test::log_capture log;
    ASSERT_TRUE(resource.map(array));
    EXPECT_NE(array, 0u);
    EXPECT_TRUE(resource.map(array)) << "already mapped is success";
    resource.set_surface_object(42);
    resource.unmap();
    EXPECT_EQ(fake_->surfaces_destroyed, 1);
    EXPECT_EQ(resource.get_surface_object(), 0u);
    EXPECT_FALSE(fake_->is_mapped(resource.get_resource()));
    resource.unmap();
    EXPECT_TRUE(log.records().empty()) << "not mapped is no failure";
}

TEST_F(cuda_test, failed_map_returns_false_with_a_null_array)
{
    cuda_gl_resource resource(true, 7, 0x84F5);
    kesa::gl::cuda::array_handle array = 99;
    fake_->map_status = 999;
    kesa::test::log_capture log;
    EXPECT_FALSE(resource.map(array));
    EXPECT_EQ(array, 0u);
    EXPECT_EQ(log.containing("cudaGraphicsMapResources failed with error: ").size(), 1u);

    fake_->map_status = 0;
    fake_->mapped_array_status = 1;
    EXPECT_FALSE(resource.map(array));
    EXPECT_EQ(log.containing("cudaGraphisSubResourceGetMappedArray failed with error: runtime text 1(1)").size(), 1u);
}

TEST_F(cuda_test, destruction_unmaps_and_unregisters)
{
    {
        cuda_gl_resource resource(true, 7, 0x84F5);
        kesa::gl::cuda::array_handle array = 0;
        resource.map(array);
    }
    EXPECT_EQ(fake_->registered_count(), 0u);
    EXPECT_EQ(fake_->unregistrations, 1);
}

} // namespace
