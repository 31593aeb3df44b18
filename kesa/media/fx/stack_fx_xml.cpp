// The effect stack's own element "stack_fx". A child's entry keeps its
// name, base id and active flag; the effect itself is made again through the
// registry, so it comes back with its parameters. Whatever else the child
// wrote inside its entry is skipped.
#include <algorithm>
#include <istream>
#include <ostream>
#include <vector>

#include "kesa/media/fx/stack_fx.h"
#include "kesa/show/element_reader.h"
#include "kesa/show/show_xml.h"

namespace kesa::media::fx {

namespace {

constexpr const char* source = "kesa/media/fx/stack_fx";
constexpr std::int32_t first_base_id = 520;
constexpr std::int32_t base_id_step = 100;

/// The name: the tokens up to "</fx_name>", joined with single blanks.
std::string read_name(show::xml::element_reader& r)
{
    std::string name;
    while (r.next() && !r.is("</fx_name>"))
        name += (name.empty() ? "" : " ") + r.token();
    return name;
}

void skip_to(show::xml::element_reader& r, std::string_view close)
{
    while (r.stream() && !r.is(close))
        r.next();
}

/// Appends an entry read from the element: the effect is created through
/// the registry (with its parameters) where it knows the name, else the
/// entry keeps name, base id and active flag alone so that saving keeps it.
void append_entry(stack_fx& fx, const std::string& name, std::int32_t base_id, bool active)
{
    // The element's own selection and counter hold, not those of the add.
    const std::int32_t selected = fx.selected_index;
    const std::int32_t next = fx.next_fx_base_id;
    stack_entry* e = fx.add_fx(name);
    fx.selected_index = selected;
    fx.next_fx_base_id = next;
    if (!e) {
        fx.entries.push_back({name, base_id, active, nullptr});
        return;
    }
    e->fx_base_id = base_id;
    e->fx_active = active;
}

/// Ids below the first one or used twice get fresh ones.
void repair_base_ids(stack_fx& fx)
{
    std::int64_t highest = -1;
    std::int64_t next = fx.next_fx_base_id;
    std::vector<std::int32_t> used;
    for (stack_entry& e : fx.entries) {
        highest = std::max<std::int64_t>(highest, e.fx_base_id);
        next = std::max<std::int64_t>(next, highest + base_id_step);
        if (e.fx_base_id < first_base_id || std::find(used.begin(), used.end(), e.fx_base_id) != used.end()) {
            e.fx_base_id = static_cast<std::int32_t>(std::min<std::int64_t>(next, INT32_MAX));
            next += base_id_step;
        }
        used.push_back(e.fx_base_id);
        if (e.fx)
            e.fx->set_base_id(e.fx_base_id);
    }
    fx.next_fx_base_id = static_cast<std::int32_t>(std::min<std::int64_t>(next, INT32_MAX));
}

} // namespace

void write_stack_fx(std::ostream& os, const stack_fx& fx)
{
    os << "<stack_fx>\n";
    for (const stack_entry& e : fx.entries) {
        os << "\n<stack_fx_iter_v2>\n<fx_name>\n" << e.fx_name << "\n</fx_name>\n";
        os << "<fx_base_id>\n" << e.fx_base_id << "\n</fx_base_id>\n";
        os << "<fx_active>\n" << e.fx_active << "\n</fx_active>\n";
        os << "\n</stack_fx_iter_v2>\n";
    }
    os << "<selected_index>\n" << fx.selected_index << "\n</selected_index>\n";
    os << "<next_fx_base_id>\n" << fx.next_fx_base_id << "\n</next_fx_base_id>\n";
    os << "<is_volumetric>\n" << fx.is_volumetric << "\n</is_volumetric>\n";
    os << "\n</stack_fx>\n";
}

bool read_stack_fx(std::istream& is, stack_fx& fx)
{
    show::xml::element_reader r(is, source);
    if (!r.open("<stack_fx>"))
        return false;
    fx.entries.clear();
    fx.selected_index = -1;
    fx.next_fx_base_id = first_base_id;
    while (r.next() && !r.is("</stack_fx>")) {
        if (r.is("<stack_fx_iter>")) {
            r.next();
            if (!r.check("<fx_name>")) {
                skip_to(r, "</stack_fx_iter>");
                continue;
            }
            const std::string name = read_name(r);
            if (!name.empty()) {
                const std::int32_t base_id = fx.next_fx_base_id;
                append_entry(fx, name, base_id, true);
                fx.selected_index = static_cast<std::int32_t>(fx.entries.size()) - 1;
                fx.next_fx_base_id = std::min<std::int64_t>(std::int64_t(base_id) + base_id_step, INT32_MAX);
            }
            skip_to(r, "</stack_fx_iter>");
        } else if (r.is("<stack_fx_iter_v2>")) {
            stack_entry e{{}, 0, true, nullptr};
            while (r.next() && !r.is("</fx_active>")) {
                if (r.is("<fx_name>")) {
                    e.fx_name = read_name(r);
                } else if (r.is("<fx_base_id>")) {
                    r.value(e.fx_base_id, "</fx_base_id>");
                } else if (r.is("<fx_active>")) {
                    r.flag(e.fx_active, "</fx_active>");
                    break;
                } else if (r.is("</stack_fx_iter_v2>")) {
                    break;
                }
            }
            if (!e.fx_name.empty())
                append_entry(fx, e.fx_name, e.fx_base_id, e.fx_active);
            skip_to(r, "</stack_fx_iter_v2>");
        } else if (r.is("<current_fx>")) {
            skip_to(r, "</current_fx>");
        } else if (r.is("<selected_index>")) {
            r.value(fx.selected_index, "</selected_index>");
        } else if (r.is("<next_fx_base_id>")) {
            r.value(fx.next_fx_base_id, "</next_fx_base_id>");
        } else if (r.is("<is_volumetric>")) {
            r.flag(fx.is_volumetric, "</is_volumetric>");
        }
    }
    r.check("</stack_fx>");
    repair_base_ids(fx);
    fx.num_inputs = fx.get_num_inputs();
    return true;
}

} // namespace kesa::media::fx
