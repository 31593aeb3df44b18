// The scene editor's display options (`cdo`: what its 3D view shows and in
// which colours, and the test image an output may show instead of its
// content) and its projection-study settings (`pss`), with their elements.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "kesa/math/vector.h"

namespace kesa::sg {

struct sg_display_options {
    using vec2 = math::vector<2, double>;
    using vec3 = math::vector<3, double>;

    /// The panel's "Enable" and "Silent Calibration"; not saved.
    bool enabled = false;
    bool silent_calibration = false;

    bool xray_mode = false;
    bool display_grid = false;
    bool display_ident = false;
    bool display_zoom = false;
    bool display_preview = true;
    double p3d_size = 8.0;
    double p2d_size = 4.0;
    double line_width = 1.0;
    double window_zoom = 1.0;
    bool display_calib_cross = true;
    bool display_calib_line = true;
    bool lock_control = false;
    vec3 bg_color{1.0, 0.0, 0.0};
    vec3 mesh_color{1.0, 1.0, 1.0};
    vec3 cross_color{0.0, 1.0, 0.0};
    vec3 sel_cross_color{1.0, 1.0, 1.0};
    bool display_ident_text = true;
    bool display_ident_dot = true;
    bool gradient_show_positions = false;
    float gradient_fuzzyness = 1.0f;
    /// The solid colour and the gradient's start share one seed colour.
    vec3 solid_color{1.0, 1.0, 1.0};
    vec3 gradient_src_color{1.0, 1.0, 1.0};
    vec2 gradient_src_pos{0.25, 0.5};
    vec3 gradient_dst_color{0.0, 0.0, 0.0};
    vec2 gradient_dst_pos{0.75, 0.5};
    /// 0 the output's content, 1 solid colour, 2 test pattern, 3 gradient.
    std::int32_t output_type = 0;
    std::int32_t test_pattern = 0;
    /// 0 linear, otherwise circular.
    std::int32_t gradient_type = 0;
};

struct projection_study_settings {
    /// 1 "Incident Light", 2 "Reflected Light".
    std::int32_t mode = 1;
    std::int32_t lmin = 10;
    std::int32_t lmax = 500;
};

/// The tags of the output-image options, held in strings made before the
/// program's main code runs.
struct cdo_keys {
    static const std::string display_ident_text;
    static const std::string display_ident_dot;
    static const std::string gradient_show_positions;
    static const std::string gradient_fuzzyness;
    static const std::string solid_color;
    static const std::string gradient_src_color;
    static const std::string gradient_src_pos;
    static const std::string gradient_dst_color;
    static const std::string gradient_dst_pos;
    static const std::string output_type;
    static const std::string test_pattern;
    static const std::string gradient_type;
};

/// `<cdo>`; the reader is optional (the stream is set back when another
/// element is next) and keeps the fields the element lacks.
void write_cdo(std::ostream& os, const sg_display_options& options);
void read_cdo(std::istream& is, sg_display_options& options);
/// The editor's state element `pss` around the inner `<pss>`.
void write_pss(std::ostream& os, const projection_study_settings& settings);
/// The inner `<pss>` element.
void read_pss(std::istream& is, projection_study_settings& settings);

} // namespace kesa::sg
