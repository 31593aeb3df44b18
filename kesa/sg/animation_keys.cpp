#include "kesa/sg/animation_keys.h"

#include <algorithm>
#include <utility>

#include "kesa/sg/primitive.h"
#include "kesa/timing/clock.h"

namespace kesa::sg {

namespace {

template <class T>
bool valid_index(const std::vector<T>& list, int index)
{
    return index >= 0 && index < static_cast<int>(list.size());
}

template <class T>
bool move_entry(std::vector<T>& list, int index, bool up, std::int32_t& current)
{
    if (!valid_index(list, index) || (up && index == 0) || (!up && index == static_cast<int>(list.size()) - 1))
        return false;
    const int other = up ? index - 1 : index + 1;
    std::swap(list[static_cast<std::size_t>(index)], list[static_cast<std::size_t>(other)]);
    current += up ? -1 : 1;
    return true;
}

void remove_first(std::vector<visibility_entry>& list, std::int32_t id)
{
    const auto it = std::find_if(list.begin(), list.end(), [id](const visibility_entry& e) { return e.id == id; });
    if (it != list.end())
        list.erase(it);
}

} // namespace

std::int32_t first_free_id(std::vector<std::int32_t> ids, std::int32_t from)
{
    std::sort(ids.begin(), ids.end());
    std::int32_t id = from;
    // Ids below the start and repeated ids are passed over, so that a set
    // read with such ids still gets an id nobody holds.
    for (std::int32_t used : ids) {
        if (used == id)
            ++id;
        else if (used > id)
            break;
    }
    return id;
}

projector_animation_key::projector_animation_key(std::string name, std::int32_t id)
    : primitive_animation_key(std::move(name), id)
{
    twister_.resize(6, 6, true);
    add_view_control();
}

view_control* projector_animation_key::get_current_view_control() { return get_view_control(cur_vc_); }

view_control* projector_animation_key::get_view_control(int index)
{
    return valid_index(view_controls_, index) ? &view_controls_[static_cast<std::size_t>(index)] : nullptr;
}

view_control* projector_animation_key::find_view_control(std::int32_t prim_ref_id)
{
    for (view_control& view : view_controls_)
        if (view.prim_ref_id_ == prim_ref_id)
            return &view;
    return nullptr;
}

view_control& projector_animation_key::add_view_control() { return add_view_control(view_control{}); }

view_control& projector_animation_key::add_view_control(const view_control& view)
{
    view_controls_.push_back(view);
    cur_vc_ = static_cast<std::int32_t>(view_controls_.size()) - 1;
    return view_controls_.back();
}

void projector_animation_key::delete_view_control(int index)
{
    if (!valid_index(view_controls_, index))
        return;
    view_control fresh;
    if (view_controls_.size() == 1) {
        const view_control& last = view_controls_.front();
        fresh.fix_data_ = last.fix_data_;
        fresh.view_fovy_ = last.view_fovy_;
        fresh.view_aspect_ratio_ = last.view_aspect_ratio_;
        fresh.max_plength_ = last.max_plength_;
    }
    view_controls_.erase(view_controls_.begin() + index);
    if (cur_vc_ >= static_cast<std::int32_t>(view_controls_.size()))
        cur_vc_ = static_cast<std::int32_t>(view_controls_.size()) - 1;
    if (view_controls_.empty())
        add_view_control(fresh);
}

bool projector_animation_key::move_view_control(int index, bool up)
{
    return move_entry(view_controls_, index, up, cur_vc_);
}

void projector_animation_key::remove_view_controls_of(std::int32_t primitive_id)
{
    for (std::size_t i = 0; i < view_controls_.size();) {
        if (view_controls_[i].prim_ref_id_ != primitive_id) {
            ++i;
            continue;
        }
        view_controls_.erase(view_controls_.begin() + static_cast<std::ptrdiff_t>(i));
        if (cur_vc_ >= static_cast<std::int32_t>(view_controls_.size()))
            cur_vc_ = static_cast<std::int32_t>(view_controls_.size()) - 1;
    }
    if (view_controls_.empty())
        add_view_control();
}

void projector_animation_key::remove_primitive_references(std::int32_t primitive_id)
{
    remove_view_controls_of(primitive_id);
    for (view_control& view : view_controls_)
        remove_first(view.fix_data_.vis, primitive_id);
    for (fix_data& preset : fix_data_list_)
        remove_first(preset.vis, primitive_id);
}

fix_data* projector_animation_key::get_current_fix_data()
{
    if (fix_data* preset = get_fix_data(cur_fd_))
        return preset;
    if (view_control* view = get_current_view_control())
        return &view->get_fix_data();
    return nullptr;
}

fix_data* projector_animation_key::get_fix_data(int index)
{
    return valid_index(fix_data_list_, index) ? &fix_data_list_[static_cast<std::size_t>(index)] : nullptr;
}

fix_data* projector_animation_key::add_fix_data()
{
    std::vector<std::int32_t> ids;
    for (const fix_data& entry : fix_data_list_)
        ids.push_back(entry.id);
    const std::int32_t id = first_free_id(ids, 1);
    const fix_data* current = get_current_fix_data();
    fix_data entry = current ? *current : fix_data{};
    entry.name = "Preset " + std::to_string(id);
    entry.id = id;
    fix_data_list_.push_back(std::move(entry));
    cur_fd_ = static_cast<std::int32_t>(fix_data_list_.size()) - 1;
    return &fix_data_list_.back();
}

void projector_animation_key::delete_fix_data(int index)
{
    if (valid_index(fix_data_list_, index))
        fix_data_list_.erase(fix_data_list_.begin() + index);
    --cur_fd_;
}

bool projector_animation_key::move_fix_data(int index, bool up) { return move_entry(fix_data_list_, index, up, cur_fd_); }

void projector_animation_key::store_pose(fix_data* target)
{
    if (!target)
        target = get_current_fix_data();
    const view_control* view = get_current_view_control();
    if (!view || !target)
        return;
    target->pe = view->calib_interface_.get_pose();
    target->pee = view->calib_interface_.error_;
}

std::vector<visibility_entry>* projector_animation_key::current_visibility()
{
    if (fix_data* data = get_current_fix_data())
        return &data->vis;
    return nullptr;
}

void projector_animation_key::add_visible(std::int32_t primitive_id)
{
    std::vector<visibility_entry>* list = current_visibility();
    if (!list)
        return;
    for (const visibility_entry& e : *list)
        if (e.id == primitive_id)
            return;
    list->push_back(visibility_entry{primitive_id, false});
}

void projector_animation_key::remove_visible(std::int32_t primitive_id)
{
    if (std::vector<visibility_entry>* list = current_visibility())
        remove_first(*list, primitive_id);
}

std::vector<std::int32_t> projector_animation_key::get_blocker_ids()
{
    const auto blockers = [](const std::vector<visibility_entry>& list) {
        std::vector<std::int32_t> ids;
        for (const visibility_entry& e : list)
            if (e.blocker)
                ids.push_back(e.id);
        return ids;
    };
    if (const std::vector<visibility_entry>* list = current_visibility())
        return blockers(*list);
    std::vector<std::int32_t> out;
    for (const view_control& view : view_controls_) {
        const std::vector<std::int32_t> ids = blockers(view.fix_data_.vis);
        out.insert(out.begin(), ids.begin(), ids.end());
    }
    return out;
}

std::vector<std::int32_t> projector_animation_key::get_visible_ids(bool include_blockers)
{
    if (const fix_data* data = get_current_fix_data())
        return data->visible_ids(include_blockers);
    std::vector<std::int32_t> out;
    for (const view_control& view : view_controls_) {
        std::vector<std::int32_t> ids = view.get_visible_ids(include_blockers);
        out.insert(out.begin(), ids.begin(), ids.end());
    }
    return out;
}

void projector_animation_key::set_fix_id(std::int32_t id)
{
    fix_id_ = id;
    for (view_control& view : view_controls_)
        view.calib_interface_.fixture_id_ = id;
}

double projector_animation_key::start_view_interpolation(double seconds)
{
    return start_view_interpolation(seconds, timing::get_monotonic_ms());
}

double projector_animation_key::start_view_interpolation(double seconds, std::int64_t now_ms)
{
    view_snapshot_ = view_controls_;
    view_blend_.set(0.0, 0.0, 0.0, now_ms);
    view_blend_.set(1.0, seconds, 0.0, now_ms);
    return view_blend_.duration;
}

bool projector_animation_key::is_view_interpolating() const
{
    const double p = view_blend_.progress();
    return p > 0.0 && p < 1.0;
}

bool projector_animation_key::is_view_interpolating(std::int64_t now_ms) const
{
    const double p = view_blend_.progress(now_ms);
    return p > 0.0 && p < 1.0;
}

led_screen* led_processor_animation_key::get_current_screen()
{
    for (led_screen& s : screens_)
        if (s.prim == cur_pr_)
            return &s;
    return nullptr;
}

std::unique_ptr<primitive_animation_key> make_animation_key(std::int32_t key_type, const std::string& name,
                                                            std::int32_t id)
{
    if (key_type == 1)
        return std::make_unique<projector_animation_key>(name, id);
    if (key_type == 2)
        return std::make_unique<led_processor_animation_key>(name, id);
    return std::make_unique<primitive_animation_key>(name, id);
}

projector_animation_key* primitive::get_projector_key(std::int32_t key_id) const
{
    primitive_animation_key* key = state_keys_.find_key(key_id);
    return key && key->type() == 1 ? static_cast<projector_animation_key*>(key) : nullptr;
}

projector_animation_key* get_current_projector_key(primitive& p)
{
    primitive_animation_key* key = p.state_keys_.get_current_key();
    return key && key->type() == 1 ? dynamic_cast<projector_animation_key*>(key) : nullptr;
}

} // namespace kesa::sg
