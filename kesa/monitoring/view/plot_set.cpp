#include "kesa/monitoring/view/plot_set.h"

#include <algorithm>
#include <cmath>

#include "kesa/gl/gfx.h"
#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/menu_entries.h"

namespace kesa::monitoring::view {

namespace {

/// The weight of the previous average: single precision, as the averages
/// were always computed with it.
constexpr double smoothing = static_cast<double>(0.9f);

constexpr std::uint32_t data_changed = 0x4;

constexpr unsigned gl_line_strip = 0x0003;

} // namespace

const std::array<plot_colour, 13>& plot_palette()
{
    static const std::array<plot_colour, 13> palette{{
        {1, 0, 0, 1},
        {0, 1, 0, 1},
        {0, 0, 1, 1},
        {0.953, 0.765, 0, 1},
        {0.529, 0.337, 0.573, 1},
        {0.953, 0.518, 0, 1},
        {0.631, 0.792, 0.945, 1},
        {0.745, 0, 0.196, 1},
        {0.761, 0.698, 0.502, 1},
        {0, 0.533, 0.337, 1},
        {0.902, 0.561, 0.675, 1},
        {0.863, 0.827, 0, 1},
        {0.553, 0.714, 0, 1},
    }};
    return palette;
}

void plot_series::account(double value)
{
    const double k = has_data_ ? smoothing : 0.0;
    smoothed_ = (1 - k) * value + k * smoothed_;
    min_ = std::min(min_, value);
    max_ = std::max(max_, value);
    has_data_ = true;
}

void plot_series::push(double value)
{
    // A ring is never empty (a history load keeps one slot), so the
    // remainder is defined.
    position_ = static_cast<std::uint32_t>((position_ + 1) % samples_.size());
    samples_[position_] = value;
    account(value);
}

plot_set::plot_set(std::int32_t series_index, double value_max, double value_min, std::int32_t grid_lines,
                   std::int32_t scale_steps, std::uint32_t flags)
    : series_index_(series_index), grid_lines_(grid_lines), scale_steps_(scale_steps), flags_(flags),
      value_min_(value_min), value_max_(value_max)
{
}

bool plot_set::add_source(std::uint32_t id, plot_colour& colour)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (sources_.count(id))
        return false;
    const plot_colour& entry = plot_palette()[sources_.size() % plot_palette().size()];
    colour = entry;
    sources_.emplace(id, std::make_shared<plot_data_source>(&entry));
    flags_.fetch_or(data_changed);
    return true;
}

bool plot_set::remove_source(std::uint32_t id)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!sources_.erase(id))
        return false;
    flags_.fetch_or(data_changed);
    return true;
}

void plot_set::update_source(std::uint32_t id, const profiler& record)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto found = sources_.find(id);
    if (found == sources_.end())
        return;
    plot_data_source& source = *found->second;
    source.latest_ = std::make_shared<profiler>(record);
    for (std::int32_t i = 0; i < 9; ++i)
        source.series_[i].push(statistic_value(i, record));
}

void plot_set::set_source_record(std::uint32_t id, const profiler& record)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto found = sources_.find(id);
    if (found != sources_.end())
        found->second->latest_ = std::make_shared<profiler>(record);
}

void plot_set::set_cursor_frame(float frame)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    cursor_frame_ = frame;
}

void plot_set::clear_sources()
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    sources_.clear();
    flags_.fetch_or(data_changed);
}

void plot_set::load_history(std::uint32_t id, const frame_table& frames)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto found = sources_.find(id);
    if (found == sources_.end())
        return;
    // An empty recording keeps one slot: the live updates that follow take
    // their ring position modulo its size.
    const std::size_t n = std::max<std::size_t>(frames.size(), 1);
    for (std::int32_t i = 0; i < 9; ++i) {
        plot_series& series = found->second->series_[i];
        series.samples_.resize(n, 0.0);
        if (series.position_ >= n)
            series.position_ = 0;
        for (std::size_t k = 0; k < n; ++k) {
            double& slot = series.samples_[(series.position_ + 1 + k) % n];
            slot = 0.0;
            if (k >= frames.size())
                continue;
            auto record = frames[k].find(id);
            if (record == frames[k].end() || !record->second)
                continue;
            slot = statistic_value(i, *record->second);
            series.account(slot);
        }
    }
}

