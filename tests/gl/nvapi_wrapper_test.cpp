// The NVIDIA driver wrapper over the stand-in (no driver) and over a fake
// driver: global profile selection, DWORD settings with their failure lines,
// triple buffering flags, GPU statistics paced by buffer swaps, the driver
// version, and the control-panel temperature.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "kesa/gl/nvapi_wrapper.h"
#include "tests/gl/fake_nvapi_backend.h"
#include "tests/support/test_support.h"

using kesa::gl::nvapi_wrapper;
using kesa::gl::nvcpl;
using kesa::gl::triple_buffering_setting_id;
using kesa::gl::workstation_profile_name;
using kesa::test::fake_nvapi_backend;

namespace {

std::vector<std::string> messages(const std::vector<kesa::log_record>& records)
{
    std::vector<std::string> out;
    for (const auto& r : records)
        out.push_back(r.message);
    return out;
}

// Waits (bounded) until `done` holds, letting the wrapper's timer thread run.
template <class F>
bool wait_for(F done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

class nvapi_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        nvapi_wrapper::destroy_instance();
        fake_->boards.push_back({}); // a board keeps the sync board's one-time line out of these tests
        fake_->boards[0].id = 900;
        kesa::gl::nvapi::set_backend(fake_);
    }
    void TearDown() override
    {
        nvapi_wrapper::destroy_instance();
        kesa::gl::nvapi::set_backend(nullptr);
    }

    std::shared_ptr<fake_nvapi_backend> fake_ = std::make_shared<fake_nvapi_backend>();
};

TEST(nvapi_standin, without_a_driver_everything_fails_quietly_and_in_order)
{
    nvapi_wrapper::destroy_instance();
    kesa::gl::nvapi::set_backend(nullptr);
    kesa::test::log_capture log;
    nvapi_wrapper& nv = nvapi_wrapper::instance();
    EXPECT_FALSE(nv.is_initialized());
    EXPECT_EQ(log.containing("NvAPI_Initialize failed.").size(), 1u);
    EXPECT_TRUE(log.containing("NvAPI_DRS_CreateSession").empty()) << "a failed step skips the next";
    EXPECT_FALSE(nv.is_triple_buffering());

    // No sync board: reported once, with the note.
    auto board = log.containing("No nVidia GSync Devices found.");
    ASSERT_EQ(board.size(), 1u);
    EXPECT_EQ(board[0].message, "No nVidia GSync Devices found.\n(Note: This issue may have been triggered several times.)");
    EXPECT_EQ(board[0].module, "global.nv_sync");
    EXPECT_FALSE(nv.get_gsync().is_present());
    EXPECT_EQ(nv.get_gsync().get_refresh_rate(), 0.0);
    nv.full_refresh();
    EXPECT_EQ(log.containing("No nVidia GSync Devices found.").size(), 1u);
    EXPECT_FALSE(nv.get_gsync().set_external_source(true));
    EXPECT_EQ(log.containing("nVidia GSync Devices not found").size(), 1u);

    log.clear();
    EXPECT_FALSE(nv.set_global_profile(workstation_profile_name));
    EXPECT_EQ(messages(log.records()),
              (std::vector<std::string>{
                  "nvapi_wrapper::get_current_profile_str : NvAPI_DRS_LoadSettings failed.",
                  "Wrong NVIDIA profile ''. Overriding...",
                  "nvapi_wrapper::set_global_profile : NvAPI_DRS_LoadSettings failed.",
                  "nvapi_wrapper::set_global_profile() failed.",
                  "nvapi_wrapper::get_current_profile_str : NvAPI_DRS_LoadSettings failed.",
                  "Using NVIDIA profile ''.",
              }));
    EXPECT_EQ(log.records().back().level, kesa::log_level_warning);
    EXPECT_EQ(nv.get_driver_version(), "");

    // The first statistics step after a swap finds nothing to read.
    nv.on_buffer_swap();
    EXPECT_TRUE(wait_for([&] { return nv.get_max_gpu_temperature() == -1 && nv.get_max_gpu_usage() == -1.0; }));

    log.clear();
    nvapi_wrapper::destroy_instance();
    EXPECT_EQ(log.containing("nvapi_wrapper::~nvapi_wrapper : NvAPI_DRS_DestroySession failed.").size(), 1u);
}

