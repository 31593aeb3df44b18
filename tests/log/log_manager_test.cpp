#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "kesa/config_singleton.h"
#include "kesa/log_manager.h"
#include "kesa/string_utils.h"
#include "kesa/system/quit.h"
#include "kesa/threading/thread.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using kesa::log_manager;
using kesa::timing::date_time;
using namespace std::chrono_literals;

namespace {

bool eventually(const std::function<bool()>& done, int max_ms = 3000)
{
    for (int waited = 0; waited < max_ms; waited += 5) {
        if (done())
            return true;
        std::this_thread::sleep_for(5ms);
    }
    return done();
}

using kesa::test::read_file;

/// "log_####-##-##_##h##m##s.txt" for "log_2025-07-10_14h05m09s.txt".
std::string digits_masked(std::string name)
{
    for (char& c : name)
        if (c >= '0' && c <= '9')
            c = '#';
    return name;
}

/// The files of `folder` whose names start with `stem` + "_", sorted.
std::vector<std::string> log_files(const std::string& folder, const std::string& stem)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().filename().string().rfind(stem + "_", 0) == 0)
            out.push_back(e.path().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string host_name()
{
    char buf[256] = {};
    gethostname(buf, sizeof(buf) - 1);
    return kesa::string_utils::to_lower(buf);
}

void set_age_days(const std::string& path, int days)
{
    const time_t when = time(nullptr) - static_cast<time_t>(days) * 86400;
    utimbuf times{when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0) << path;
}

/// Every test gets its own logs folder; the process-wide one is put back.
class log_files_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = log_manager::get_log_folder();
        dir_ = kesa::test::make_temp_subdir("logs");
        log_manager::set_log_folder(dir_);
    }
    void TearDown() override { log_manager::set_log_folder(previous_); }

    std::string dir_;

private:
    std::string previous_;
};

} // namespace

TEST_F(log_files_test, line_format_header_and_crlf)
{
    log_manager m("log.txt", 500, 20);
    const date_time t(2025, 7, 10, 4, 14, 5, 9, 0);
    m.add_message("hello <&>", kesa::log_level_warning, "io.artnet", t, "");
    m.add_message("line one\nline two", kesa::log_level_error, "", t, "");
    m.add_message("from peer", kesa::log_level_info, "global.media", t, "peer-02");
    m.add_message("android", kesa::log_level_android, "x", t, "");
    m.add_message("debug", kesa::log_level_debug, "x", t, "");
    m.stop();
    m.add_message("too late", kesa::log_level_info, "", t, "");

    const auto files = log_files(dir_, "log");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(fs::path(files[0]).filename(), fs::path(m.current_file_name()).filename());
    EXPECT_EQ(digits_masked(fs::path(files[0]).filename().string()), "log_####-##-##_##h##m##s.txt");
    EXPECT_TRUE(fs::exists(dir_ + "/__tmp_log.txt"));

    const std::string text = read_file(files[0]);
    const std::string host = host_name();
    const auto crlf = text.find("\r\n");
    ASSERT_NE(crlf, std::string::npos);
    const std::string first = text.substr(0, crlf);
    EXPECT_EQ(digits_masked(first), "####/##/## - ##:##:## - " + digits_masked(host) +
                                        " - [global] - INFO : Tavin ##.#.#####");
    EXPECT_NE(first.find(" : Tavin 11.5.13437"), std::string::npos);
    const std::string body = text.substr(crlf + 2);
    const std::string stamp = "2025/07/10 - 14:05:09 - ";
    const std::string expected_tail = stamp + host + " - [global.io.artnet] - WARNING : hello <&>\r\n" + stamp + host +
                                      " - [global] - ERROR : line one\r\nline two\r\n" + stamp +
                                      "peer-02 - [global.media] - INFO : from peer\r\n" + stamp + host +
                                      " - [global.x] - ANDROID : android\r\n";
    ASSERT_GE(body.size(), expected_tail.size());
    EXPECT_EQ(body.substr(body.size() - expected_tail.size()), expected_tail);
    const std::string second = body.substr(0, body.size() - expected_tail.size());
    const std::string header2 = " - [global] - INFO : Beginning of log file.\r\n";
    ASSERT_GE(second.size(), header2.size());
    EXPECT_EQ(second.substr(second.size() - header2.size()), header2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare line feed at " << i;
        }
    }
}

