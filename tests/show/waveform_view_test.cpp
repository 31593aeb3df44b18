// The clip waveform view's layout: which clip it shows, the cached waveform,
// the clip span against the view range, the play modes over the offsets, the
// channels by draw mode, and the cases that place nothing.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "waveform_fixture.h"

namespace kesa::show {
namespace {

using namespace test;

TEST_F(waveform_view_test, the_selected_clip_is_shown_and_its_waveform_cached)
{
    const waveform_geometry g = view_.layout();
    EXPECT_EQ(view_.clip_id, clip_->id);
    ASSERT_EQ(g.what, waveform_geometry::kind::timed);
    EXPECT_DOUBLE_EQ(g.x0, 0.2);
    EXPECT_DOUBLE_EQ(g.x1, 0.6);
    EXPECT_EQ(view_.key, "content\\tone.wav");
    EXPECT_EQ(view_.point_count, point_count);
    EXPECT_EQ(view_.channel_count, 2);
    EXPECT_TRUE(view_.ok);
    EXPECT_DOUBLE_EQ(view_.sample_rate, sample_rate);
    EXPECT_DOUBLE_EQ(view_.duration_frames, point_count / points_per_second * 25.0);
    const auto cached = view_.points;
    view_.layout();
    EXPECT_EQ(view_.points, cached); // same key: kept

    // The play head at frame 50 of 100, seen through a view of the second half.
    show_.show_data_.show_clock_.set_time(frames(50));
    view_.view_start = 0.5;
    EXPECT_DOUBLE_EQ(view_.layout().play_head_x, 0.0);

    // Two selected clips: none; following keeps the stored one.
    auto other = s_->sub_sequences_[0]->add_container_copy(s_->sub_sequences_[0]->layers_.back()->id, *clip_);
    ASSERT_TRUE(other);
    other->selected_ = true;
    EXPECT_EQ(view_.layout().what, waveform_geometry::kind::none);
    EXPECT_EQ(view_.clip_id, -1);
    view_.follow = true;
    view_.clip_id = clip_->id;
    EXPECT_EQ(view_.layout().what, waveform_geometry::kind::timed);
}

TEST_F(waveform_view_test, play_modes_walk_the_points_between_the_offsets)
{
    ASSERT_EQ(first_, 10);
    ASSERT_EQ(last_, 54);
    for (const int mode : {1, 0, 2}) {
        SCOPED_TRACE(mode);
        set_play_mode(mode);
        const waveform_geometry g = view_.layout();
        ASSERT_EQ(g.strips.size(), 1u);
        const auto& strip = g.strips[0];
        const double w = view_.largest - view_.smallest;
        // The points the play mode reaches, written the long way.
        std::vector<std::int64_t> expected;
        for (std::int64_t n = first_; x_of(n) <= 0.6; ++n) {
            std::int64_t i = n;
            if (mode == 0)
                while (i > last_)
                    i -= last_;
            if (mode == 1 && i > last_)
                break;
            if (mode == 2) {
                const std::int64_t span = last_ - first_;
                std::int64_t t = (n - first_) % (2 * span);
                i = t <= span ? first_ + t : first_ + 2 * span - t;
            }
            expected.push_back(i);
        }
        ASSERT_EQ(strip.size(), expected.size());
        for (std::size_t k = 0; k < strip.size(); ++k) {
            EXPECT_NEAR(strip[k][0], x_of(first_ + static_cast<std::int64_t>(k)), 1e-12) << k;
            EXPECT_NEAR(strip[k][1], (left(static_cast<int>(expected[k])) + w / 2) / w, 1e-6) << k;
        }
        if (mode == 1)
            EXPECT_EQ(expected.back(), last_); // once: ends at the last point
        else
            EXPECT_NEAR(strip.back()[0], 0.6, x_of(1) - x_of(0)); // repeated across the clip's span
    }
}

TEST_F(waveform_view_test, draw_modes_pick_the_channels)
{
    const struct {
        int mode;
        std::size_t strips;
    } rows[] = {{0, 2}, {1, 1}, {2, 1}};
    for (const auto& r : rows) {
        view_.draw_mode = r.mode;
        const waveform_geometry g = view_.layout();
        ASSERT_EQ(g.strips.size(), r.strips) << r.mode;
        const double w = view_.largest - view_.smallest, h = w / 2;
        const auto& p = g.strips[0].front();
        switch (r.mode) {
        case 0:
            EXPECT_NEAR(p[1], (left(first_) + h) / (2 * w), 1e-6);
            EXPECT_NEAR(g.strips[1].front()[1], (right(first_) + 3 * h) / (2 * w), 1e-6);
            EXPECT_EQ(g.strips[0].size(), g.strips[1].size());
            break;
        case 1: EXPECT_NEAR(p[1], (left(first_) + h) / w, 1e-6); break;
        default: EXPECT_NEAR(p[1], (right(first_) + h) / w, 1e-6); break;
        }
    }

    // Without the loader's flag the points alone fill the square.
    view_.ok = false;
    const waveform_geometry raw = view_.layout();
    ASSERT_EQ(raw.what, waveform_geometry::kind::unplaced);
    ASSERT_EQ(raw.strips[0].size(), static_cast<std::size_t>(point_count));
    float m = 0;
    for (int k = 0; k < point_count; ++k)
        m = std::max(m, std::fabs(left(k)));
    EXPECT_DOUBLE_EQ(raw.strips[0][7][0], 0.07);
    EXPECT_NEAR(raw.strips[0][7][1], left(7) / m * 0.5 + 0.5, 1e-6);
}

TEST_F(waveform_view_test, nothing_is_placed_without_a_waveform_a_length_or_a_range)
{
    const auto nothing = [&](const char* what) {
        const waveform_geometry g = view_.layout();
        EXPECT_TRUE(g.strips.empty()) << what;
        return g.what;
    };
    clip_->state_.media_name.clear();
    EXPECT_EQ(nothing("no media name"), waveform_geometry::kind::none);
    EXPECT_FALSE(view_.points);
    clip_->state_.media_name = "silent.mov"; // no .aci beside it
    EXPECT_EQ(nothing("no .aci"), waveform_geometry::kind::none);
    write_sound(folder_, "empty.wav", 0);
    clip_->state_.media_name = "empty.wav";
    EXPECT_EQ(nothing("no points"), waveform_geometry::kind::none);

    clip_->state_.media_name = "tone.wav";
    view_.view_end = view_.view_start;
    EXPECT_EQ(nothing("zero-length view"), waveform_geometry::kind::none);
    view_.view_end = 1.0;
    s_->duration = frames(0);
    EXPECT_EQ(nothing("sequence without length"), waveform_geometry::kind::none);
    s_->duration = frames(100);

    // A loop whose last point is 0 would wrap forever: the span shows, no waveform.
    set_play_mode(0);
    clip_->state_.offset_end = seconds(0);
    EXPECT_EQ(nothing("loop ending at point 0"), waveform_geometry::kind::timed);
    // Offsets past the waveform's end read no point beyond it.
    set_play_mode(1);
    clip_->state_.offset_start = seconds(5);
    clip_->state_.offset_end = seconds(9);
    EXPECT_EQ(nothing("offsets past the end"), waveform_geometry::kind::timed);
}

} // namespace
} // namespace kesa::show
