// The profiler plots: the live ring and its smoothing, the palette, the
// line geometry and cursor, a history loaded from a recording (an empty one
// included) and a top value that leaves no scale.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "kesa/monitoring/section_record.h"
#include "kesa/monitoring/view/plot_set.h"

namespace {

using namespace kesa::monitoring;
using namespace kesa::monitoring::view;

/// A record whose call count (series 0) is `calls`.
std::shared_ptr<profiler> calls(int count)
{
    auto record = std::make_shared<profiler>();
    side_values cpu;
    cpu.count = count;
    cpu.min = cpu.max = cpu.total = 0;
    record->set_statistics(cpu, {});
    return record;
}

plot_set make_set()
{
    return plot_set(0, 100.0, 0.0, 10, 2, 0x1);
}

TEST(plot_set, palette_turns_and_sources_are_unique)
{
    plot_set plots = make_set();
    plot_colour colour{};
    for (std::uint32_t id = 1; id <= 14; ++id)
        ASSERT_TRUE(plots.add_source(id, colour));
    EXPECT_EQ(colour, plot_palette()[0]); // the 14th takes the first again
    EXPECT_FALSE(plots.add_source(3, colour));
    EXPECT_TRUE(plots.remove_source(3));
    EXPECT_FALSE(plots.remove_source(3));
    ASSERT_TRUE(plots.add_source(99, colour));
    EXPECT_EQ(colour, plot_palette()[13 % 13]); // 13 sources before it
    EXPECT_TRUE(plots.take_flags() & 0x4);
}

TEST(plot_set, live_ring_smooths_and_wraps_after_100_updates)
{
    plot_set plots = make_set();
    plot_colour colour{};
    plots.add_source(7, colour);
    plots.update_source(8, *calls(5)); // no source: ignored
    plots.update_source(7, *calls(10));
    const plot_series& series = plots.sources_.at(7)->series_[0];
    EXPECT_EQ(series.smoothed_, 10.0);
    plots.update_source(7, *calls(20));
    const double k = 0.8999999761581421;
    EXPECT_DOUBLE_EQ(series.smoothed_, (1 - k) * 20 + k * 10);
    EXPECT_EQ(plots.sources_.at(7)->latest_->get_num_iter(), 20);

    for (int i = 3; i <= 100; ++i)
        plots.update_source(7, *calls(i * 10));
    // Full ring: the oldest value (10) at the left edge, the newest at the right.
    auto lines = plots.lines(0, 0, 320, 320);
    ASSERT_EQ(lines.size(), 1u);
    ASSERT_EQ(lines[0].size(), 100u);
    EXPECT_FLOAT_EQ(lines[0][0].x, 0);
    EXPECT_FLOAT_EQ(lines[0][0].y, 320 - 32); // 10 of 100
    EXPECT_FLOAT_EQ(lines[0][99].x, 99 * 3);
    EXPECT_FLOAT_EQ(lines[0][99].y, 0); // above the top: at the top edge

    const std::uint32_t newest = series.position_;
    plots.update_source(7, *calls(-5));
    EXPECT_EQ(series.position_, (newest + 1) % 100);
    lines = plots.lines(0, 0, 320, 320);
    EXPECT_FLOAT_EQ(lines[0][99].y, 320); // nothing counted: at the bottom edge
    EXPECT_FLOAT_EQ(lines[0][0].y, 320 - 64); // 10 dropped out, 20 is the oldest
}

TEST(plot_set, history_from_a_recording_and_the_cursor)
{
    plot_set plots = make_set();
    plot_colour colour{};
    plots.add_source(7, colour);
    frame_table frames(50);
    for (std::size_t k = 0; k < frames.size(); ++k)
        if (k != 3)
            frames[k][7] = calls(static_cast<int>(k));
    plots.load_history(7, frames);
    const plot_series& series = plots.sources_.at(7)->series_[0];
    ASSERT_EQ(series.samples_.size(), 50u);
    auto line = plots.lines(0, 0, 400, 320)[0];
    ASSERT_EQ(line.size(), 50u);
    EXPECT_FLOAT_EQ(line[2].y, 320 - 320 * 0.02f);
    EXPECT_FLOAT_EQ(line[3].y, 320); // the frame without the section
    EXPECT_FLOAT_EQ(line[11].x, 88);
    EXPECT_EQ(series.max_, 100.0);
    EXPECT_TRUE(series.has_data_);
    plots.set_cursor_frame(10);
    EXPECT_EQ(plots.cursor_x(0, 400), 80);

    // An empty recording keeps one slot: later live updates stay defined.
    plots.load_history(7, {});
    EXPECT_EQ(series.samples_.size(), 1u);
    plots.update_source(7, *calls(42));
    EXPECT_EQ(series.samples_[0], 42.0);
    EXPECT_EQ(plots.lines(0, 0, 300, 320)[0].size(), 1u);
}

TEST(plot_set, top_value_must_leave_a_range)
{
    plot_set plots = make_set();
    EXPECT_FALSE(plots.set_value_max(0.0));
    EXPECT_FALSE(plots.set_value_max(std::nan("")));
    EXPECT_EQ(plots.get_value_max(), 100.0);
    EXPECT_TRUE(plots.set_value_max(50.0));
    EXPECT_EQ(plots.get_value_max(), 50.0);
    EXPECT_EQ(plots.cursor_x(0, 320), -1);
}

} // namespace
