// Standard controls that the container reader recreates from their root
// tags and that the spine itself does not touch: the range slider, the
// colour picker and the time bar. Their construction defaults, drawing and
// input come with each control.
#pragma once

#include <array>
#include <string>

#include "kesa/gl/ui/kglui/item.h"

namespace kesa::kglui {

/// A slider with a low and a high knob over a range (type 7).
class pan_zoom_slider : public item {
public:
    pan_zoom_slider(const std::string& name, int id, double minimum, double maximum);
    int get_type() const override { return 7; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;

    double minimum_;
    double maximum_;
    double low_;
    double high_;
};

/// A colour chooser (type 18).
class color_picker : public item {
public:
    color_picker(const std::string& name, int id);
    int get_type() const override { return 18; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;

    std::array<double, 4> color_{1, 1, 1, 1};
    int target_id = invalid_id;
    std::string target_name;
    int second_id = invalid_id;
    std::string second_name;
};

/// The time ruler of the timeline (type 34).
class time_bar_widget : public item {
public:
    time_bar_widget(const std::string& name, int id);
    int get_type() const override { return 34; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
};

} // namespace kesa::kglui
