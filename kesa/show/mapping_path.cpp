// Mapping paths of show items, and taking the mappings of items out of the
// mapping manager when the items go.
#include "kesa/show/mapping_path.h"

#include <sstream>

#include "kesa/mapping/mapping_manager.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sub_sequence.h"

namespace kesa::show {

namespace {

void append_part(std::string& path, const char* tag, std::int32_t id)
{
    if (id == -1)
        return;
    path += tag;
    path += ' ';
    path += std::to_string(id);
    path += ' ';
}

/// The mappings under `path`, written into `os` and removed from the manager.
void extract_item_mappings(std::ostream& os, const std::string& path)
{
    mapping::mapping_manager::instance().write_item_mappings_xml(os, path, -1);
}

} // namespace

std::string mapping_path(std::int32_t sequence_id, std::int32_t sub_sequence_id, std::int32_t clip_id)
{
    std::string path;
    append_part(path, "</sid>", sequence_id);
    append_part(path, "</ssid>", sub_sequence_id);
    append_part(path, "</cid>", clip_id);
    return path;
}

void sequence::drop_sub_sequence_mappings(const sub_sequence& sub) const
{
    std::vector<std::shared_ptr<layer_container>> clips;
    for (const layer* l : sub.layers_)
        clips.insert(clips.end(), l->containers_.begin(), l->containers_.end());
    for (const auto& clip : clips) {
        std::ostringstream scratch;
        extract_item_mappings(scratch, mapping_path(-1, -1, clip->id));
    }
}

std::ostream& time_line::extract_mappings(std::ostream& os, std::int32_t clip_id, std::int32_t sub_sequence_id,
                                          std::int32_t sequence_id)
{
    if (clip_id == -1)
        return os;
    std::ostringstream scratch;
    extract_item_mappings(scratch, mapping_path(sequence_id, sub_sequence_id, clip_id));
    os << scratch.str();
    return os;
}

} // namespace kesa::show
