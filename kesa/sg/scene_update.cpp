// The per-frame scene update: preset transitions, dynamic blending, the
// primitives' fades, stage automation, the structure signal and the
// per-frame change flags, in that order.
#include <cmath>
#include <string>

#include "kesa/monitoring/profiler.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/timing/clock.h"

namespace kesa::sg {

using monitoring::profile_scope;

bool primitive::update_tree(std::int64_t now_ms)
{
    // A progress that is not a number (a delayed fade of no duration before
    // its delay ends) counts as unfinished.
    bool running = !(opacity_.progress(now_ms) >= 1.0);
    for (const auto& child : children())
        running = child->update_tree(now_ms) || running;
    return running;
}

void primitive::clear_dirty_flags()
{
    set_tree_changed(false);
    for (const auto& child : children())
        child->clear_dirty_flags();
}

void scene_graph::update_automation(scene_graph& sg, primitive& p, const automation_axis_values& values)
{
    if (sg.automation_applier)
        sg.automation_applier(p, values);
}

void scene_graph::update() { update(timing::get_monotonic_ms()); }

void scene_graph::dynamic_blending() { sg_animation_key_interface_.blending_interface_.dynamic_blending(*this); }

void scene_graph::update(std::int64_t now_ms)
{
    {
        profile_scope section("scene_graph::update() - sg_animation_key_interface_.update()");
        sg_animation_key_interface_.update(now_ms);
    }
    {
        profile_scope section("scene_graph::update() - dynamic_blending()");
        dynamic_blending();
    }
    {
        profile_scope section("scene_graph::update() - update primitives");
        if (root_.update_tree(now_ms))
            sg_renderer_.depth_maps_dirty_ = true;
    }
    {
        profile_scope section("scene_graph::update() - update_automation");
        if (automation_.is_active()) {
            const std::vector<primitive*> all = get_all_primitives();
            // The receiver keeps writing while the values are applied.
            const automation_axis_values values = automation_.copy_axis_values();
            for (primitive* p : all)
                update_automation(*this, *p, values);
        }
    }
    if (root_.get_tree_changed()) {
        structure_listeners.emit();
        mask_blending_dirty = true;
    }
    sg_animation_key_interface_.blending_interface_.update(*this);
    root_.set_tree_changed(false);
    for (const auto& child : root_.children())
        child->clear_dirty_flags();
}

} // namespace kesa::sg
