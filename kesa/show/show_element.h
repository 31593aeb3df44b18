// The show's element of the project document, "<show_interface>": the
// show's settings, its clock's thresholds, the editor modules' elements and
// all sequences, and the import of shows from before sequences.
#pragma once

#include <functional>
#include <iosfwd>
#include <map>
#include <string>

namespace kesa::show {

class show_interface;
class layer;
struct time_region;

/// The reader and writer of one delegated child of "<show_interface>".
/// `read` runs right after the wrapper's opening tag and leaves the closing
/// tag unread; `write` writes what goes between the wrapper tags.
struct show_child_codec {
    std::function<void(std::istream&, show_interface&)> read;
    std::function<void(std::ostream&, show_interface&)> write;
};

/// The delegated children by wrapper tag name ("time_line",
/// "time_code_interface", "show_pwm", "show_rendering_interface",
/// "show_keyframe_editor", "show_sequence_interface"), every one filled at
/// start. A child without a codec is carried through: its text as read is
/// written back unchanged. Content a codec leaves unread (an older layout)
/// is skipped to the child's closing tag after the check is logged.
std::map<std::string, show_child_codec>& show_child_codecs();

/// Readers of older shows' elements: one "<layer_interface>" layer element
/// and one "time_region" element (the region reader is set at start).
/// Unset, such shows' layers and regions are skipped with a warning.
struct legacy_show_readers {
    std::function<void(std::istream&, layer&)> read_layer;
    std::function<void(std::istream&, time_region&)> read_time_region;
};
legacy_show_readers& show_legacy_readers();

/// Writes the "<show_interface>" element.
std::ostream& operator<<(std::ostream& os, show_interface& show);
/// Reads a "<show_interface>" element into the live show; a stream whose
/// next token is another one is left where it was.
std::istream& operator>>(std::istream& is, show_interface& show);

/// The media file module's element "<mfi>" "</mfi>": skipped when next,
/// otherwise the stream is put back.
std::istream& read_media_file_interface(std::istream& is);

} // namespace kesa::show
