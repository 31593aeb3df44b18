#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kesa/calibration/wanding_session.h"
#include "kesa/xml_utils.h"

using namespace kesa::calibration;

namespace {

/// Hands out scripted frames, one per tick, then empty frames; lets the test
/// wait until a number of ticks has passed.
class scripted_source {
public:
    explicit scripted_source(std::vector<wand_frame> script) : script_(std::move(script)) {}

    wand_frame operator()()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        wand_frame f = ticks_ < script_.size() ? script_[ticks_] : wand_frame{};
        ++ticks_;
        cv_.notify_all();
        return f;
    }

    bool wait_ticks(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::seconds(20), [&] { return ticks_ >= count; });
    }

private:
    std::vector<wand_frame> script_;
    std::size_t ticks_ = 0;
    std::mutex mutex_;
    std::condition_variable cv_;
};

/// Records `script` through to its end (the 2w ticks after it flush the
/// window) and returns the batches the recorder emitted.
std::vector<std::deque<wand_frame>> record(wand_recorder& recorder, std::vector<wand_frame> script)
{
    const std::size_t ticks = script.size() + 2 * recorder.options.window + 1;
    scripted_source source(std::move(script));
    std::vector<std::deque<wand_frame>> batches;
    auto token = recorder.frames_accepted.connect([&](const std::deque<wand_frame>& b) { batches.push_back(b); });
    recorder.start([&source] { return source(); });
    EXPECT_TRUE(recorder.is_recording());
    EXPECT_TRUE(source.wait_ticks(ticks));
    recorder.stop();
    EXPECT_FALSE(recorder.is_recording());
    return batches;
}

using position = kesa::math::vector<2, double>;

} // namespace

TEST(wand_recorder, window_motion_and_view_filters_tick_by_tick)
{
    // Tracker 7 moves in views 1 and 2, tracker 8 is seen by view 1 alone,
    // tracker 9 stands still in both views.
    std::vector<wand_frame> script;
    for (int t = 1; t <= 20; ++t) {
        wand_frame f;
        f[1][7] = {0.1 * t, 0.5};
        f[2][7] = {0.5, 0.1 * t};
        f[1][8] = {0.2 * t, 0.2};
        f[1][9] = {0.3, 0.3};
        f[2][9] = {0.4, 0.4};
        script.push_back(f);
    }
    wand_recorder recorder;
    const auto batches = record(recorder, script);
    const auto frames = recorder.frames();
    // The first 2w ticks publish nothing; then each tick publishes the raw
    // frame of w ticks earlier: ticks 6 to 15 of the script.
    ASSERT_EQ(frames.size(), 10u);
    std::size_t emitted = 0;
    for (const auto& b : batches)
        emitted += b.size();
    EXPECT_EQ(emitted, frames.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const double x = 0.1 * static_cast<double>(k + 6);
        ASSERT_EQ(frames[k].size(), 2u);
        EXPECT_NEAR(frames[k].at(1).at(7)[0], x, 1e-12);
        EXPECT_NEAR(frames[k].at(2).at(7)[1], x, 1e-12);
        EXPECT_FALSE(frames[k].at(1).count(8)); // one view only
        // A newly seen tracker is kept once, then dropped while it stands still.
        EXPECT_EQ(frames[k].at(1).count(9), k == 0 ? 1u : 0u);
    }
}

TEST(wand_recorder, a_gap_rejects_the_window_around_it_and_motion_in_one_view_keeps_all)
{
    std::vector<wand_frame> script;
    for (int t = 1; t <= 20; ++t) {
        wand_frame f;
        f[1][7] = {0.1 * t, 0.5};
        if (t != 12)
            f[2][7] = {0.5, 0.1 * t};
        f[3][7] = {0.25, 0.25}; // still in view 3, moving in view 1
        script.push_back(f);
    }
    wand_recorder recorder;
    record(recorder, script);
    const auto frames = recorder.frames();
    ASSERT_EQ(frames.size(), 10u);
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const int tick = static_cast<int>(k) + 6;
        EXPECT_EQ(frames[k].count(2) && !frames[k].at(2).empty(), tick < 7) << "tick " << tick;
        EXPECT_EQ(frames[k].at(3).at(7), (position{0.25, 0.25}));
    }

    // A restarted recording appends.
    std::vector<wand_frame> more(script.begin(), script.begin() + 12);
    record(recorder, more);
    EXPECT_GT(recorder.frames().size(), 10u);
}

