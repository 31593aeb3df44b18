// The time line's view applied to its widgets: the layout pass's geometry
// given to the pan/zoom bar, the ruler, the layer rows and the region
// strip, and the play head shown in the ruler and the time sliders.
#pragma once

#include "kesa/show/timeline_view.h"

namespace kesa::kglui {
class container;
}

namespace kesa::show {

class show_interface;
class time_line;

/// What the layout pass takes from the panel besides its size: its margin,
/// the layer-name column's width and the heights of the fixed bars.
struct timeline_frame {
    double margin = 0.0;
    double header_width = 0.0;
    double top_bar_height = 0.0;
    double tray_height = 0.0;
};

/// The layout pass (`time_line::resize_update`) on the time line's panel:
/// computes the geometry for the panel's size and the view range and sizes
/// and places the widgets that exist. Without the panel, or without a
/// positive extrapolated width, no widget is touched.
timeline_layout resize_time_line(time_line& line, const timeline_frame& frame);

/// Shows the play head in the time line's widgets: the ruler's time, the
/// "Current Time" and compact sliders (value and colour) and the frame-rate
/// label "(<fps> fps)".
void show_play_head(show_interface& show);

/// The time line's tool windows: made on first use as floating toolkit
/// windows ("Timeline Advanced Search", id base + 51200001; "Push /
/// Agglutinate", no id, with its time value base + 1065), then refreshed,
/// shown and brought to the front on every call. The toolkit owns them.
/// Null without the time line's id base.
kglui::container* show_advanced_search(time_line& line);
kglui::container* show_push_agglutinate(time_line& line);

} // namespace kesa::show
