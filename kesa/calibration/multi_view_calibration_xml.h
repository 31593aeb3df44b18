// The "multi_view_calibration" element: the priors, models and points of a
// multi-view calibration, saved with the project's calibration data.
#pragma once

#include <iosfwd>

#include "kesa/calibration/bundle_adjustment.h"

namespace kesa::xml_utils {
class xml_reader;
}

namespace kesa::calibration {

/// Writes the element: the priors, then one "models" entry per model and one
/// "reconstruction" entry per point, each in ascending id.
void write_multi_view_calibration(std::ostream& os, const priors& p, const model_map& models,
                                  const point_map& reconstruction);

/// Reads the element when it comes next into the three maps, inserting or
/// replacing entries (an entry without an id read before its value is
/// skipped); false, with the stream where it was, when it does not.
bool read_multi_view_calibration(xml_utils::xml_reader& reader, priors& p, model_map& models,
                                 point_map& reconstruction);

} // namespace kesa::calibration
