#include "kesa/show/region_cues.h"

#include "kesa/cue_interface.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_data.h"

namespace kesa::show {

void remove_region_auto_cue(time_line& editor, std::int32_t region_id, std::int32_t sequence_index)
{
    show_data* data = editor.get_show_data();
    if (!data || !data->auto_create_regions_cues)
        return;
    sequence* seq = data->sequence_interface_.sequence_at(sequence_index);
    if (!seq || seq->sub_sequences_.empty())
        return;
    sub_sequence& s = *seq->sub_sequences_.front();
    for (time_region& r : s.regions_) {
        if (r.id != region_id)
            continue;
        cue_interface& cues = cue_interface::instance();
        cues.delete_cue(r.auto_cue_id);
        r.auto_cue_id = -1;
        const std::string name = seq->ssd_name + " - Regions";
        if (const playlist* p = cues.find_playlist(name); p && p->items.empty())
            cues.delete_playlist(name);
        ++cues.editor_refreshes;
        return;
    }
}

} // namespace kesa::show
