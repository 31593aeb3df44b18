// Helpers the show editors share.
#include "kesa/show/editor_helpers.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "kesa/string_utils.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/mapping/mapping_manager.h"
#include "kesa/show/mapping_path.h"
#include "kesa/show/sequence.h"

namespace kesa::show {

bool delete_layer_at(sub_sequence& s, std::int32_t index)
{
    const auto count = static_cast<std::int32_t>(s.layers_.size());
    if (index <= 0 || index >= count)
        return false;
    delete s.layers_[static_cast<std::size_t>(index)];
    s.layers_.erase(s.layers_.begin() + index);
    if (s.layers_.empty())
        s.current_layer_id_ = -1;
    else
        s.current_layer_id_ = s.layers_[static_cast<std::size_t>(std::min(index, count - 2))]->id;
    return true;
}

bool delete_layer(sub_sequence& s, std::int32_t layer_id)
{
    auto it = std::find_if(s.layers_.begin(), s.layers_.end(), [&](const layer* l) { return l->id == layer_id; });
    if (it == s.layers_.end())
        return false;
    return delete_layer_at(s, static_cast<std::int32_t>(it - s.layers_.begin()));
}

sub_sequence* find_sub_sequence_in_list(const std::vector<sequence*>& sequences, std::int32_t sub_sequence_id)
{
    for (const sequence* seq : sequences)
        for (sub_sequence* s : seq->sub_sequences_)
            if (s->sequence_id == sub_sequence_id)
                return s;
    return nullptr;
}

void collect_layers_until(const std::vector<layer*>& layers, std::int32_t layer_id, std::vector<layer*>& out)
{
    for (layer* l : layers) {
        if (l->id == layer_id)
            return;
        if (!l->is_master())
            out.push_back(l);
    }
}

bool clip_starts_earlier(const sequence& seq, std::int32_t a, std::int32_t b)
{
    const auto first = seq.find_container(a);
    const auto second = seq.find_container(b);
    return first && second && static_cast<std::int64_t>(first->ti.usec) < static_cast<std::int64_t>(second->ti.usec);
}

double point_distance(const std::array<double, 2>& a, const std::array<double, 2>& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

std::string join_media_names(const std::vector<std::string>& names)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i ? "|" : "") + names[i];
    return out;
}

bool matches_search_filter(const std::string& text, const std::string& filter)
{
    return string_utils::contains_all_words(text, filter, true, ' ');
}

void align_clips(const std::vector<std::shared_ptr<layer_container>>& clips, bool y_axis, std::int32_t direction,
                 bool centre, bool to_screen)
{
    const std::int64_t p = y_axis ? 1 : 0;
    const std::int64_t size = y_axis ? 3 : 2;
    double hi = 1.0;
    double lo = 0.0;
    if (!to_screen) {
        hi = 0.0;
        lo = 1.0;
        for (const auto& c : clips) {
            if (!c)
                continue;
            const double half = std::abs(c->default_keyframe_value(size)) / 2.0;
            hi = std::max(hi, c->default_keyframe_value(p) + half);
            lo = std::min(lo, c->default_keyframe_value(p) - half);
        }
    }
    const double a = direction;
    for (const auto& c : clips) {
        if (!c)
            continue;
        auto entry = c->parameters_.find(p);
        if (entry == c->parameters_.end())
            continue;
        const double v = centre ? (direction < 0 ? lo : hi) : std::abs(c->default_keyframe_value(size));
        const double w = direction < 0 ? hi : lo;
        entry->second.default_keyframe.set_value(centre ? (a * v + w) / 2.0 : (a * v + 2.0 * w) / 2.0);
    }
}

bool refresh_list_texts(kglui::list& list, std::int32_t count, const std::vector<std::string>& texts,
                        const std::vector<std::int32_t>& ids)
{
    const auto& rows = list.rows();
    if (count < 0 || static_cast<std::int64_t>(rows.size()) != static_cast<std::int64_t>(count) + 1 ||
        ids.size() < static_cast<std::size_t>(count) || texts.size() < static_cast<std::size_t>(count))
        return true;
    for (std::int32_t i = 0; i < count; ++i)
        if (rows[static_cast<std::size_t>(i) + 1]->custom_id_ != ids[static_cast<std::size_t>(i)])
            return true;
    for (std::int32_t i = 0; i < count; ++i)
        rows[static_cast<std::size_t>(i) + 1]->set_text(texts[static_cast<std::size_t>(i)]);
    return false;
}

bool is_checked_entry(std::int32_t index, std::int32_t entry_count, const std::vector<std::int32_t>& checked)
{
    return index < entry_count && std::find(checked.begin(), checked.end(), index) != checked.end();
}

void playlist_interface::select_by_id(std::int32_t id)
{
    auto it = std::find(entry_ids.begin(), entry_ids.end(), id);
    if (it != entry_ids.end())
        current_index = static_cast<std::int32_t>(it - entry_ids.begin());
}

void set_container_mappings_state(std::int32_t clip_id, std::int32_t state)
{
    if (clip_id == -1)
        return;
    mapping::mapping_manager::instance().set_dynamic_mappings_state(mapping_path(-1, -1, clip_id), state);
}

void copy_layer_container_mappings(const layer& source, const layer& copy, std::int32_t source_sub_sequence_id,
                                   std::int32_t copy_sub_sequence_id)
{
    if (source.containers_.size() != copy.containers_.size())
        return;
    const auto key = [](std::int32_t sub_id, std::int32_t clip_id) {
        return mapping_path(-1, sub_id >= 0 ? sub_id : -1, clip_id);
    };
    auto& manager = mapping::mapping_manager::instance();
    for (std::size_t i = 0; i < source.containers_.size(); ++i) {
        std::ostringstream unused;
        manager.write_mappings_xml(unused, key(source_sub_sequence_id, source.containers_[i]->id),
                                   key(copy_sub_sequence_id, copy.containers_[i]->id));
    }
}

bool snap_view_to_border(snap_view& view, double x, std::int32_t i)
{
    if (i < 0 || i > 1)
        return false;
    const auto axis = static_cast<std::size_t>(i);
    const bool below = x < view.a[axis];
    const double d = below ? x : 1.0 - x;
    if (!(d > -0.01 && d < 0.01))
        return false;
    if (view.first_flag) {
        view.b[0] += 2.0 * view.k[0] * d;
        view.b[1] += 2.0 * view.k[1] * d;
    } else if (view.second_flag) {
        view.a[axis] += below ? -d / 2.0 : d / 2.0;
        view.b[axis] += d * view.k[axis];
    } else {
        view.b[axis] += 2.0 * view.k[axis] * d;
    }
    return true;
}

} // namespace kesa::show