TEST_F(log_files_test, accepting_filtering_and_keeping)
{
    log_manager m("rules.txt", 3, 1000);
    const date_time t;
    const struct {
        const char* channel;
        const char* module;
    } channels[] = {{"", "global"}, {"io.artnet", "global.io.artnet"}, {"global.media", "global.media"}};
    for (const auto& c : channels) {
        const auto id = m.next_id();
        m.add_message("m", kesa::log_level_warning, c.channel, t, "");
        const auto r = m.get_messages("", 0x3F, id);
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].module, c.module);
        EXPECT_EQ(r[0].server_name, host_name()); // never empty
    }

    m.add_message("m", kesa::log_level_warning, "io.input.decklink", t, "");
    const auto modules = m.get_modules();
    EXPECT_TRUE(std::is_sorted(modules.begin(), modules.end()));
    for (const char* name : {"global", "global.io", "global.io.input", "global.io.input.decklink", "global.media"})
        EXPECT_EQ(std::count(modules.begin(), modules.end(), name), 1) << name;

    // Discarded messages take no id; VERBOSE follows its filter bit.
    const auto before = m.next_id();
    m.add_message("d", kesa::log_level_debug, "", t, "");
    m.add_message("v", kesa::log_level_verbose, "", t, "");
    m.add_message("bad", 6, "", t, "");
    m.add_message("bad", -1, "", t, "");
    EXPECT_EQ(m.next_id(), before);
    m.set_level_filter(m.get_level_filter() | (1u << kesa::log_level_verbose));
    m.add_message("v", kesa::log_level_verbose, "", t, "");
    EXPECT_EQ(m.next_id(), before + 1);

    // Three records per level are kept: the oldest of that level goes.
    const auto infos_before = m.get_messages("", 1u << kesa::log_level_info);
    for (int i = 1; i <= 4; ++i)
        m.add_message("e" + std::to_string(i), kesa::log_level_error, "", t, "");
    const auto errors = m.get_messages("", 1u << kesa::log_level_error);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(errors[0].message, "e2");
    EXPECT_EQ(errors[2].message, "e4");
    EXPECT_EQ(m.get_messages("", 1u << kesa::log_level_info).size(), infos_before.size());
    EXPECT_EQ(m.get_messages("", 1u << kesa::log_level_warning).size(), 3u);
    EXPECT_LE(m.get_messages("", 0x3F).size(), 18u);
}

TEST_F(log_files_test, rotation_past_the_size_limit)
{
    log_manager m("rot.txt", 500, 20);
    m.set_rotation(2000);
    const date_time t;
    for (int i = 0; i < 40; ++i)
        m.add_message("first file " + std::string(60, 'x'), kesa::log_level_info, "", t, "");
    // A file started within the same second is not replaced until the clock
    // shows the next one.
    ASSERT_TRUE(eventually([&] {
        m.add_message("filler", kesa::log_level_info, "", t, "");
        return log_files(dir_, "rot").size() >= 2;
    }));
    m.add_message("after rotation", kesa::log_level_info, "", t, "");
    m.stop();

    const auto files = log_files(dir_, "rot");
    ASSERT_GE(files.size(), 2u);
    const std::string old_text = read_file(files[0]);
    EXPECT_GT(old_text.size(), 2000u);
    EXPECT_NE(old_text.find("first file"), std::string::npos);
    const std::string new_text = read_file(files.back());
    // Rotation happens within a batch once the clock has moved on, so the
    // flood may continue in the next file: each of its lines is written once.
    std::size_t first_lines = 0;
    for (const auto& f : files) {
        const std::string text = read_file(f);
        for (auto at = text.find("first file"); at != std::string::npos; at = text.find("first file", at + 1))
            ++first_lines;
    }
    EXPECT_EQ(first_lines, 40u);
    const auto line_end = new_text.find("\r\n");
    ASSERT_NE(line_end, std::string::npos);
    EXPECT_NE(new_text.substr(0, line_end).find("INFO : Tavin 11.5.13437"), std::string::npos);
    EXPECT_NE(new_text.find("INFO : Beginning of log file.\r\n"), std::string::npos);
    EXPECT_NE(new_text.find("after rotation"), std::string::npos);
    EXPECT_EQ(fs::path(files.back()).filename(), fs::path(m.current_file_name()).filename());
}