TEST(wanding_session_manager, ids_and_the_active_session)
{
    wanding_session_manager m;
    EXPECT_EQ(m.add_session("a"), 1u);
    EXPECT_EQ(m.add_session("b"), 2u);
    EXPECT_EQ(m.add_session("c"), 3u);
    EXPECT_EQ(m.active_session(), nullptr); // adding selects nothing
    m.remove_session(3);
    EXPECT_EQ(m.add_session("d"), 3u);
    m.set_active_session(2);
    ASSERT_NE(m.active_session(), nullptr);
    m.active_session()->recorder.start([] { return wand_frame{}; });
    m.set_active_session(99);
    EXPECT_FALSE(m.find_session(2)->recorder.is_recording());
    EXPECT_EQ(m.active_session(), nullptr);
}

TEST(wanding_session_manager, xml_round_trip)
{
    wanding_session_manager m;
    m.add_session("plain");
    const std::uint64_t id = m.add_session("a<b & c\nd");
    {
        auto& rec = m.find_session(id)->recorder;
        std::lock_guard<std::recursive_mutex> lock(rec.frames_mutex());
        wand_frame f;
        f[4][1] = {0.25, 0.75};
        f[4][2] = {1e-7, 12345.5};
        f[9][1] = {std::numeric_limits<double>::quiet_NaN(), 0.5};
        rec.recorded().push_back(f);
        rec.recorded().push_back(wand_frame{{5, {{3, position{0.125, 0.5}}}}});
    }
    m.set_active_session(id);
    std::stringstream xml;
    m.write_xml(xml, "wanding_sessions");
    const std::string text = xml.str();
    EXPECT_NE(text.find("<name>\na&lt;b &amp; c&#xA;d\n</name>"), std::string::npos) << text;
    EXPECT_NE(text.find("</wanding_session>\n\n</session>\n\n</session_info>"), std::string::npos) << text;
    EXPECT_NE(text.find("<pos>\n0 0.5\n</pos>"), std::string::npos); // not finite: 0

    wanding_session_manager back;
    back.add_session("dropped on read");
    {
        kesa::xml_utils::xml_reader reader(xml);
        reader.on("wanding_sessions", [&] { back.read_xml(reader); });
        EXPECT_TRUE(reader.parse());
    }
    EXPECT_EQ(back.active_session_id, id);
    ASSERT_EQ(back.sessions.size(), 2u);
    EXPECT_EQ(back.find_session(1)->name, "plain");
    EXPECT_EQ(back.find_session(id)->name, "a<b & c\nd");
    const auto frames = back.find_session(id)->recorder.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].at(4).at(1), (position{0.25, 0.75}));
    EXPECT_EQ(frames[0].at(4).at(2), (position{1e-7, 12345.5}));
    EXPECT_EQ(frames[0].at(9).at(1), (position{0.0, 0.5}));
    EXPECT_EQ(frames[1].at(5).at(3), (position{0.125, 0.5}));

    // Two sessions with one id: the first read stays.
    std::stringstream twice("<wanding_sessions>\n<session_info>\n<id>\n4\n</id>\n<name>\nfirst\n</name>\n"
                            "</session_info>\n<session_info>\n<id>\n4\n</id>\n<name>\nsecond\n</name>\n"
                            "<session>\n<other>\n</other>\n</session>\n</session_info>\n</wanding_sessions>\n");
    wanding_session_manager dup;
    {
        kesa::xml_utils::xml_reader reader(twice);
        reader.on("wanding_sessions", [&] { dup.read_xml(reader); });
        EXPECT_TRUE(reader.parse());
    }
    ASSERT_EQ(dup.sessions.size(), 1u);
    EXPECT_EQ(dup.find_session(4)->name, "first");
}
