// The audio waveform of one clip against the time line: the clip's span, the
// part of its audio that plays with its offsets and play mode, a grid, a
// centre line and the play head. A toolkit item of the time-line tools calls
// `draw_waveform_view` with this state bound as its first argument.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kesa::show {

class layer_container;
class show_data;

/// What one call of the view draws, in the unit square (x right, y up).
struct waveform_geometry {
    enum class kind : std::int32_t {
        none,      ///< nothing beyond the projection
        unplaced,  ///< the points alone, scaled to the square (the loader's flag was off)
        timed,     ///< the clip against the view range
    };
    using strip = std::vector<std::array<double, 2>>;

    kind what = kind::none;
    /// The clip's span (timed).
    double x0 = 0.0;
    double x1 = 0.0;
    /// The waveform's line strips.
    std::vector<strip> strips;
    /// The play head (timed).
    double play_head_x = 0.0;
};

class waveform_view {
public:
    explicit waveform_view(show_data* data) : data_(data) {}

    /// Steps through the clip choice and the waveform load, then lays the
    /// picture out; the state (clip id, cached waveform) is updated.
    waveform_geometry layout();

    show_data* data_ = nullptr;
    /// Show the stored clip rather than the sequence's single selected clip.
    bool follow = false;
    std::int32_t clip_id = -1;
    /// The view range, fractions of the sequence duration.
    double view_start = 0.0;
    double view_end = 1.0;
    /// 0 both channels (one when there is one), 1 the first, 2 the second.
    std::int32_t draw_mode = 0;

    /// The cached waveform: every channel's points one after the other.
    std::shared_ptr<const std::vector<float>> points;
    std::int32_t point_count = 0;
    std::int32_t channel_count = 0;
    /// The loader's flag.
    bool ok = false;
    /// What the waveform was loaded for.
    std::string key;
    /// In frames at the default frame rate.
    double duration_frames = 0.0;
    /// Hz.
    double sample_rate = 0.0;
    float largest = 1.0f;
    float smallest = 1.0f;

private:
    void load(const std::string& media_name);
    void drop_waveform();
};

/// The toolkit item's draw callback: draws only when both flags are set.
void draw_waveform_view(waveform_view& view, bool first, bool second);

} // namespace kesa::show