TEST_F(log_files_test, a_flood_is_cut_at_the_size_bound_as_it_is_written)
{
    // The writer's period is long: the whole flood reaches it as one batch,
    // written by the final flush of stop.
    log_manager m("flood.txt", 500, 60000);
    m.set_rotation(4000);
    // A file started this second cannot be followed by one of the same name:
    // the flood comes in the next second.
    const auto second_of = [] { return date_time().second; };
    const auto started = second_of();
    ASSERT_TRUE(eventually([&] { return second_of() != started; }, 2000));
    const date_time t;
    constexpr int count = 400;
    for (int i = 0; i < count; ++i)
        m.add_message("flood " + std::to_string(i) + " " + std::string(100, 'f'), kesa::log_level_info, "", t, "");
    m.stop();

    const auto files = log_files(dir_, "flood");
    ASSERT_EQ(files.size(), 2u);
    const std::string first = read_file(files[0]);
    const std::string second = read_file(files[1]);
    // Cut after the line that passed the bound, not at the end of the batch.
    EXPECT_GT(first.size(), 4000u);
    EXPECT_LT(first.size(), 4000u + 200u);
    EXPECT_NE(second.substr(0, second.find("\r\n")).find("INFO : Tavin 11.5.13437"), std::string::npos);
    // Every message once, in order, across the two files.
    const std::string all = first + second;
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        const auto found = all.find("INFO : flood " + std::to_string(i) + " ", at);
        ASSERT_NE(found, std::string::npos) << i;
        at = found + 1;
    }
}

TEST_F(log_files_test, expiry_removes_only_old_own_log_files)
{
    struct expiry_case {
        std::int64_t days;
        std::set<std::string> removed;
    };
    const std::vector<expiry_case> cases = {
        {30, {"exp_2020-01-01_00h00m00s.txt"}},
        {5, {"exp_2020-01-01_00h00m00s.txt", "exp_2020-01-02_00h00m00s.txt"}},
    };
    auto& config = kesa::config_singleton::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.days);
        const std::string dir = kesa::test::make_temp_subdir("expiry");
        log_manager::set_log_folder(dir);
        const std::vector<std::pair<std::string, int>> files = {
            {"exp_2020-01-01_00h00m00s.txt", 40},     {"exp_2020-01-02_00h00m00s.txt", 10},
            {"notes.txt", 40},                        {"exp_2020-01-03_00h00m00s.txt.bak", 40},
            {"otherexp_2020-01-01_00h00m00s.txt", 40}, {"exp_2020-01-05_00h00m00s.log", 40},
        };
        for (const auto& [name, age] : files) {
            std::ofstream(dir + "/" + name) << "x";
            set_age_days(dir + "/" + name, age);
        }
        fs::create_directory(dir + "/exp_2020-01-04_00h00m00s.txt");
        set_age_days(dir + "/exp_2020-01-04_00h00m00s.txt", 40);

        config.set_log_file_expiration(c.days);
        log_manager m("exp.txt", 500, 20);
        config.set_log_file_expiration(30);
        EXPECT_TRUE(eventually([&] {
            for (const auto& name : c.removed)
                if (fs::exists(dir + "/" + name))
                    return false;
            return true;
        }));
        m.stop();
        for (const auto& [name, age] : files)
            EXPECT_EQ(fs::exists(dir + "/" + name), c.removed.count(name) == 0) << name;
        EXPECT_TRUE(fs::is_directory(dir + "/exp_2020-01-04_00h00m00s.txt"));
        EXPECT_TRUE(fs::exists(m.current_file_name())); // the new file is never old
    }
}

