// The project document: a token line, "<data>" with the version and one
// section per subsystem in a fixed order, the token line again. Written and
// read on any stream: files, cluster messages, undo snapshots.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <string>

namespace kesa {

class data;

namespace Sivrel {

/// The token line around the document.
inline constexpr const char* magic_token = "F2939F2F-B7F6-4AAF-B9D1-DAC84C6A6696";

/// The reader and writer of one component section, by its outer tag name.
/// `read` runs right after the outer opening tag and leaves the outer
/// closing tag unread; `write` writes the component's element.
struct section_codec {
    std::function<void(data&, std::istream&)> read;
    std::function<void(data&, std::ostream&)> write;
};

/// The component sections whose readers exist ("data_config_singleton",
/// "show_interface", "monitoring", "mappings", "scene_graph", "undo_manager",
/// "network_log_manager", "scheduler" are filled at start). A component
/// section without a codec ("media_system", "data_cc_interface",
/// "data_cue_interface", "slac_v2", "custom_ui_manager",
/// "display_ident_manager") is carried through: the text read is written
/// back unchanged at its place.
std::map<std::string, section_codec>& section_codecs();

/// Writes the whole document.
void save(data& d, std::ostream& os);
/// Reads a document into `d` and the singletons whose sections it holds.
/// True when it was read completely: "</data>" reached, every section
/// closed, and the final token line in place. Whatever was read stays
/// either way.
bool load(data& d, std::istream& is);
/// Reads only "<show_interface>", "<data_cue_interface>" and "<data_cc_interface>".
void load_show(data& d, std::istream& is);

} // namespace Sivrel
} // namespace kesa
