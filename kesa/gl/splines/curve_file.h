// The .crv curve file: a point layout (positions and handles, what the
// curve editor exports) and a basic layout (positions only), both read
// into points normalised to their bounding box.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "kesa/gl/splines/curve_interface.h"

namespace kesa::gl::splines {

/// What a .crv file gave.
struct crv_content {
    /// Normalised to the bounding box (an axis of no extent is left alone),
    /// sorted by x; handles at a third of the way to the neighbours when
    /// the file had none.
    std::vector<control_point> points;
    /// The bounding box of the positions as read: min x, max x, min y, max y.
    double min_x = 0.0;
    double max_x = 1.0;
    double min_y = 0.0;
    double max_y = 1.0;
    bool has_handles = false;
};

/// Reads a .crv file. False, with a warning, when the text does not begin
/// with "<curve>" or holds no point. A number that does not read ends the
/// reading there (the points before it are kept); non-finite coordinates
/// and points beyond curve_interface::max_points are refused.
bool read_crv(std::istream& is, crv_content& out);

/// The point layout of `points` (positions and both handles).
void write_crv(std::ostream& os, const std::vector<control_point>& points);

/// `path` with ".crv" appended unless it already holds ".crv".
std::string crv_path(const std::string& path);

/// Writes the point layout to `path` through a temporary file renamed over
/// it, so that a failed export leaves the old file. On failure writes
/// "Error: " and "unable to open curve file : <path>" to standard output
/// and returns false.
bool export_crv(const std::string& path, const std::vector<control_point>& points);

} // namespace kesa::gl::splines
