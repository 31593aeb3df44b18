// Shadow and session records start from their defaults; a shadow's folder is
// named after its creation time; the engine's output stream starts closed
// and a reset closes it.
#include <gtest/gtest.h>

#include "kesa/shadow/shadow_engine.h"
#include "kesa/shadow/shadow_records.h"
#include "kesa/system/file_stream.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::shadow;

TEST(shadow_records, defaults_and_folder_name)
{
    const shadow record(4, "show");
    EXPECT_EQ(record.id, 4);
    EXPECT_EQ(record.extension, ".sdw");
    EXPECT_TRUE(record.sessions.empty());
    EXPECT_EQ(record.count, 0);
    EXPECT_TRUE(record.text.empty());
    // show_YYYYMMDD_HHMMSS/
    ASSERT_EQ(record.folder.size(), std::string("show_20250710_140509/").size());
    EXPECT_EQ(record.folder.substr(0, 5), "show_");
    EXPECT_EQ(record.folder.back(), '/');

    const kesa::timing::date_time when(2025, 7, 10, 4, 14, 5, 9, 0);
    EXPECT_EQ(shadow_folder_name("show", when), "show_20250710_140509/");
    EXPECT_EQ(shadow_folder_name("a b", kesa::timing::date_time(812, 1, 2, 0, 3, 4, 5, 0)), "a b_8120102_030405/");

    const shadow_session session("take 1", "dmx", 2, 3);
    EXPECT_EQ(session.name, "take 1");
    EXPECT_EQ(session.source, "dmx");
    EXPECT_EQ(session.first_number, 2);
    EXPECT_EQ(session.second_number, 3);
    EXPECT_EQ(session.description, "Description");
    EXPECT_TRUE(session.first_text.empty());
}

TEST(shadow_records, engine_output_starts_closed_and_reset_closes_it)
{
    shadow_engine engine;
    EXPECT_FALSE(engine.output_stream().is_open());
    EXPECT_EQ(engine.pio(), 0);
    EXPECT_EQ(engine.play_mask(), 6u);
    EXPECT_EQ(engine.record_mask(), 6u);
    const std::string path = kesa::test::make_temp_subdir("shadow_out") + "/take.sdw";
    engine.output_stream().open(path, 0, 0);
    ASSERT_TRUE(engine.output_stream().is_open());
    engine.reset();
    EXPECT_FALSE(engine.output_stream().is_open());
    // Destroyed with the stream open: it is closed first.
    shadow_engine recording;
    recording.output_stream().open(path, 0, 0);
}

} // namespace
