// The sync board over a fake driver: full updates and their summary, failing
// reading steps, the refresh-rate rounding, frame lock as master or slave,
// the external source, the swap-paced poll step, and boards that report more
// GPUs or displays than the records hold.
#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/gl/nvapi_gsync.h"
#include "tests/gl/fake_nvapi_backend.h"
#include "tests/support/test_support.h"

using kesa::gl::nvapi_gsync;
using kesa::test::fake_nvapi_backend;
namespace nvapi = kesa::gl::nvapi;

namespace {

// Reaches the poll step without its thread.
class polled_gsync : public nvapi_gsync {
public:
    using nvapi_gsync::nvapi_gsync;
    using nvapi_gsync::on_timer;
};

nvapi::gsync_display display(std::uint32_t id, bool masterable)
{
    nvapi::gsync_display d;
    d.display_id = id;
    d.masterable = masterable;
    d.sync_state = nvapi::display_sync_slave;
    return d;
}

class gsync_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake_->boards.resize(1);
        auto& b = fake_->boards[0];
        b.id = 900;
        b.control = {1, 1, 2, 3, nvapi::sync_source_vsync};
        b.gpus = {{1, 11, 3, 12, true}, {0, 21, 4, 22, false}};
        b.displays = {display(101, true), display(102, true), display(103, false)};
        b.state = {1, 599400, 500000, true};
    }

    std::shared_ptr<fake_nvapi_backend> fake_ = std::make_shared<fake_nvapi_backend>();
};

TEST_F(gsync_test, full_update_fills_records_and_summary)
{
    nvapi_gsync board(fake_);
    EXPECT_TRUE(board.is_auto_refresh());
    EXPECT_TRUE(board.is_running()) << "the poll thread starts with the object";
    EXPECT_TRUE(board.is_present());
    EXPECT_TRUE(board.is_synced());
    EXPECT_FALSE(board.is_external_source());
    EXPECT_EQ(board.get_refresh_rate(), 59.94);
    EXPECT_EQ(board.get_house_sync_rate(), 50.0);

    const auto state = board.get_board_state();
    EXPECT_EQ(state.device_count, 1u);
    EXPECT_EQ(state.devices[0].device, 900u);
    EXPECT_EQ(state.devices[0].gpu_count, 2u);
    EXPECT_EQ(state.devices[0].gpus[1].gpu, 21u);
    EXPECT_EQ(state.devices[0].gpus[1].connector, 4u);
    EXPECT_EQ(state.devices[0].control.video_mode, 2u);
    EXPECT_EQ(state.display_count, 3u);
    EXPECT_EQ(state.displays[2].display_id, 103u);
}

TEST_F(gsync_test, summary_values_by_board_state)
{
    struct row {
        const char* name;
        std::uint32_t refresh_field;
        bool house_sync;
        std::uint32_t source;
        bool any_synced;
        double refresh;
        double house_rate;
    };
    const row rows[] = {
        {"59.94 Hz", 599400, true, 0, true, 59.94, 50.0},
        {"last two digits dropped", 600099, true, 0, true, 60.0, 50.0},
        {"no house sync signal", 500000, false, 1, false, 50.0, 0.0},
        {"house sync source", 240000, true, 1, false, 24.0, 50.0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        auto& b = fake_->boards[0];
        b.state.refresh_rate = r.refresh_field;
        b.state.house_sync = r.house_sync;
        b.control.source = r.source;
        b.gpus[0].synced = r.any_synced;
        nvapi_gsync board(fake_);
        EXPECT_EQ(board.get_refresh_rate(), r.refresh);
        EXPECT_EQ(board.get_house_sync_rate(), r.house_rate);
        EXPECT_EQ(board.is_external_source(), r.source == 1);
        EXPECT_EQ(board.is_synced(), r.any_synced);
    }
}

TEST_F(gsync_test, failing_reading_step_logs_twice_and_keeps_the_summary)
{
    nvapi_gsync board(fake_);
    struct row {
        nvapi::status* field;
        const char* step_line;
        const char* update_line;
    };
    const row rows[] = {
        {&fake_->status_status, "update_status failed querying status parameters, error code :-5",
         "update_status  failed with error code :-5"},
        {&fake_->topology_status, "update_topology failed getting topology, error code :-5",
         "update_topology  failed with error code :-5"},
        {&fake_->control_status, "failed to query control parameters, error code :-5",
         "update_control_parameters  failed with error code :-5"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.update_line);
        fake_->boards[0].state.refresh_rate = 240000;
        *r.field = -5;
        kesa::test::log_capture log;
        board.update(true);
        auto records = log.records();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[0].message, r.step_line);
        EXPECT_EQ(records[1].message, r.update_line);
        EXPECT_EQ(records[1].level, kesa::log_level_warning);
        EXPECT_EQ(records[1].module, "global.nv_sync");
        EXPECT_EQ(board.get_refresh_rate(), 59.94) << "summary of the last complete update";
        EXPECT_TRUE(board.is_present());
        *r.field = 0;
        fake_->boards[0].state.refresh_rate = 599400;
    }
}