TEST(nvapi_standin, control_panel_library_is_missing)
{
    nvcpl::destroy_instance();
    kesa::test::log_capture log;
    ::testing::internal::CaptureStdout();
    nvcpl& cpl = nvcpl::instance();
    // The log writer may print beside it.
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Unable to load nvcpl.dll\n"), std::string::npos);
    EXPECT_EQ(log.containing("nvcpl_lib_ != 0").size(), 1u);
    EXPECT_EQ(cpl.get_temperature(), -1);
    EXPECT_EQ(cpl.get_temperature(), -1);
    nvcpl::destroy_instance();
}

TEST_F(nvapi_test, profile_selection)
{
    struct row {
        const char* name;
        std::string profile;
        bool write_ignored;
        kesa::gl::nvapi::status set_status;
        bool result;
        std::vector<std::string> lines;
        std::size_t writes;
    };
    const std::string ws = workstation_profile_name;
    const row rows[] = {
        {"already right", ws, false, 0, true, {"Using NVIDIA profile '" + ws + "'."}, 0},
        {"overridden",
         "Base Profile",
         false,
         0,
         true,
         {"Wrong NVIDIA profile 'Base Profile'. Overriding...", "Using NVIDIA profile '" + ws + "'."},
         1},
        {"written but not taken",
         "Base Profile",
         true,
         0,
         false,
         {"Wrong NVIDIA profile 'Base Profile'. Overriding...", "Using NVIDIA profile 'Base Profile'."},
         1},
        {"write refused",
         "Base Profile",
         false,
         -5,
         false,
         {"Wrong NVIDIA profile 'Base Profile'. Overriding...",
          "nvapi_wrapper::set_global_profile : NvAPI_DRS_SetCurrentGlobalProfile failed (" + ws + ")",
          "nvapi_wrapper::set_global_profile() failed.", "Using NVIDIA profile 'Base Profile'."},
         1},
    };
    nvapi_wrapper& nv = nvapi_wrapper::instance();
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        fake_->profile = r.profile;
        fake_->profile_write_ignored = r.write_ignored;
        fake_->set_profile_status = r.set_status;
        fake_->calls.clear();
        kesa::test::log_capture log;
        EXPECT_EQ(nv.set_global_profile(ws), r.result);
        EXPECT_EQ(messages(log.records()), r.lines);
        EXPECT_EQ(log.records().back().level, r.result ? kesa::log_level_info : kesa::log_level_warning);
        std::size_t writes = 0;
        for (const auto& c : fake_->calls)
            writes += c.rfind("set profile", 0) == 0;
        EXPECT_EQ(writes, r.writes);
    }
}

TEST_F(nvapi_test, a_new_profile_brings_its_own_triple_buffering)
{
    fake_->settings["Base Profile"][triple_buffering_setting_id] = 0;
    fake_->settings[workstation_profile_name][triple_buffering_setting_id] = 1;
    nvapi_wrapper& nv = nvapi_wrapper::instance();
    EXPECT_FALSE(nv.is_triple_buffering());
    EXPECT_TRUE(nv.set_global_profile(workstation_profile_name));
    EXPECT_TRUE(nv.triple_buffering_changed());
}

TEST_F(nvapi_test, profile_name_too_long_for_the_driver_is_refused)
{
    nvapi_wrapper& nv = nvapi_wrapper::instance();
    kesa::test::log_capture log;
    EXPECT_FALSE(nv.write_global_profile(std::string(2048, 'x')));
    EXPECT_EQ(log.containing("profile name too long").size(), 1u);
    EXPECT_TRUE(fake_->calls.empty());
    // 2047 units fit; an accented letter is one unit, an emoji two.
    EXPECT_TRUE(nv.write_global_profile(std::string(2045, 'x') + "\xC3\xA9" + "x"));
    EXPECT_FALSE(nv.write_global_profile(std::string(2046, 'x') + "\xF0\x9F\x98\x80"));
}

