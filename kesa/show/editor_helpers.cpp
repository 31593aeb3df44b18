// Helpers the show editors share.
#include "kesa/show/editor_helpers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/log_stream.h"
#include "kesa/mapping/mapping_manager.h"
#include "kesa/show/keyframe.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/mapping_path.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/string_utils.h"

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

void playlist_interface::remove_item(std::int32_t id)
{
    auto it = std::find(entry_ids.begin(), entry_ids.end(), id);
    if (it == entry_ids.end())
        return;
    const auto index = static_cast<std::int32_t>(it - entry_ids.begin());
    entry_ids.erase(it);
    if (index < current_index)
        --current_index;
    const auto count = static_cast<std::int32_t>(entry_ids.size());
    if (current_index >= count)
        current_index = count - 1;
    if (current_index < 0)
        current_index = none;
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

// Clip, sub-sequence and sequence changes of the editor modules.

namespace {
constexpr std::int64_t all_parameters = 19;

void mark(container_keyframe& k, bool flag) { k.changed_ = flag; }
} // namespace

bool set_default_keyframe_value(layer_container& clip, std::int64_t parameter_id, double value)
{
    auto it = clip.parameters_.find(parameter_id);
    if (it == clip.parameters_.end()) {
        log_error("show") << "kesa/show/layer_container_impl : assertion failed : dkf != 0";
        return false;
    }
    container_keyframe& dkf = it->second.default_keyframe;
    if (!(dkf.value == value)) {
        dkf.value = value;
        set_parameter_changed(clip, parameter_id, true);
    }
    return true;
}

void set_parameter_changed(layer_container& clip, std::int64_t parameter_id, bool flag)
{
    for (auto& [id, entry] : clip.parameters_)
        if (parameter_id == all_parameters || id == parameter_id)
            mark(entry.default_keyframe, flag);
    for (auto& [id, keys] : clip.keyframes_)
        if (parameter_id == all_parameters || id == parameter_id)
            for (auto& k : keys)
                if (k)
                    mark(*k, flag);
}

void set_in_frame(layer_container& clip, std::int64_t frame)
{
    auto& s = clip.state_;
    if (s.offset_start_held)
        return;
    timing::time end = s.offset_end;
    end.frame_rate = s.offset_start.frame_rate;
    s.offset_start.from_frame(std::min(frame, end.to_frame() - 1));
}

void set_out_frame(layer_container& clip, std::int64_t frame)
{
    auto& s = clip.state_;
    if (s.offset_end_held)
        return;
    s.offset_end.frame_rate = s.offset_start.frame_rate;
    s.offset_end.from_frame(std::max(frame, s.offset_start.to_frame() + 1));
}

void set_animation_info(layer_container& clip, std::int64_t parameter_id, std::pair<std::int32_t, bool> info)
{
    clip.adi[parameter_id] = info;
}

void remove_parameter(layer_container& clip, std::int64_t parameter_id)
{
    auto keys = clip.keyframes_.find(parameter_id);
    if (keys != clip.keyframes_.end())
        keys->second.clear();
    clip.parameters_.erase(parameter_id);
}

void set_marker_from_text(marker_state& marker, const std::string& text)
{
    marker.id = static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
    const auto dot = text.rfind('.');
    marker.sub_id = dot == std::string::npos ? 0 : static_cast<std::int32_t>(std::strtol(text.c_str() + dot + 1, nullptr, 10));
}

void set_screen_width(sequence& seq, std::int32_t screen_id, double width)
{
    if (screen_id != -1 && !seq.scene_graph_)
        return;
    auto& entry = seq.resolutions_[screen_id];
    if (screen_id == -1 && seq.root_aspect_ratio_locked && entry.first > 0.0 && entry.second > 0.0)
        entry.second = entry.second / entry.first * width;
    entry.first = width;
}

void set_screen_height(sequence& seq, std::int32_t screen_id, double height)
{
    if (screen_id != -1 && !seq.scene_graph_)
        return;
    auto& entry = seq.resolutions_[screen_id];
    if (screen_id == -1 && seq.root_aspect_ratio_locked && entry.second > 0.0)
        entry.first = entry.first / entry.second * height;
    entry.second = height;
}

void set_post_processing(sub_sequence& sub, bool on)
{
    if (sub.layers_.empty() || !sub.layers_.front() || sub.layers_.front()->containers_.empty())
        return;
    sub.layers_.front()->containers_.front()->state_.mlp = on;
}

void set_sub_sequence_name(sub_sequence& sub, const std::string& name)
{
    sub.sequence_name = name;
    if (!sub.layers_.empty() && sub.layers_.front())
        sub.layers_.front()->name = name;
}

void set_refresh_bit(show_interface& show, std::int32_t bit)
{
    if (bit < 0 || bit >= 32) {
        log_error("show") << "bit < (int)sizeof( type ) * 8 : bit_field::set_bit_value : invalid bit index";
        return;
    }
    show.update_flags |= 1u << bit;
}

} // namespace kesa::show
