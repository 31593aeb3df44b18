// A patched DMX fixture as the scene sees it: its controls (each with a
// value, a range, an inverted flag and a break group) and the I/O mode of
// each break group, with the pan, tilt, zoom and dimmer operations of a
// moving head. The DMX subsystem fills in templates, patching and output.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kesa::io::dmx {

/// Control types of the DMX module.
enum control_type : std::int32_t {
    control_pan = 3,
    control_tilt = 4,
    control_zoom = 5,
    control_dimmer = 7,
    control_enable_tracking = 18,
    control_dmx_mode = 39,
};

struct fixture_control {
    std::string category;
    /// -1: an empty record (no such control).
    std::int32_t type = -1;
    double value = 0.0;
    double min = 0.0;
    double max = 65535.0;
    bool inverted = false;
    std::int32_t break_group = 1;
};

class fixture {
public:
    explicit fixture(std::string type_name);
    virtual ~fixture();
    fixture(const fixture&) = default;
    fixture& operator=(const fixture&) = default;

    /// A new fixture of this one's type in its default state.
    virtual std::unique_ptr<fixture> create_default() const;
    /// Exchanges the whole state with another fixture of the same type.
    virtual void swap_state(fixture& other);

    std::int32_t id() const { return id_; }
    void set_id(std::int32_t id) { id_ = id; }
    const std::string& type_name() const { return type_name_; }

    std::vector<fixture_control>& controls() { return controls_; }
    const std::vector<fixture_control>& controls() const { return controls_; }
    fixture_control& add_control(const fixture_control& c);
    /// The first control of that category and type, or null.
    fixture_control* find(const std::string& category, std::int32_t type);
    /// The first control of that type whatever its category, or null.
    fixture_control* find_type(std::int32_t type);
    const fixture_control* find_type(std::int32_t type) const;

    /// The group's I/O mode (1 input, 2 output, 3 both); an absent entry is
    /// created as 1.
    std::int32_t get_io_mode(std::int32_t break_group);
    void set_io_mode(std::int32_t break_group, std::int32_t mode) { io_modes_[break_group] = mode; }
    /// False for a group without an entry.
    bool is_input_control(std::int32_t break_group) const;
    bool is_output_control(std::int32_t break_group) const;
    /// Every control of an output group to min + (level, or 255 - level when
    /// inverted) / 255 of its range.
    void fill_outputs(std::uint8_t level);

    /// v clamped into [min, max].
    static void set_control_value(fixture_control& c, double v);
    /// min + v (max - min), clamped.
    static void set_control_normalised(fixture_control& c, double v);

    /// The pan and tilt ranges (0 and 65535 when a control is absent).
    void get_control_ranges(double& pan_min, double& pan_max, double& tilt_min, double& tilt_max) const;
    /// The "Zoom" control's range (0 and 65535 when absent).
    void get_zoom_range(double& zoom_min, double& zoom_max) const;

    virtual double get_pan() const;
    virtual double get_tilt() const;
    /// Clamped into the control's range.
    virtual void set_pan(double v);
    virtual void set_tilt(double v);
    virtual bool pan_inverted() const { return pan_inverted_; }
    virtual bool tilt_inverted() const { return tilt_inverted_; }
    virtual bool clockwise_panning() const { return clockwise_panning_; }
    /// 0..1 of the zoom range.
    virtual void set_zoom(double v);
    /// 0..1 of the dimmer range, not clamped.
    virtual void set_dimmer(double v);
    /// Sends the control values to the DMX output (the DMX subsystem's).
    virtual void update_output() {}

    bool pan_inverted_ = false;
    bool tilt_inverted_ = false;
    bool clockwise_panning_ = false;

private:
    std::int32_t id_ = -1;
    std::string type_name_;
    std::vector<fixture_control> controls_;
    std::map<std::int32_t, std::int32_t> io_modes_;
};

} // namespace kesa::io::dmx