bool plot_set::set_value_max(double top)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The scale divides by the range: a top at the bottom would draw nothing
    // but non-numbers.
    if (!std::isfinite(top) || top == value_min_)
        return false;
    value_max_ = top;
    return true;
}

double plot_set::get_value_max() const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return value_max_;
}

std::vector<std::vector<plot_point>> plot_set::lines(int x, int y, int w, int h) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::vector<std::vector<plot_point>> out;
    const std::int32_t index = std::clamp(series_index_.load(), 0, 8);
    const double range = value_max_ - value_min_;
    for (const auto& [id, source] : sources_) {
        const plot_series& series = source->series_[index];
        const std::size_t n = series.samples_.size();
        std::vector<plot_point>& line = out.emplace_back();
        if (n == 0)
            continue;
        const int u = w / static_cast<int>(n);
        line.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const double v = series.samples_[(series.position_ + 1 + i) % n];
            double t = range != 0.0 ? (v - value_min_) / range : 0.0;
            t = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
            line.push_back({static_cast<float>(x + static_cast<int>(i) * u), static_cast<float>(y + h - h * t)});
        }
    }
    return out;
}

int plot_set::cursor_x(int x, int w) const
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (sources_.empty())
        return -1;
    const std::int32_t index = std::clamp(series_index_.load(), 0, 8);
    const std::size_t n = sources_.begin()->second->series_[index].samples_.size();
    return x + (w / static_cast<int>(std::max<std::size_t>(n, 1))) * static_cast<int>(cursor_frame_);
}

void plot_set::draw_live_plot(const kglui::point& position, float alpha, kglui::custom_item& item)
{
    draw(position, alpha, item, false);
}

void plot_set::draw_playback_plot(const kglui::point& position, float alpha, kglui::custom_item& item)
{
    draw(position, alpha, item, true);
}

void plot_set::draw(const kglui::point& position, float alpha, kglui::custom_item& item, bool playback)
{
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const int x = position.x;
    const int y = position.y;
    const int w = item.get_width();
    const int h = item.get_height();
    auto& gfx = gl::GFX::instance();
    if (kglui::kglui_interface::has_instance())
        kglui::kglui_interface::instance().set_theme_color(4, alpha, 1.0f, false);
    gfx.set_color(0, 0, 0, 1);
    gfx.fill_rect(static_cast<float>(x), static_cast<float>(y), static_cast<float>(w), static_cast<float>(h));
    gfx.set_line_width(1);
    gfx.set_color(0.3f, 0.3f, 0.3f, alpha);
    if (grid_lines_ > 0) {
        const int step = static_cast<int>(static_cast<unsigned>(h) / static_cast<unsigned>(grid_lines_));
        for (int j = 1; j <= grid_lines_; ++j)
            gfx.draw_line(static_cast<float>(x), static_cast<float>(y + j * step), static_cast<float>(x + w),
                          static_cast<float>(y + j * step));
    }
    const auto all = lines(x, y, w, h);
    std::size_t line_index = 0;
    for (const auto& [id, source] : sources_) {
        const plot_colour& colour = *source->colour_;
        gfx.set_color(static_cast<float>(colour[0]), static_cast<float>(colour[1]), static_cast<float>(colour[2]),
                      static_cast<float>(alpha * colour[3]));
        std::vector<gl::gl_vertex_v2f> strip;
        for (const plot_point& p : all[line_index++])
            strip.push_back({{p.x, p.y}});
        gfx.draw_vertex_array(strip, gl_line_strip);
    }
    if (playback && !sources_.empty()) {
        const int c = cursor_x(x, w);
        gfx.set_color(1, 1, 1, 1);
        gfx.draw_line(static_cast<float>(c), static_cast<float>(y + h), static_cast<float>(c), static_cast<float>(y));
    }
}

} // namespace kesa::monitoring::view
