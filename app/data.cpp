#include "app/data.h"

#include "app/legacy_calibration.h"
#include "kesa/kesa_utils.h"
#include "kesa/timing/measurement.h"

namespace kesa {

// The show's screens are the scene's objects: the show reads the scene it
// is bound to on every frame, and lets go of it before the scene goes.
data::data() { show_.set_scene_graph(&scene_); }

data::~data()
{
    timing::scoped_duration duration("~data()", 0);
    show_.set_scene_graph(nullptr);
}

sivrel_data* data::local_sivrel_data()
{
    sivrel_data* local = find_sivrel_data(local_sivrel_id);
    KESA_ASSERT(local != 0, "local_sivrel_data != 0");
    return local;
}

sivrel_data* data::find_sivrel_data(const std::string& key)
{
    const auto it = sivrel_data_map.find(key);
    return it == sivrel_data_map.end() ? nullptr : &it->second;
}

sivrel_data* data::selected_sivrel_data() { return find_sivrel_data(selected_sivrel); }

sivrel_data& data::get_or_create_sivrel_data(const std::string& key)
{
    return sivrel_data_map.try_emplace(key, sivrel_data(key)).first->second;
}

void data::set_local_sivrel_id(const std::string& id)
{
    selected_sivrel = id;
    local_sivrel_id = id;
    get_or_create_sivrel_data(id);
}

void data::reset_sivrel_data()
{
    sivrel_data_map.clear();
    sivrel_data_map.emplace(local_sivrel_id, sivrel_data(local_sivrel_id));
    update_sivrel_ids();
}

void data::remove_sivrel_data(const std::string& key)
{
    const auto it = sivrel_data_map.find(key);
    if (it == sivrel_data_map.end() || key == local_sivrel_id)
        return;
    const auto following = std::next(it);
    if (following != sivrel_data_map.end())
        selected_sivrel = following->first;
    sivrel_data_map.erase(it);
    update_sivrel_ids();
}

void data::update_sivrel_ids()
{
    sivrel_ids.clear();
    for (const auto& entry : sivrel_data_map)
        sivrel_ids.push_back(entry.first);
}

std::vector<std::reference_wrapper<sivrel_data>> data::all_sivrel_data()
{
    std::vector<std::reference_wrapper<sivrel_data>> all;
    for (auto& entry : sivrel_data_map)
        all.emplace_back(entry.second);
    return all;
}

std::vector<std::reference_wrapper<sivrel_output>> data::all_outputs()
{
    std::vector<std::reference_wrapper<sivrel_output>> all;
    for (auto& entry : sivrel_data_map)
        for (sivrel_output& o : entry.second.outputs)
            all.emplace_back(o);
    return all;
}

namespace {
/// One canvas field on every entry, or on the selected one when it exists.
void set_canvas_field(data& d, std::int32_t sivrel_data::*field, std::int32_t value, bool all)
{
    if (all) {
        for (auto& entry : d.sivrel_data_map)
            entry.second.*field = value;
    } else if (sivrel_data* s = d.selected_sivrel_data()) {
        s->*field = value;
    }
}
} // namespace

void data::set_canvas_width(std::int32_t width, bool all) { set_canvas_field(*this, &sivrel_data::canvas_width, width, all); }

void data::set_canvas_height(std::int32_t height, bool all)
{
    set_canvas_field(*this, &sivrel_data::canvas_height, height, all);
}

void data::set_local_ui_options(const ui_options& options)
{
    if (sivrel_data* s = local_sivrel_data())
        s->set_ui_options(options);
}

void data::set_selected_ui_options(const ui_options& options)
{
    if (sivrel_data* s = selected_sivrel_data())
        s->set_ui_options(options);
}

void data::set_output_remote_point(std::int32_t primitive_id, double x, double y, double z)
{
    const std::array<double, 3> value{x, y, z};
    for (sivrel_output& o : all_outputs()) {
        if (o.remote_point == value)
            o.remote_point = {0.0, 0.0, 0.0};
        if (o.linked_primitive_id == primitive_id)
            o.remote_point = value;
    }
}

void data::clear_output_remote_points()
{
    for (sivrel_output& o : all_outputs())
        o.remote_point = {0.0, 0.0, 0.0};
}

} // namespace kesa
