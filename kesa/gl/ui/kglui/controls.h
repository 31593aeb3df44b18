// Standard controls that the container reader recreates from their root
// tags and that the spine itself does not touch: the range slider, the
// colour picker and the time bar. Their construction defaults, drawing and
// input come with each control.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "kesa/gl/ui/kglui/item.h"

namespace kesa::kglui {

/// A coloured span shown on a pan-zoom slider.
struct pan_zoom_mark {
    int id = -999999999;
    double start = 0;
    double end = 0;
    std::array<double, 4> color{0, 0, 0, 1};
    bool shown = true;
};

/// A slider with a low and a high knob over a range (type 7).
class pan_zoom_slider : public item {
public:
    pan_zoom_slider(int id, double low, double high, double minimum, double maximum);
    int get_type() const override { return 7; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    void on_draw(const point& position, double alpha) override;
    /// The x of a value inside the bar; -1 for an empty or reversed range.
    double position_of(double v) const;
    /// Replaces the mark with that id or adds it.
    void set_mark(const pan_zoom_mark& mark);
    void clear_marks() { marks_.clear(); }
    const std::map<int, pan_zoom_mark>& marks() const { return marks_; }

    double low_;
    double high_;
    double minimum_;
    double maximum_;
    int mode_ = 1;
    int dragged_part_ = 0; ///< 0 none, 1 middle, 2 left knob, 3 right knob
    int knob_size_ = 6;

    // ---- input (pan_zoom_input.cpp) ----
    ~pan_zoom_slider() override;
    /// The window's ends, kept within the track; a non-finite value or a
    /// window that would not stay above zero width is refused (false).
    bool set_low(double v);
    bool set_high(double v);
    bool set_range(double low, double high);
    const pan_zoom_mark* find_marker(int id) const;
    bool set_marker_range(int id, double start, double end);
    bool set_marker_color(int id, const std::array<double, 4>& color);
    /// Moves the window (same width) so that the marker's start lies at
    /// low + fraction x width, kept inside the track.
    void scroll_to_marker(int id, double fraction);
    /// Event 12 with the window in a-data and b-data.
    void raise_range_event(bool final);
    /// The part at a local x: 0 track, 1 window, 2 low knob, 3 high knob.
    int part_at(int x) const;
    bool on_mouse_event(const mouse_event& e) override;
    void on_mouse_enter(const point& local) override;
    void on_mouse_leave() override;
    void on_focus_lost(item* next) override;
    void set_visible(bool on) override;
    void apply_event(const event& e) override;
    bool pan_only_ = false;
    int hover_part_ = -1;

private:
    std::map<int, pan_zoom_mark> marks_;
};

/// A colour chooser (type 18).
class color_picker : public item {
public:
    color_picker(const std::string& name, int id);
    int get_type() const override { return 18; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;

    void on_draw(const point& position, double alpha) override;
    /// Sets the colour (RGB, alpha kept) and its hue, saturation and value.
    void set_rgb(double r, double g, double b);
    /// A colour of the wheel: hue in degrees, saturation and value in 0..1.
    static std::array<double, 3> hsv_to_rgb(double hue, double saturation, double value);
    /// The twelve swatches of the extended form; black for any other index.
    static rgba preset_color(int index);
    /// The bar texts of the extended form: "R : ", ... "V : " and the value
    /// with three decimals (0..1; the hue as a share of the circle).
    std::array<std::string, 6> bar_texts() const;

    // ---- input (color_picker.cpp) ----
    /// Stores the colour with R, G and B clamped to [0, 1] and works out hue,
    /// saturation and value; sends nothing. A colour with a non-finite
    /// component is refused (false) and changes nothing.
    bool set_color(const std::array<double, 4>& c);
    /// Hue (degrees; -1 when undefined), saturation and value of a colour.
    void rgb_to_hsv(double r, double g, double b);
    /// The zone at a local point: 1 wheel, 2 form switch, 3-8 bars, 9-20
    /// swatches, 0 none. `real_swatches` measures the swatches unrounded.
    int zone_at(const point& p, bool real_swatches) const;
    /// Press, drag and release on the wheel, bars, swatches and form switch;
    /// every mouse event is handled.
    bool on_mouse_event(const mouse_event& e) override;
    /// Sends the colour to the target (event 12, type 18; alpha not sent).
    void send_color(bool final);
    int active_zone() const { return active_zone_; }

    std::array<double, 4> color_{1, 1, 1, 1};
    double hue_ = -1;
    double saturation_ = 0;
    double value_ = 1;
    bool is_extended_ = true;
    int target_id = invalid_id;
    std::string target_name;
    int second_id = invalid_id;
    std::string second_name;

private:
    // Below the wheel of radius r: the form switch, or bars and swatches.
    void draw_compact(const point& position, double alpha, int r);
    void draw_extended(const point& position, double alpha, int r);
    std::array<text_cache_record, 6> bar_caches_;
    void apply_zone(const point& p);
    int active_zone_ = 0;
};

/// The time ruler of the timeline (type 34).
class time_bar_widget : public item {
public:
    explicit time_bar_widget(int id);
    int get_type() const override { return 34; }
    void read_xml(std::istream& is) override;
    std::ostream& write_xml(std::ostream& os) const override;
    void on_draw(const point& position, double alpha) override;
    /// The frames of one division and its width in pixels for the bar's
    /// width and frame count; both at least 1 whatever the inputs.
    void division(int& frames, double& pixels) const;
    /// Event 12 with the frame of the current time; `remote` goes into
    /// the need-remote-update flag.
    void send_time_event(bool remote);

    double current_time_ = 0;
    double reference_time_ = 0;
    int max_time_frame_ = 0; ///< frames shown across the width
    int division_interval_ = 160;
    int min_division_interval_ = 80;
    bool show_reference_time_ = false;
    double reference_time_alpha_ = 0;
    double scale_ = 1.0;
    bool show_current_ = true;
    std::array<double, 4> marker_color_{1, 0, 0, 1};

    // ---- input (time_bar_input.cpp) ----
    /// Event 12 with the current frame.
    void raise_value_event(bool final);
    /// Press, scrub, release and double click; the pointer stays as it is.
    bool on_mouse_event(const mouse_event& e) override;
    /// Event 12 with this id: the current frame.
    void apply_event(const event& e) override;

    /// The pointer time's fade: up 0.1 per drawn frame while the pointer is
    /// over the bar, down 0.1 otherwise.
    float pointer_fade() const { return pointer_fade_; }

private:
    void draw_pointer_time(const point& position, double alpha);

    std::vector<text_cache_record> text_caches_;
    float pointer_fade_ = 0.0f;
    text_cache_record pointer_cache_;
};

} // namespace kesa::kglui
