// Calibration records of older project documents, read only: per-output
// projector presets and top-level calibration presets, which a load turns
// into projectors with animation keys and into scene presets.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

namespace kesa {

namespace sg {
class calibration_3d_interface;
}

/// Colour levels of a calibration preset entry.
struct preset_cc_data {
    double brightness = 0.0;
    double contrast = 1.0;
    double proj_gamma = 1.0;
    double alpha_brightness = 0.0;
    double alpha_contrast = 1.0;
    double alpha_gamma = 2.2;
    double alpha_blend_1 = 1.0;
    double alpha_offset_x = 0.0;
    double alpha_offset_y = 0.0;
    double black_level = 0.0;
    double black_level_gamma = 2.2;
};

/// A calibration as older documents kept it: the text of the last
/// "<calib_interface>" element and its number of active points.
struct legacy_calibration {
    std::string calib_interface;
    int active_points = 0;
};

/// The reader of one "<calib_interface>" element (tags included) into a
/// calibration: the scene's calibration reader inside the older wrapper.
using legacy_calibration_reader_fn = std::function<void(std::istream&, sg::calibration_3d_interface&)>;
legacy_calibration_reader_fn& legacy_calibration_reader();

struct calibration_preset_data {
    std::string name;
    std::int32_t id = -1;
    std::string sivrel_id;
    std::int32_t projector_id = -1;
    std::int32_t preset_id = -1;
    preset_cc_data cc_data;
    bool selected = false;
};

struct calibration_preset {
    std::string name;
    std::int32_t id = 0;
    std::vector<calibration_preset_data> preset_list;
};

/// A projector preset of an older output.
struct multi_calibration_data {
    std::string name;
    std::int32_t id = -1;
    bool mode_flat = false;
    std::array<double, 8> video_render_bb{0, 0, 0, 1, 1, 1, 1, 0};
    std::int32_t current_calibration_id = -1;
    std::int32_t view_rotation = 0;
    std::int32_t view_flip = 0;
    std::map<std::int32_t, legacy_calibration> calibrations;
};

/// Each reader is optional: a stream whose next token is not its opening
/// tag is put back and the target kept.
std::istream& read_preset_cc_data(std::istream& is, preset_cc_data& target);
std::istream& read_calibration_data(std::istream& is, legacy_calibration& target);
std::istream& read_calibration_preset_data(std::istream& is, calibration_preset_data& target);
std::istream& read_calibration_preset(std::istream& is, calibration_preset& target);
std::istream& read_multi_calibration_data(std::istream& is, multi_calibration_data& target);

} // namespace kesa
