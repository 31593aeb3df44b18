// The tag-per-line record of the structured-light input settings that a
// scene preset entry keeps for cameras, projectors and reconstruction.
#pragma once

namespace kesa::xml_utils {
class xml_writer;
}

namespace kesa::sg {

struct slac_input_settings;

/// The `slac_input_settings` element around the record's eight fields.
void write_slac_input_settings(xml_utils::xml_writer& writer, const slac_input_settings& settings);

} // namespace kesa::sg