TEST_F(log_files_test, expiry_scans_keep_their_pace_past_32_bit_clock_values)
{
    // Readings beyond 2^32 ms (49.7 days) must not stall the 12-hour scans.
    const std::int64_t start = (std::int64_t{1} << 32) - 1000;
    std::atomic<std::int64_t> now{start};
    std::atomic<int> reads{0};
    log_manager m("pace.txt", 500, 10);
    m.set_check_clock([&] {
        ++reads;
        return now.load();
    });
    ASSERT_TRUE(eventually([&] { return reads.load() >= 2; })); // first scan done at `start`

    const std::string old_file = dir_ + "/pace_2020-01-01_00h00m00s.txt";
    std::ofstream(old_file) << "x";
    set_age_days(old_file, 40);
    now = start + 43199999; // just under 12 hours later
    const int seen = reads.load();
    ASSERT_TRUE(eventually([&] { return reads.load() >= seen + 3; }));
    EXPECT_TRUE(fs::exists(old_file));

    now = start + 43200000; // 12 hours: past 2^32
    EXPECT_TRUE(eventually([&] { return !fs::exists(old_file); }));
    m.stop();
}

TEST_F(log_files_test, nothing_accepted_is_lost_with_several_writing_threads)
{
    for (const bool stop_while_writing : {false, true}) {
        SCOPED_TRACE(stop_while_writing);
        log_manager::set_log_folder(kesa::test::make_temp_subdir("many"));
        log_manager m("many.txt", 1000000, 10);
        constexpr int threads = 4, per_thread = 3000;
        std::atomic<int> started{0};
        std::vector<std::thread> writers;
        for (int k = 0; k < threads; ++k)
            writers.emplace_back([&, k] {
                ++started;
                for (int i = 0; i < per_thread; ++i)
                    m.add_message("t" + std::to_string(k) + " m" + std::to_string(i), kesa::log_level_info, "load",
                                  date_time(), "");
            });
        if (stop_while_writing) {
            while (started.load() < threads)
                std::this_thread::yield();
            std::this_thread::sleep_for(2ms);
            m.stop();
        }
        for (auto& w : writers)
            w.join();
        m.stop();

        // Every accepted record is in the file once, in the order of its ids.
        const auto accepted = m.get_messages("global.load", 0x3F);
        if (!stop_while_writing) {
            EXPECT_EQ(accepted.size(), static_cast<std::size_t>(threads * per_thread));
        }
        const std::string text = read_file(m.current_file_name());
        std::vector<std::string> written;
        for (std::size_t at = 0; (at = text.find("[global.load] - INFO : ", at)) != std::string::npos;) {
            at += 23;
            written.push_back(text.substr(at, text.find("\r\n", at) - at));
        }
        ASSERT_EQ(written.size(), accepted.size());
        for (std::size_t i = 0; i < written.size(); ++i)
            ASSERT_EQ(written[i], accepted[i].message) << i;
    }
}

TEST_F(log_files_test, a_crashed_writer_never_blocks_stop)
{
    // The check clock throws on demand: an exception escapes the writer.
    for (const bool restart : {true, false}) {
        SCOPED_TRACE(restart);
        log_manager::set_log_folder(kesa::test::make_temp_subdir("crash"));
        std::atomic<bool> fail{false};
        kesa::test::log_capture global_log;
        log_manager m("crash.txt", 500, 10);
        m.set_check_clock([&]() -> std::int64_t {
            if (fail.load())
                throw std::runtime_error("clock failure");
            return 0;
        });
        std::atomic<bool> relaunch_returned{false};
        const auto previous = kesa::threading::set_crash_actions({[&] {
                                                                      m.stop(); // what the quit path does
                                                                      relaunch_returned = true;
                                                                  },
                                                                  nullptr});
        kesa::config_singleton::instance().set_restart_on_thread_crash(restart);

        const date_time t;
        m.add_message("before the crash", kesa::log_level_info, "", t, "");
        ASSERT_TRUE(eventually([&] { return read_file(m.current_file_name()).find("before the crash") != std::string::npos; }));
        fail = true;
        m.add_message("in the last batch", kesa::log_level_info, "", t, "");
        ASSERT_TRUE(eventually([&] {
            return !global_log.containing("clock failure exception in thread \"log_file: crash.txt\"").empty();
        }));
        if (restart) {
            EXPECT_TRUE(eventually([&] { return relaunch_returned.load(); }));
        }
        m.add_message("after the crash", kesa::log_level_info, "", t, "");
        m.stop(); // returns although the writer is gone

        kesa::threading::set_crash_actions(previous);
        kesa::config_singleton::instance().set_restart_on_thread_crash(false);
        const std::string text = read_file(m.current_file_name());
        EXPECT_NE(text.find("before the crash"), std::string::npos);
        EXPECT_NE(text.find("in the last batch"), std::string::npos);
        // Without the relaunch the manager still accepted it, and stop wrote it.
        EXPECT_EQ(text.find("after the crash") != std::string::npos, !restart);
        EXPECT_EQ(relaunch_returned.load(), restart);
    }
}

