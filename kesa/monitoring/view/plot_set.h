// The profiler view's plots: a short history of the nine statistics of each
// plotted section, drawn as one coloured line per section for the chosen
// statistic, live from a ring of the last values or along a recording with
// a cursor on the frame on show.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "kesa/monitoring/profiler_recorder.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/monitoring/view/hierarchy.h"

namespace kesa::kglui {
class custom_item;
struct point;
} // namespace kesa::kglui

namespace kesa::monitoring::view {

/// Red, green, blue and alpha of a plot line.
using plot_colour = std::array<double, 4>;

/// The line colours, given out in turn as sections are plotted.
const std::array<plot_colour, 13>& plot_palette();

/// One statistic of one section.
struct plot_series {
    static constexpr std::size_t live_length = 100;

    double smoothed_ = 0.0;
    std::vector<double> samples_ = std::vector<double>(live_length, 0.0);
    double min_ = 0.0;
    double max_ = 100.0;
    /// Slot of the newest value.
    std::uint32_t position_ = 0;
    bool has_data_ = false;

    /// Stores `value` in the slot after the newest and updates the averages.
    void push(double value);
    /// Only the averages: the slot is the caller's.
    void account(double value);
};

class plot_data_source {
public:
    explicit plot_data_source(const plot_colour* colour) : colour_(colour) {}

    const plot_colour* colour_;
    std::array<plot_series, 9> series_;
    /// A copy of the newest record given; an empty one at first.
    std::shared_ptr<const profiler> latest_ = std::make_shared<profiler>();
};

/// A point of a plot line, in pixels.
struct plot_point {
    float x = 0;
    float y = 0;
};

class plot_set : public plot_feed {
public:
    plot_set(std::int32_t series_index, double value_max, double value_min, std::int32_t grid_lines,
             std::int32_t scale_steps, std::uint32_t flags);

    /// Adds a source for section `id` with the next palette colour, copied to
    /// `colour`; false when the section already has one.
    bool add_source(std::uint32_t id, plot_colour& colour);
    /// False when the section has no source.
    bool remove_source(std::uint32_t id);

    void update_source(std::uint32_t id, const profiler& record) override;
    void set_source_record(std::uint32_t id, const profiler& record) override;
    void set_cursor_frame(float frame) override;
    void clear_sources() override;
    void set_flags(std::uint32_t bits) override { flags_.fetch_or(bits); }

    /// Fills the series of section `id` with one value per recorded frame.
    void load_history(std::uint32_t id, const frame_table& frames);

    /// Takes `top` as the value at the top of the plot; a top that leaves no
    /// range above the bottom or is not a number is refused (false).
    bool set_value_max(double top);
    double get_value_max() const;
    double get_value_min() const { return value_min_; }

    /// The line of each source for the current series in an item at (x, y)
    /// of size w x h, in source id order.
    std::vector<std::vector<plot_point>> lines(int x, int y, int w, int h) const;
    /// The horizontal position of the playback cursor, or -1 without sources.
    int cursor_x(int x, int w) const;

    /// Draw callbacks of the plot items.
    void draw_live_plot(const kglui::point& position, float alpha, kglui::custom_item& item);
    void draw_playback_plot(const kglui::point& position, float alpha, kglui::custom_item& item);

    std::uint32_t take_flags() { return flags_.exchange(0); }
    std::uint32_t peek_flags() const { return flags_.load(); }

    float cursor_frame_ = 0;
    std::atomic<std::int32_t> series_index_;
    std::map<std::uint32_t, std::shared_ptr<plot_data_source>> sources_;
    std::int32_t first_id_ = 0;
    std::int32_t grid_lines_;
    std::int32_t scale_steps_;
    /// Guards the sources and their series and records.
    mutable std::recursive_mutex mutex_;

private:
    void draw(const kglui::point& position, float alpha, kglui::custom_item& item, bool playback);

    std::atomic<std::uint32_t> flags_;
    double value_min_;
    double value_max_;
};

} // namespace kesa::monitoring::view
