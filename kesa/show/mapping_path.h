// The text path by which parameter mappings address a show item: the ids of
// its sequence, sub-sequence and clip, each behind its tag and followed by a
// blank, so that the path of clip 1 is never found inside that of clip 12.
#pragma once

#include <cstdint>
#include <string>

namespace kesa::show {

/// "</sid> S ", "</ssid> U ", "</cid> C " in that order, each only for an id
/// that is given (not -1).
std::string mapping_path(std::int32_t sequence_id, std::int32_t sub_sequence_id, std::int32_t clip_id);

} // namespace kesa::show