TEST_F(nvapi_test, triple_buffering_flags_follow_writes_until_refreshed)
{
    nvapi_wrapper& nv = nvapi_wrapper::instance();
    kesa::test::log_capture log;
    EXPECT_FALSE(nv.is_triple_buffering()) << "setting absent from the profile";
    EXPECT_TRUE(log.records().empty()) << "an absent setting is not an error";
    EXPECT_FALSE(nv.triple_buffering_changed());

    EXPECT_TRUE(nv.set_triple_buffering(true));
    EXPECT_EQ(fake_->calls, (std::vector<std::string>{"set setting " + std::to_string(triple_buffering_setting_id) + "=1",
                                                      "save"}));
    EXPECT_TRUE(nv.is_triple_buffering());
    EXPECT_TRUE(nv.triple_buffering_changed());

    EXPECT_FALSE(nv.refresh_triple_buffering()) << "returns the previous start value";
    EXPECT_FALSE(nv.triple_buffering_changed());
    EXPECT_TRUE(nv.refresh_triple_buffering());

    fake_->set_setting_status = -3;
    EXPECT_FALSE(nv.set_triple_buffering(false));
    EXPECT_FALSE(nv.triple_buffering_changed()) << "a failed write changes nothing";
}

TEST_F(nvapi_test, construction_reads_triple_buffering_into_both_flags)
{
    fake_->settings["Base Profile"][triple_buffering_setting_id] = 1;
    nvapi_wrapper& nv = nvapi_wrapper::instance();
    EXPECT_TRUE(nv.is_triple_buffering());
    EXPECT_FALSE(nv.triple_buffering_changed());
    EXPECT_TRUE(nv.set_triple_buffering(false));
    EXPECT_TRUE(nv.triple_buffering_changed());
}

TEST_F(nvapi_test, dword_setting_failures_log_their_step)
{
    nvapi_wrapper& nv = nvapi_wrapper::instance();
    struct failure {
        kesa::gl::nvapi::status* field;
        std::vector<std::string> get_lines;
        std::string set_line;
    };
    const failure failures[] = {
        {&fake_->load_status,
         {"nvapi_wrapper::get_dword_driver_setting : NvAPI_DRS_LoadSettings failed.", "nvapi_wrapper - error : fake error -3"},
         "nvapi_wrapper::set_dword_driver_setting : NvAPI_DRS_LoadSettings failed."},
        {&fake_->current_profile_status,
         {"nvapi_wrapper::get_dword_driver_setting : NvAPI_DRS_GetCurrentGlobalProfile failed.",
          "nvapi_wrapper - error : fake error -3"},
         "nvapi_wrapper::set_dword_driver_setting : NvAPI_DRS_GetCurrentGlobalProfile failed."},
        {&fake_->get_setting_status,
         {"nvapi_wrapper::set_driver_setting : NvAPI_DRS_GetSetting failed.", "nvapi_wrapper - error : fake error -3"},
         ""},
        {&fake_->set_setting_status, {}, "nvapi_wrapper::set_dword_driver_setting : NvAPI_DRS_SetSetting failed."},
        {&fake_->save_status, {}, "nvapi_wrapper::set_dword_driver_setting : NvAPI_DRS_SaveSettings failed."},
    };
    for (const failure& f : failures) {
        *f.field = -3;
        std::uint32_t value = 42;
        kesa::test::log_capture log;
        const auto got = nv.get_dword_driver_setting(7, value);
        EXPECT_EQ(messages(log.records()), f.get_lines);
        EXPECT_EQ(got, f.get_lines.empty() ? kesa::gl::nvapi::status_setting_not_found : -3);
        EXPECT_EQ(value, 42u);
        log.clear();
        EXPECT_EQ(nv.set_dword_driver_setting(7, 1), f.set_line.empty() ? 0 : -3);
        EXPECT_EQ(messages(log.records()),
                  f.set_line.empty() ? std::vector<std::string>{} : std::vector<std::string>{f.set_line});
        *f.field = 0;
        fake_->settings.clear();
    }
}

TEST_F(nvapi_test, statistics_take_the_highest_readable_values_after_a_swap)
{
    fake_->gpus = {{1, {40, 61}, 0, 30, 0}, {2, {99}, -1, 80, 0}, {3, {55}, 0, 10, 0}};
    nvapi_wrapper& nv = nvapi_wrapper::instance();
    EXPECT_EQ(nv.get_gpu_count(), 3u);
    nv.on_buffer_swap();
    ASSERT_TRUE(wait_for([&] { return nv.get_max_gpu_temperature() != 0; }));
    EXPECT_EQ(nv.get_max_gpu_temperature(), 61) << "the GPU whose query failed is skipped";
    EXPECT_EQ(nv.get_max_gpu_usage(), 80.0);
    EXPECT_EQ(fake_->last_thermal_target, kesa::gl::nvapi::thermal_target_all);

    for (auto& g : fake_->gpus)
        g.usage_status = -1;
    nv.update_gpu_statistics();
    EXPECT_EQ(nv.get_max_gpu_usage(), 0.0) << "GPUs known but unreadable: 0, not -1";
}