TEST_F(gsync_test, enabling_frame_lock_chooses_one_master)
{
    struct row {
        const char* name;
        std::vector<nvapi::gsync_display> displays;
        bool master;
        std::vector<std::uint32_t> states;
        const char* role;
    };
    const row rows[] = {
        {"master on the first masterable", {display(1, true), display(2, true), display(3, false)}, true, {2, 1, 1},
         "master"},
        {"first masterable further down", {display(1, false), display(2, true)}, true, {1, 2}, "master"},
        {"slave asked", {display(1, true), display(2, true)}, false, {1, 1}, "slave"},
        {"nothing masterable", {display(1, false)}, true, {1}, "slave"},
        {"no display", {}, true, {}, "slave"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        fake_->boards[0].displays = r.displays;
        fake_->sync_state_calls.clear();
        fake_->calls.clear();
        nvapi_gsync board(fake_);
        kesa::test::log_capture log;
        EXPECT_TRUE(board.set_sync(true, r.master));
        ASSERT_EQ(fake_->sync_state_calls.size(), 1u);
        const auto& sent = fake_->sync_state_calls[0];
        EXPECT_EQ(sent.count, r.states.size());
        for (std::size_t i = 0; i < r.states.size(); ++i) {
            EXPECT_EQ(sent.displays[i].sync_state, r.states[i]);
            EXPECT_EQ(sent.displays[i].display_id, r.displays[i].display_id);
            EXPECT_FALSE(sent.displays[i].masterable);
        }
        EXPECT_EQ(log.containing(std::string("Activating GSYNC as : ") + r.role).size(), 1u);
        EXPECT_EQ(log.containing("set_sync to new state :1").size(), 1u);
        // Enabling switches the source back to vsync, keeping the last read values.
        EXPECT_EQ(fake_->calls.back(), "set control source 0");
        EXPECT_EQ(fake_->control_writes.back().video_mode, 2u);
        EXPECT_EQ(fake_->control_writes.back().version, 1u);
    }
}

TEST_F(gsync_test, disabling_while_on_house_sync_returns_to_vsync_first)
{
    fake_->boards[0].control.source = nvapi::sync_source_house_sync;
    nvapi_gsync board(fake_);
    ASSERT_TRUE(board.is_synced());
    ASSERT_TRUE(board.is_external_source());
    fake_->calls.clear();
    kesa::test::log_capture log;
    EXPECT_TRUE(board.set_sync(false, false));
    EXPECT_EQ(fake_->calls, (std::vector<std::string>{"set control source 0", "set sync state 0"}));
    EXPECT_EQ(log.containing("set_sync to new state :0").size(), 1u);
    EXPECT_FALSE(board.is_external_source()) << "the update at the end of set_sync reads the new source";

    fake_->set_sync_status = -9;
    EXPECT_FALSE(board.set_sync(false, false));
    EXPECT_EQ(log.containing("set_sync disable failed with error code :-9").size(), 1u);
    EXPECT_FALSE(board.set_sync(true, true));
    EXPECT_EQ(log.containing("set_sync enable failed with error code :-9").size(), 1u);
}

TEST_F(gsync_test, external_source_switching)
{
    nvapi_gsync board(fake_);
    kesa::test::log_capture log;
    EXPECT_TRUE(board.set_external_source(true));
    ASSERT_EQ(fake_->control_writes.size(), 1u);
    const auto& written = fake_->control_writes[0];
    EXPECT_EQ(written.source, 1u);
    EXPECT_EQ(written.polarity, 1u);
    EXPECT_EQ(written.video_mode, 2u);
    EXPECT_EQ(written.interval, 3u);
    EXPECT_EQ(log.containing("enabling external Genlock (BNC), please be patient it might take a few seconds (up to a "
                             "minute)")
                  .size(),
              1u);
    EXPECT_FALSE(board.is_external_source()) << "the summary follows at the next full update";
    board.update(true);
    EXPECT_TRUE(board.is_external_source());

    fake_->set_control_status = -7;
    EXPECT_FALSE(board.set_external_source(false));
    EXPECT_EQ(log.containing("set_external_source failed with error code :-7- please verify sync is enabled and "
                             "active before setting to external ")
                  .size(),
              1u);

    fake_->enum_boards_status = -3;
    EXPECT_FALSE(board.set_external_source(true));
}

TEST_F(gsync_test, auto_refresh_starts_and_stops_the_poll_thread)
{
    nvapi_gsync board(fake_);
    kesa::test::log_capture log;
    board.set_auto_refresh(true);
    EXPECT_TRUE(log.records().empty()) << "no second start";
    board.set_auto_refresh(false);
    EXPECT_FALSE(board.is_running());
    EXPECT_FALSE(board.is_auto_refresh());
    board.set_auto_refresh(true);
    EXPECT_TRUE(board.is_running());
}

TEST_F(gsync_test, poll_reads_the_board_once_a_second_after_a_swap)
{
    polled_gsync board(fake_);
    board.set_auto_refresh(false);
    const int reads = fake_->get_topology_reads();

    board.on_timer();
    EXPECT_EQ(fake_->get_topology_reads(), reads) << "no swap, no read";

    fake_->boards[0].state.refresh_rate = 240000;
    fake_->boards[0].displays.push_back(display(104, false));
    board.on_buffer_swap();
    board.on_timer();
    EXPECT_GT(fake_->get_topology_reads(), reads);
    EXPECT_EQ(board.get_board_state().display_count, 4u) << "the records are read again";
    EXPECT_EQ(board.get_board_state().devices[0].control.video_mode, 2u) << "and not left empty";
    EXPECT_EQ(board.get_refresh_rate(), 59.94) << "the summary waits for a full update";

    const int after = fake_->get_topology_reads();
    board.on_buffer_swap();
    board.on_timer();
    EXPECT_EQ(fake_->get_topology_reads(), after) << "less than a second later";
}

TEST_F(gsync_test, stutter_fix_stops_the_poll_from_reading)
{
    kesa::config_singleton::instance().set_stutter_fix_v1(true);
    polled_gsync board(fake_);
    board.set_auto_refresh(false);
    const int reads = fake_->get_topology_reads();
    board.on_buffer_swap();
    board.on_timer();
    EXPECT_EQ(fake_->get_topology_reads(), reads);
    kesa::config_singleton::instance().set_stutter_fix_v1(false);
}

TEST_F(gsync_test, records_never_overflow)
{
    // Six boards reported (room was offered for 4), six GPUs on one board
    // and 6 x 3 = 18 displays: the records keep 4 boards, 4 GPUs and 16 displays.
    fake_->boards[0].gpus[0].synced = false;
    fake_->boards.resize(6, fake_->boards[0]);
    for (std::size_t i = 0; i < fake_->boards.size(); ++i)
        fake_->boards[i].id = 900 + i;
    fake_->boards[1].gpus.resize(6);
    fake_->boards[1].gpus[5].synced = true; // beyond the records: not seen
    for (auto& b : fake_->boards)
        b.displays.resize(6, display(7, false));
    kesa::test::log_capture log;
    nvapi_gsync board(fake_);
    const auto state = board.get_board_state();
    EXPECT_EQ(state.device_count, 4u);
    EXPECT_EQ(state.devices[1].gpu_count, 4u);
    EXPECT_EQ(state.display_count, 16u);
    EXPECT_FALSE(board.is_synced());
    EXPECT_EQ(log.containing("only the first 4 are kept").size(), 1u);
    EXPECT_EQ(log.containing("8 displays beyond the first 16 are left out").size(), 1u);
    EXPECT_TRUE(board.set_sync(true, true));
    EXPECT_EQ(fake_->sync_state_calls.back().count, 16u);
}

} // namespace
