// The tag-per-line XML of the mapping records. Every reader first looks at
// the next token: when it does not open the record, the stream is set back
// and the record left as it was, so optional elements read with a plain
// call. Values are written raw and read back by lines or tokens.
#pragma once

#include <iosfwd>
#include <string>

#include "kesa/mapping/mapping_defs.h"

namespace kesa {

std::ostream& operator<<(std::ostream& os, const local_event_data& e);
std::istream& operator>>(std::istream& is, local_event_data& e);
std::ostream& operator<<(std::ostream& os, const mapping_data& m);
std::istream& operator>>(std::istream& is, mapping_data& m);
std::ostream& operator<<(std::ostream& os, const mapping_preset& p);
std::istream& operator>>(std::istream& is, mapping_preset& p);

/// Reads a text value that may span lines, right after its opening tag:
/// each non-empty line up to the line `closing_tag` is trimmed and the
/// lines are joined by single blanks.
void read_text_element(std::istream& is, std::string& out, const std::string& closing_tag);

namespace mapping {

std::ostream& operator<<(std::ostream& os, const external_event_data& e);
std::istream& operator>>(std::istream& is, external_event_data& e);

} // namespace mapping
} // namespace kesa
