#include "kesa/media/fx/stack_fx.h"

#include <algorithm>

#include "kesa/media/fx/fx_registry.h"
#include "kesa/media/fx/light_fx.h"

namespace kesa::media::fx {

stack_fx::~stack_fx() = default;

stack_fx::stack_fx(const stack_fx& o)
    : entries(o.entries), selected_index(o.selected_index), next_fx_base_id(o.next_fx_base_id),
      num_inputs(o.num_inputs), is_volumetric(o.is_volumetric)
{
    for (stack_entry& e : entries)
        if (e.fx)
            e.fx = std::shared_ptr<light_fx>(e.fx->clone());
}

stack_entry* stack_fx::add_fx(const std::string& name)
{
    std::unique_ptr<light_fx> fx = fx_registry::instance().create_fx(name);
    if (!fx)
        return nullptr;
    fx->set_base_id(next_fx_base_id);
    entries.push_back({name, next_fx_base_id, true, std::shared_ptr<light_fx>(std::move(fx))});
    next_fx_base_id += base_id_step;
    selected_index = static_cast<std::int32_t>(entries.size()) - 1;
    num_inputs = get_num_inputs();
    return &entries.back();
}

std::int32_t stack_fx::get_num_inputs() const
{
    std::int32_t n = 0;
    for (const stack_entry& e : entries)
        if (e.fx)
            n = std::max(n, e.fx->get_num_inputs());
    return n;
}

const stack_entry* stack_fx::entry_of(std::int64_t global_id) const
{
    for (const stack_entry& e : entries)
        if (global_id >= e.fx_base_id && global_id < std::int64_t(e.fx_base_id) + base_id_step)
            return &e;
    return nullptr;
}

fx_parameter_description stack_fx::describe(std::int64_t global_id) const
{
    fx_parameter_description d;
    const stack_entry* e = entry_of(global_id);
    if (!e || !e->fx)
        return d;
    const std::int64_t index = (global_id - first_base_id) % base_id_step;
    if (index < 0 || index >= static_cast<std::int64_t>(e->fx->parameters_.size()))
        return d;
    static_cast<fx_parameter&>(d) = e->fx->parameters_[static_cast<std::size_t>(index)];
    d.index = static_cast<std::int32_t>(index);
    return d;
}

void stack_fx::set_parameter(std::int64_t global_id, double value)
{
    const stack_entry* e = entry_of(global_id);
    if (!e || !e->fx)
        return;
    const std::int64_t index = (global_id - first_base_id) % base_id_step;
    if (index >= 0 && index < static_cast<std::int64_t>(e->fx->parameters_.size()))
        e->fx->parameters_[static_cast<std::size_t>(index)].value = value;
}

void stack_fx::activate()
{
    for (const stack_entry& e : entries)
        if (e.fx)
            e.fx->activate();
}

void stack_fx::remove_fx(std::int32_t index)
{
    if (index < 0 || index >= static_cast<std::int32_t>(entries.size()))
        return;
    entries.erase(entries.begin() + index);
    if (index < selected_index)
        --selected_index;
    const auto last = static_cast<std::int32_t>(entries.size()) - 1;
    selected_index = std::min(selected_index, last);
    num_inputs = get_num_inputs();
}

void stack_fx::deactivate()
{
    for (const stack_entry& e : entries)
        if (e.fx)
            e.fx->deactivate();
}

} // namespace kesa::media::fx