TEST_F(nvapi_test, gpu_list_beyond_the_enumeration_room_is_cut)
{
    fake_->gpus = {{1, {40}, 0, 0, 0}};
    fake_->reported_gpu_count = 70; // a driver claiming more than the 64 it was offered
    nvapi_wrapper& nv = nvapi_wrapper::instance();
    EXPECT_EQ(nv.get_gpu_count(), 64u);
    nv.update_gpu_statistics(); // walks only the list's own entries
    EXPECT_EQ(nv.get_max_gpu_temperature(), 40);

    fake_->enum_gpus_status = -1;
    kesa::test::log_capture log;
    nv.refresh_gpu_handles();
    EXPECT_EQ(messages(log.records()),
              (std::vector<std::string>{"nvapi_wrapper::refresh_gpu_handles() - NvAPI_EnumPhysicalGPUs() failed.",
                                        "fake error -1"}));
    EXPECT_EQ(nv.get_gpu_count(), 0u);
    nv.update_gpu_statistics();
    EXPECT_EQ(nv.get_max_gpu_temperature(), -1);
    EXPECT_EQ(nv.get_max_gpu_usage(), -1.0);
}

TEST_F(nvapi_test, driver_version_text)
{
    nvapi_wrapper& nv = nvapi_wrapper::instance();
    EXPECT_EQ(nv.get_driver_version(), "r535_00 - 53598");
    fake_->version_status = -1;
    kesa::test::log_capture log;
    EXPECT_EQ(nv.get_driver_version(), "");
    EXPECT_EQ(log.containing("NvAPI_SYS_GetDriverAndBranchVersion failed.").size(), 1u);
}

TEST_F(nvapi_test, driver_refusing_calls_before_initialisation_still_shows_the_board)
{
    fake_->refuse_before_initialize = true;
    fake_->boards[0].state.refresh_rate = 600000;
    nvapi_wrapper& nv = nvapi_wrapper::instance();
    EXPECT_TRUE(nv.is_initialized());
    EXPECT_TRUE(nv.get_gsync().is_present());
    EXPECT_EQ(nv.get_gsync().get_refresh_rate(), 60.0);
}

TEST(nvcpl_fake, temperature_is_the_larger_of_core_and_ambient)
{
    struct fake_cpl : kesa::gl::nvapi::nvcpl_backend {
        bool has = true;
        bool ok = true;
        std::int32_t core = 0, ambient = 0;
        bool load_library(const char* name) override { return std::string(name) == "nvcpl.dll"; }
        bool has_export(const char* name) override { return has && std::string(name) == "NvCplGetThermalSettings"; }
        bool get_thermal_settings(std::uint32_t monitor, std::int32_t& c, std::int32_t& a, std::int32_t& u) override
        {
            c = core;
            a = ambient;
            u = 100;
            return ok && monitor == 0;
        }
    };
    auto cpl = std::make_shared<fake_cpl>();
    kesa::gl::nvapi::set_nvcpl_backend(cpl);
    nvcpl::destroy_instance();
    struct row {
        std::int32_t core, ambient;
        bool ok;
        std::int32_t expected;
    };
    for (const row& r : {row{50, 60, true, 60}, row{70, 40, true, 70}, row{-5, -10, true, 0}, row{-5, 3, true, 3},
                         row{70, 40, false, -1}}) {
        cpl->core = r.core;
        cpl->ambient = r.ambient;
        cpl->ok = r.ok;
        EXPECT_EQ(nvcpl::instance().get_temperature(), r.expected);
    }
    cpl->has = false;
    nvcpl::destroy_instance();
    EXPECT_EQ(nvcpl::instance().get_temperature(), -1) << "missing export";
    nvcpl::destroy_instance();
    kesa::gl::nvapi::set_nvcpl_backend(nullptr);
}

} // namespace