TEST_F(log_files_test, unwritable_folder_is_reported_and_retried)
{
    const std::string missing = dir_ + "/not_yet";
    log_manager::set_log_folder(missing);
    testing::internal::CaptureStdout();
    log_manager m("late.txt", 500, 10);
    m.add_message("kept for later", kesa::log_level_info, "", date_time(), "");
    ASSERT_TRUE(eventually([&] {
        return m.get_messages("", 0x3F).size() == 1; // no header: the file could not be started
    }));
    std::this_thread::sleep_for(30ms);
    fs::create_directory(missing);
    m.add_message("written", kesa::log_level_info, "", date_time(), "");
    m.stop();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Initializing Log File : " + m.current_file_name()), std::string::npos);
    EXPECT_NE(out.find("Error: \nunable to open log file : " + m.current_file_name()), std::string::npos);
    const std::string text = read_file(m.current_file_name());
    EXPECT_EQ(text.find("kept for later"), std::string::npos); // its batch was lost
    EXPECT_NE(text.find("written"), std::string::npos);
    EXPECT_EQ(m.get_messages("", 0x3F).size(), 2u); // still shown

    // No folder at all: the working directory.
    log_manager::set_log_folder("");
    log_manager here("here.txt", 500, 10);
    here.stop();
    EXPECT_EQ(fs::path(here.current_file_name()).parent_path(), fs::path());
    EXPECT_TRUE(fs::exists(fs::current_path() / here.current_file_name()));
}

TEST_F(log_files_test, graceful_quit_flushes_and_the_writer_goes_on)
{
    log_manager m("graceful.txt", 500, 100000); // a long period: only the flush writes
    m.set_graceful_quit(true);
    m.add_message("accepted before the quit", kesa::log_level_info, "", date_time(), "");
    kesa::system::quit_signal().emit();
    EXPECT_NE(read_file(m.current_file_name()).find("accepted before the quit"), std::string::npos);
    // The shutdown after a graceful quit still logs.
    m.add_message("logged by the shutdown", kesa::log_level_info, "", date_time(), "");
    m.stop();
    EXPECT_NE(read_file(m.current_file_name()).find("logged by the shutdown"), std::string::npos);
}

TEST_F(log_files_test, quit_signal_stops_the_writer_after_a_final_flush)
{
    auto& global = log_manager::instance();
    log_manager m("quit.txt", 500, 1000); // a long period: only the stop writes
    m.add_message("accepted before the quit", kesa::log_level_info, "", date_time(), "");
    // An immediate quit: quit_application tells the writers before the slots run.
    m.set_graceful_quit(false);
    global.set_graceful_quit(false);
    kesa::system::quit_signal().emit();
    m.add_message("after the quit", kesa::log_level_info, "", date_time(), "");
    const std::string text = read_file(m.current_file_name());
    EXPECT_NE(text.find("accepted before the quit"), std::string::npos);
    EXPECT_EQ(text.find("after the quit"), std::string::npos);

    // The process-wide manager answers the same signal; its name and base file are fixed.
    EXPECT_EQ(global.get_name(), "log_file: log.txt");
    EXPECT_EQ(digits_masked(fs::path(global.current_file_name()).filename().string()), "log_####-##-##_##h##m##s.txt");
    const auto before = global.next_id();
    global.add_message("after the quit", kesa::log_level_info, "", date_time(), "");
    EXPECT_EQ(global.next_id(), before);
}
