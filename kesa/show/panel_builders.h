// Small builders the show editor's panels share: captions, captioned rows,
// panel toggles and time-code sliders. Each returns a new item that the
// caller adds to a container, which then owns it.
#pragma once

#include <array>
#include <string>

#include "kesa/gl/ui/kglui/event.h"

namespace kesa::kglui {
class label;
class slider_ltc;
class toggle;
class widget;
} // namespace kesa::kglui

namespace kesa::show {

/// A panel's two colour sets (free and selected).
struct panel_colors {
    std::array<double, 4> free{0.0, 0.0, 0.0, 1.0};
    std::array<double, 4> selected{1.0, 1.0, 1.0, 1.0};
};

/// A label reading the text followed by ": ".
kglui::label* make_caption_label(const std::string& text, int id = kglui::invalid_id);
/// A row: a container holding a label reading the text followed by ":".
kglui::widget* make_caption_row(const std::string& text);
/// A toggle with the panel's colours; `show_text` draws its caption and
/// `act_on_press` switches it on the press rather than the release. An
/// empty tooltip sets none.
kglui::toggle* make_panel_toggle(const std::string& caption, int id, const panel_colors& colors, bool show_text,
                                 bool act_on_press, const std::string& tooltip);
/// A time-code slider over [minimum, maximum], starting at the minimum.
kglui::slider_ltc* make_ltc_slider(const std::string& name, double minimum, double maximum, int id);

} // namespace kesa::show
