// Background loads of the shadow engine: a new load stops the running one
// and starts from a reset engine, in bounded time; the default loader reads
// a file line by line and records the toolkit's value pair.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/shadow/shadow_engine.h"
#include "tests/support/test_support.h"

using kesa::shadow::shadow_engine;
using namespace std::chrono_literals;

namespace {

bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 1000 && !done(); ++i)
        std::this_thread::sleep_for(5ms);
    return done();
}

class shadow_load_test : public ::testing::Test {
protected:
    void TearDown() override { shadow_engine::set_file_loader({}); }
};

} // namespace

TEST_F(shadow_load_test, a_new_load_stops_the_running_one_and_starts_reset)
{
    std::atomic<int> finished{0};
    std::atomic<int> first_tokens{0};
    // A loader that never reaches the end of its "file" on its own.
    shadow_engine::set_file_loader([&](shadow_engine& engine, const std::string& path) {
        engine.begin_load();
        for (std::int64_t n = 0; engine.keep_loading(); ++n) {
            engine.add_event(n, path);
            if (path == "first")
                ++first_tokens;
            if (path == "second" && n == 9)
                break;
            std::this_thread::sleep_for(1ms);
        }
        engine.end_load();
        ++finished;
    });
    auto engine = std::make_unique<shadow_engine>();
    engine->load_async("first");
    ASSERT_TRUE(eventually([&] { return first_tokens.load() > 5; }));
    EXPECT_TRUE(engine->is_loading());

    auto second = std::async(std::launch::async, [&] { engine->load_async("second"); });
    ASSERT_EQ(second.wait_for(10s), std::future_status::ready) << "the second load waits forever";
    EXPECT_GE(finished.load(), 1);
    ASSERT_TRUE(eventually([&] { return finished.load() == 2; }));
    EXPECT_FALSE(engine->is_loading());
    EXPECT_EQ(engine->file_path(), "second");
    const auto data = engine->data();
    ASSERT_EQ(data.size(), 10u);
    for (const auto& [time, text] : data)
        EXPECT_EQ(text, "second") << time;

    // A reset and a destruction during a load both end it in bounded time.
    engine->load_async("first");
    ASSERT_TRUE(eventually([&] { return engine->is_loading(); }));
    auto reset = std::async(std::launch::async, [&] { engine->reset(); });
    ASSERT_EQ(reset.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(engine->data_size(), 0u);
    EXPECT_TRUE(engine->file_path().empty());
    engine->load_async("first");
    ASSERT_TRUE(eventually([&] { return engine->is_loading(); }));
    auto gone = std::async(std::launch::async, [&] { engine.reset(); });
    ASSERT_EQ(gone.wait_for(10s), std::future_status::ready);
}

TEST_F(shadow_load_test, the_default_loader_reads_lines)
{
    const std::string path = kesa::test::make_temp_subdir("shadow") + "/rec.txt";
    std::ofstream(path) << "a\nb\nc\n";
    shadow_engine engine;
    engine.load_async(path);
    ASSERT_TRUE(eventually([&] { return engine.data_size() == 3 && !engine.is_loading(); }));
    EXPECT_EQ(engine.data().at(1), "b");
    EXPECT_GT(engine.load_start_ms(), 0);
    // No toolkit: the pair is zero and no interface comes into being.
    EXPECT_EQ(engine.load_value_pair(), (std::array<std::int32_t, 2>{0, 0}));
    EXPECT_FALSE(kesa::kglui::kglui_interface::has_instance());
    // The toolkit's pair as it was when the load started.
    kesa::kglui::kglui_interface::instance().set_value_pair(7, -3);
    engine.load_async(path);
    kesa::kglui::kglui_interface::instance().set_value_pair(1, 1);
    EXPECT_EQ(engine.load_value_pair(), (std::array<std::int32_t, 2>{7, -3}));
    kesa::kglui::kglui_interface::destroy_instance();
    // A missing file loads nothing and leaves the engine idle.
    engine.load_async(path + ".missing");
    engine.reset();
    EXPECT_EQ(engine.data_size(), 0u);
    EXPECT_FALSE(engine.is_loading());
}
