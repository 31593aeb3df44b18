#include "kesa/show/editor_helpers.h"

#include <algorithm>
#include <cstdlib>

#include "kesa/log_stream.h"
#include "kesa/show/keyframe.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"

namespace kesa::show {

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
    timing::time end = s.offset_end;
    end.frame_rate = s.offset_start.frame_rate;
    s.offset_start.from_frame(std::min(frame, end.to_frame() - 1));
}

void set_out_frame(layer_container& clip, std::int64_t frame)
{
    auto& s = clip.state_;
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
