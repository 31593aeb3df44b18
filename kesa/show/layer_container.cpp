#include "kesa/show/layer_container.h"

#include <algorithm>

#include "kesa/color_correction_interface.h"

namespace kesa::show {

namespace {
parameter_entry make_entry(const keyframe_parameter& row)
{
    parameter_entry e;
    e.default_keyframe.set_parameter_id(row.id);
    e.default_keyframe.set_value(row.default_value);
    e.default_keyframe.set_is_set(true);
    e.default_keyframe.set_default_marker(true);
    e.name = row.name;
    e.minimum = row.minimum;
    e.maximum = row.maximum;
    e.default_value = row.default_value;
    e.low = row.low;
    e.high = row.high;
    return e;
}
} // namespace

layer_container::layer_container()
{
    for (const auto& row : keyframe_parameters())
        if (is_common_parameter(row.id))
            parameters_.emplace(row.id, make_entry(row));
    reset_values();
}

layer_container::layer_container(const layer_container& o)
    : composer_(o.composer_), ti(o.ti), du(o.du), na(o.na), id(o.id), parameters_(o.parameters_),
      selected_parameter_(o.selected_parameter_), state_(o.state_), values_(o.values_), refresh_(true),
      extra_values_(o.extra_values_)
{
    copy_keyframes(o);
}

layer_container& layer_container::operator=(const layer_container& o)
{
    if (this == &o)
        return *this;
    const bool id_changed = id != o.id;
    composer_ = o.composer_;
    ti = o.ti;
    du = o.du;
    na = o.na;
    id = o.id;
    clear_keyframes(no_parameter);
    parameters_ = o.parameters_;
    selected_parameter_ = o.selected_parameter_;
    state_ = o.state_;
    if (id_changed && state_.cccs)
        state_.cccs->set_clip_id(id);
    values_ = o.values_;
    extra_values_ = o.extra_values_;
    refresh_ = true;
    copy_keyframes(o);
    return *this;
}

layer_container::~layer_container()
{
    clear_keyframes(no_parameter);
}

void layer_container::copy_keyframes(const layer_container& o)
{
    for (const auto& [pid, list] : o.keyframes_) {
        keyframe_list& copy = keyframes_[pid];
        copy.reserve(list.size());
        for (const auto& k : list)
            copy.push_back(std::make_unique<container_keyframe>(*k));
    }
}

void layer_container::reset_values()
{
    const auto& rows = keyframe_parameters();
    for (std::size_t i = 0; i < rows.size() && i < values_.size(); ++i)
        values_[i] = rows[i].default_value;
}

void layer_container::clear_keyframes(std::int64_t parameter_id)
{
    if (parameter_id == no_parameter) {
        for (const auto& [pid, list] : keyframes_) {
            auto e = parameters_.find(pid);
            if (e != parameters_.end())
                e->second.parameter_changed_ = true;
        }
        keyframes_.clear();
        return;
    }
    keyframes_[parameter_id].clear();
    auto e = parameters_.find(parameter_id);
    if (e != parameters_.end())
        e->second.parameter_changed_ = true;
}

void layer_container::add_default_keyframe(std::int64_t parameter_id)
{
    if (parameters_.count(parameter_id))
        return;
    if (const keyframe_parameter* row = find_parameter(parameter_id))
        parameters_.emplace(parameter_id, make_entry(*row));
}

container_keyframe* layer_container::add_keyframe(std::int64_t parameter_id, const timing::time& t, double value)
{
    auto k = std::make_unique<container_keyframe>();
    k->set_parameter_id(parameter_id);
    k->set_time(t);
    k->set_value(value);
    k->set_is_set(true);
    keyframe_list& list = keyframes_[parameter_id];
    auto at = std::upper_bound(list.begin(), list.end(), t,
                               [](const timing::time& when, const auto& other) { return when < other->time; });
    return list.insert(at, std::move(k))->get();
}

const container_keyframe* layer_container::find_default_keyframe(std::int64_t parameter_id) const
{
    auto e = parameters_.find(parameter_id);
    return e == parameters_.end() ? nullptr : &e->second.default_keyframe;
}

double layer_container::default_keyframe_value(std::int64_t parameter_id) const
{
    const container_keyframe* k = find_default_keyframe(parameter_id);
    return k ? k->value : 0.0;
}

std::vector<std::int64_t> layer_container::enabled_parameters() const
{
    std::vector<std::int64_t> ids;
    for (const auto& [pid, e] : parameters_)
        if (e.enabled_)
            ids.push_back(pid);
    return ids;
}

void layer_container::set_keyframe_display(std::int64_t parameter_id, std::int32_t value, bool flag)
{
    adi[parameter_id] = {value, flag};
}

std::size_t layer_container::keyframe_count() const
{
    std::size_t n = 0;
    for (const auto& [pid, list] : keyframes_)
        n += list.size();
    return n;
}

double layer_container::value(std::int64_t parameter_id) const
{
    const std::int32_t i = parameter_index(parameter_id);
    return i < 0 ? 0.0 : values_[static_cast<std::size_t>(i)];
}

void layer_container::set_value(std::int64_t parameter_id, double v)
{
    const std::int32_t i = parameter_index(parameter_id);
    if (i >= 0)
        values_[static_cast<std::size_t>(i)] = v;
}

} // namespace kesa::show
