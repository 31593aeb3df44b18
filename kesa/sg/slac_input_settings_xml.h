// The tag-per-line record of the structured-light input settings that a
// scene preset entry keeps for cameras, projectors and reconstruction.
#pragma once

#include <iosfwd>

namespace kesa::xml_utils {
class xml_writer;
}

namespace kesa::sg {

struct slac_input_settings;
struct preset_input_settings;

/// The `slac_input_settings` element around the record's eight fields.
void write_slac_input_settings(xml_utils::xml_writer& writer, const slac_input_settings& settings);
/// Reads one `slac_input_settings` element when it is next.
void read_slac_input_settings(std::istream& is, slac_input_settings& settings);

/// The `input_settings` element: camera, projector and reconstruction.
void write_preset_input_settings(std::ostream& os, const preset_input_settings& settings);
/// Reads one `input_settings` element when it is next.
void read_preset_input_settings(std::istream& is, preset_input_settings& settings);

} // namespace kesa::sg
