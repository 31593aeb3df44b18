#include "kesa/sg/fixture_patch.h"

#include <filesystem>

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/log_stream.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/editor/editor_frame.h"
#include "kesa/sg/null_primitive.h"
#include "kesa/sg/primitive_records.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_ui.h"
#include "kesa/string_utils.h"

namespace kesa::sg {

namespace {

fixture_patch_interface* installed_patch_interface = nullptr;

std::shared_ptr<null_primitive> make_null(const std::string& label)
{
    auto p = std::make_shared<null_primitive>(std::string());
    p->lt_id_ = -1;
    p->set_label(label);
    return p;
}

// Tracking fixtures ride on a moving light: their name holds "Dravel".
bool is_tracking_fixture(const std::string& name)
{
    return string_utils::to_lower(name).find("dravel") != std::string::npos;
}

primitive* enclosing_moving_light(primitive* p)
{
    for (; p; p = p->get_parent())
        if (p->is_type_of(moving_light_type))
            return p;
    return nullptr;
}

} // namespace

fixture_patch_interface* fixture_patch_interface::get() { return installed_patch_interface; }
void fixture_patch_interface::set(fixture_patch_interface* dmx) { installed_patch_interface = dmx; }

bool decode_dmx_address(std::int32_t address, std::int32_t& universe, std::int32_t& channel)
{
    // Addresses count from 1 (universe x 512 + channel + 1): a multiple of
    // 512 is the last channel of its universe, not channel -1 of the next.
    if (address < 1)
        return false;
    universe = (address - 1) / 512;
    channel = (address - 1) % 512;
    return true;
}

std::shared_ptr<primitive> create_moving_light(const std::string& fixture_name, const std::string& profile,
                                               std::int32_t type_number, std::int32_t fixture_id,
                                               std::int32_t instance, const std::vector<std::int32_t>&,
                                               const vec3& position, const vec3& rotation, const vec3& scale)
{
    if (profile.empty())
        log_error("scene_graph") << "Fixtures Import: Cannot find the associated fixture profile " << profile
                                 << " for the fixture " << fixture_name << " (fixture type " << type_number
                                 << "; a grandMA3 profile is found by its fixture type number)";
    auto light = scene_graph::create_primitive(moving_light_type, "Moving Light");
    light->set_label(instance >= 0 ? fixture_name + " " + std::to_string(instance) : fixture_name);
    light->set_translation_abs(position, true);
    light->set_rotation_abs(rotation, true);
    light->set_scale_abs(scale, true);
    if (projector_animation_key* key = get_current_projector_key(*light))
        key->set_fix_id(fixture_id);
    return light;
}

void build_fixture_layers(sg_ui& editor, const ma3_layer_map& layers, primitive& parent)
{
    fixture_patch_interface* dmx = fixture_patch_interface::get();
    for (const auto& [layer_name, layer] : layers) {
        auto layer_null = make_null(std::string());
        for (const ma3_fixture& fixture : layer.fixtures) {
            if (fixture.layer != layer_name)
                continue;
            const std::string profile = dmx ? dmx->get_fixture_profile_name(fixture.type_number) : std::string();
            if (is_tracking_fixture(fixture.name)) {
                primitive* light = enclosing_moving_light(&parent);
                projector_animation_key* key = light ? get_current_projector_key(*light) : nullptr;
                std::int32_t universe = 0;
                std::int32_t channel = 0;
                if (dmx && key && !profile.empty() && !fixture.addresses.empty() &&
                    decode_dmx_address(fixture.addresses.front(), universe, channel))
                    dmx->add_tracker_patch(key->fix_id_, profile, universe, channel);
                continue;
            }
            auto light = create_moving_light(fixture.name, profile, fixture.type_number, fixture.fixture_id, -1,
                                             fixture.addresses, fixture.position, fixture.rotation, fixture.scale);
            if (const projector_animation_key* key = get_current_projector_key(*light); key && dmx)
                dmx->set_fixture_options(key->fix_id_, fixture.option_a, fixture.option_b);
            layer_null->add_child(light);
            ma3_layer_map sub;
            for (const ma3_fixture& f : fixture.sub_fixtures)
                sub[f.layer].fixtures.push_back(f);
            build_fixture_layers(editor, sub, *light);
        }
        if (layer_null->count_descendants() > 0) {
            layer_null->set_label(layer_name);
            if (!parent.contains(layer_null.get()))
                parent.add_child(layer_null);
        }
    }
}

void import_fixture_patch(sg_ui& editor, const std::string& path, undoable_object* undo_owner)
{
    scene_graph* sg = editor.get_scene_graph();
    if (!sg)
        return;
    // Undoing the import restores the scene as it was before it.
    push_scene_undo(*sg, undo_owner);
    fixture_patch_interface* dmx = fixture_patch_interface::get();
    if (!dmx) {
        log_error("scene_graph") << "Fixtures Import: no DMX manager to read " << path << " with";
        return;
    }
    ma2_patch ma2;
    ma3_layer_map ma3;
    if (!dmx->import_ma_patch(path, ma2, ma3))
        return;
    auto root = make_null(std::string());
    if (!ma3.empty()) {
        root->set_label(std::filesystem::path(path).stem().string());
        build_fixture_layers(editor, ma3, *root);
    } else if (!ma2.layers.empty()) {
        root->set_label(ma2.name);
        for (const ma2_layer& layer : ma2.layers) {
            auto layer_null = make_null(layer.name);
            for (const ma2_fixture& fixture : layer.fixtures) {
                std::shared_ptr<null_primitive> fixture_null;
                if (fixture.instances.size() >= 2)
                    fixture_null = make_null(fixture.name);
                primitive& holder = fixture_null ? static_cast<primitive&>(*fixture_null) : *layer_null;
                for (const ma2_instance& instance : fixture.instances) {
                    auto light = create_moving_light(fixture.name, fixture.profile, fixture.type_number,
                                                     fixture.fixture_id, instance.instance, instance.addresses,
                                                     instance.position, instance.rotation, instance.scale);
                    holder.add_child(light);
                }
                if (fixture_null && !layer_null->contains(fixture_null.get()))
                    layer_null->add_child(fixture_null);
            }
            if (!root->contains(layer_null.get()))
                root->add_child(layer_null);
        }
    }
    dmx->apply_current_preset();
    sg->add_subtree(root, true);
    kglui::kglui_interface::instance().queue_event(
        kglui::event(scene_panels_refresh_event, editor.frame().ui_id_base_ + scene_panels_refresh_offset));
}

} // namespace kesa::sg
