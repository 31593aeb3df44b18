#include "app/rendered_screens.h"

#include <utility>

#include "app/sivrel_model.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/projector_candidates.h"
#include "kesa/sg/scene_graph.h"

namespace kesa {

namespace {

projector_screens_source& screens_source()
{
    static projector_screens_source source;
    return source;
}

} // namespace

void set_projector_screens_source(projector_screens_source source) { screens_source() = std::move(source); }

std::vector<std::int32_t> rendered_screen_ids(sivrel_model& model)
{
    data& d = model.get_data();
    const sivrel_data* local = d.find_sivrel_data(d.local_sivrel_id);
    // A missing local record stands for a default one: a display without outputs.
    const std::int32_t role = local ? local->sivrel_type : 2;
    std::vector<std::int32_t> ids;
    if (role == 0 || role == 4) {
        for (const sg::primitive* p : d.get_scene().get_all_primitives())
            ids.push_back(p->get_id());
    } else if (role != 3 && local) {
        const projector_screens_source& source = screens_source();
        for (const sivrel_output& output : local->outputs) {
            const std::vector<std::int32_t> seen =
                source ? source(output.linked_output) : sg::projector_screen_ids(d.get_scene(), output.linked_output);
            ids.insert(ids.end(), seen.begin(), seen.end());
        }
    }
    return ids;
}

void update_rendered_screens(sivrel_model& model)
{
    model.get_data().get_show().get_show_data().sequence_interface_.set_rendered_screens(rendered_screen_ids(model));
}

} // namespace kesa
