#include "kesa/show/timeline_search_panel.h"

#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/show/editor_helpers.h"
#include "kesa/show/editor_modules.h"
#include "kesa/show/layer.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_data.h"
#include "kesa/show/sub_sequence.h"

namespace kesa::show {

namespace {

constexpr int list_item_type = 13;

kglui::list* find_list(kglui::container& window)
{
    for (kglui::item* child : window.get_children())
        if (child && child->get_type() == list_item_type)
            return static_cast<kglui::list*>(child);
    return nullptr;
}

} // namespace

std::vector<clip_search_hit> search_clips(const sequence& seq, const std::string& filter)
{
    std::vector<clip_search_hit> hits;
    for (const sub_sequence* s : seq.sub_sequences_) {
        if (!s)
            continue;
        for (const layer* l : s->layers_) {
            if (!l)
                continue;
            for (const auto& clip : l->containers_)
                if (clip && matches_search_filter(clip->state_.media_name, filter))
                    hits.push_back({clip->id, clip->state_.media_name});
        }
    }
    return hits;
}

kglui::list* build_advanced_search_list(kglui::container& window, time_line& line)
{
    kglui::list* rows = find_list(window);
    if (!rows) {
        rows = new kglui::list("Clips", kglui::invalid_id);
        window.add_item(rows);
    }
    rows->clear();
    line.found_container_ids_.clear();
    show_data* data = line.get_show_data();
    sequence* seq = data ? data->sequence_interface_.current_sequence() : nullptr;
    if (!seq)
        return rows;
    std::vector<kglui::list_item*> items;
    for (const clip_search_hit& hit : search_clips(*seq, line.search_filter)) {
        items.push_back(new kglui::list_item(hit.media_name, hit.clip_id));
        line.found_container_ids_.push_back(hit.clip_id);
    }
    rows->append_list_items(items);
    return rows;
}

} // namespace kesa::show
