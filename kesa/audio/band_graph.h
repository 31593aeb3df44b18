// The band graph of the audio analysis: one bar per frequency band with its
// held level and centre-frequency label, a grid, and the display range of
// the mapping last edited, drawn with the GL layer's vertex arrays and
// immediate-mode helpers.
#pragma once

#include <cstdint>
#include <vector>

namespace kesa::audio {

/// One band as the graph shows it.
struct band_graph_band {
    double low_frequency = 0.0;
    double high_frequency = 0.0;
    double level = 0.0;      ///< the bar
    double held_level = 0.0; ///< the line above it
};

/// What the graph draws; the analysis fills it under its own lock.
struct band_graph {
    std::vector<band_graph_band> bands;
    double full_scale = 1.0;
    double gain = 1.0;
    std::int32_t highlighted_band = -1; ///< -1: none
    double range_min = 0.0;
    double range_max = 1.0;
};

/// Draws `graph` into a `width` x `height` area (y down, the bars standing
/// on the bottom edge) in the current GL context. The matrices, the blend
/// factors and the depth-test and blend switches are left as found.
void draw_band_graph(const band_graph& graph, float width, float height);

} // namespace kesa::audio
