// The parameter mappings carried by the show editor's undo payloads: the
// payload's "mappings" child holds the mapping manager's element, restored
// on undo and redo so that mappings return with the clips and layers, and
// refreshed when an action is recorded again.
#pragma once

#include <string>

#include "kesa/xml_stream.h"

namespace kesa::show {

/// Reads the element held by the payload's "mappings" child into the
/// mapping manager (its first child: the element kept as one escaped
/// value, or the element's own nodes); nothing when there is no such child
/// or it is empty.
void apply_mappings_section(const xml_stream& payload);
/// The same for a payload kept as its XML text.
void apply_mappings_section(const std::string& payload_text);

/// Refills the payload's "mappings" child with the mapping manager's current
/// element, kept as the escaped value of one "mapping_manager" node so that
/// the raw texts inside it survive the node tree; nothing when the payload
/// has no such child.
void refresh_undo_mappings(xml_stream& action);
/// The same for a payload kept as its XML text, which is rewritten from its
/// node tree; a text without a "mappings" child is left as it is.
void refresh_undo_mappings(std::string& action_text);

} // namespace kesa::show
