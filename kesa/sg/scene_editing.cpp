// The operations that change the scene tree for the editor, the command
// handler, the importers and remote control, keeping primitive ids, the
// entries of every scene preset and the selection in step with the tree.
#include "kesa/sg/scene_editing.h"

#include <charconv>
#include <cmath>
#include <map>
#include <numbers>
#include <set>

#include "kesa/log_stream.h"
#include "kesa/media/media_folder_kinds.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/euler_angles.h"
#include "kesa/sg/led_processor.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/object.h"
#include "kesa/sg/output_helpers.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/virtual_camera.h"
#include "kesa/system/directory_manager.h"

namespace kesa::sg {

namespace {

blend_file_reader& installed_blend_reader()
{
    static blend_file_reader reader;
    return reader;
}

bool is_blend_file(const std::string& model_name)
{
    const std::size_t dot = model_name.rfind('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = model_name.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".blend";
}

// Every scene preset lists the primitive (unless it does already).
void add_preset_keys(sg_animation_key_interface& keys, const primitive& p)
{
    for (scene_state_key& preset : keys.scene_presets_)
        preset.add_entry({p.get_id(), p.state_keys_.current_id_, -1});
}

std::shared_ptr<null_primitive> make_group(const std::string& label)
{
    auto group = std::make_shared<null_primitive>(std::string());
    group->lt_id_ = -1;
    group->set_label(label);
    return group;
}

// Model names arrive from the command handler and remote control: one that
// is absolute or climbs out with ".." would read a file outside the models.
bool stays_inside_its_folder(const std::string& name)
{
    if (name.empty() || name.front() == '/' || name.front() == '\\')
        return false;
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t end = name.find_first_of("/\\", start);
        const std::size_t stop = end == std::string::npos ? name.size() : end;
        if (name.compare(start, stop - start, "..") == 0)
            return false;
        start = stop + 1;
    }
    return true;
}

} // namespace

void set_blend_file_reader(blend_file_reader reader) { installed_blend_reader() = std::move(reader); }
const blend_file_reader& get_blend_file_reader() { return installed_blend_reader(); }

std::string next_copy_name(const std::string& name, char separator)
{
    std::size_t digits = name.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1])))
        --digits;
    // digits = index of the first digit of the trailing run.
    if (name.size() > 1 && digits < name.size() && digits >= 2 && name[digits - 1] == separator) {
        std::int32_t n = 0;
        const char* first = name.data() + digits;
        const char* last = name.data() + name.size();
        const auto [ptr, ec] = std::from_chars(first, last, n);
        // A run too long for an int is no counter: it is kept as text.
        if (ec == std::errc{} && ptr == last && n < INT32_MAX)
            return name.substr(0, digits) + std::to_string(n + 1);
    }
    return name + separator + "1";
}

bool move_primitives(primitive* root, const std::vector<std::int32_t>& ids, std::int32_t target_id, bool after,
                     bool into)
{
    if (!root)
        return false;
    primitive* target = root->find_descendant(target_id);
    if (!target || !root->contains(target))
        return false;

    std::vector<std::shared_ptr<primitive>> moving;
    for (std::int32_t id : ids) {
        std::shared_ptr<primitive> p;
        if (root->find_descendant_shared(id, p) && p)
            moving.push_back(p);
    }
    for (const auto& p : moving)
        if (p->contains(target))
            return false;
    // An ancestor carries its descendants along.
    std::erase_if(moving, [&](const std::shared_ptr<primitive>& p) {
        if (!root->contains(p.get()))
            return true;
        for (const auto& other : moving)
            if (other != p && other->contains(p.get()))
                return true;
        return false;
    });
    bool target_moved = false;
    for (const auto& p : moving) {
        if (p.get() == target) {
            target_moved = true;
            continue;
        }
        if (primitive* parent = p->get_parent())
            parent->remove_descendant(p.get());
    }

    if (into) {
        // The target among them stays where it is: it cannot hold itself.
        for (auto it = moving.rbegin(); it != moving.rend(); ++it)
            if (it->get() != target)
                target->insert_child(0, *it);
        target->set_children_collapsed(false);
        target->invalidate_caches();
    } else {
        primitive* parent = target->get_parent();
        const std::vector<primitive*> siblings = parent->get_children();
        std::int32_t index = -1;
        for (std::size_t i = 0; i < siblings.size(); ++i)
            if (siblings[i] == target)
                index = static_cast<std::int32_t>(i);
        if (target_moved)
            parent->remove_descendant(target); // kept alive by `moving`
        else if (after && index >= 0)
            ++index;
        for (auto it = moving.rbegin(); it != moving.rend(); ++it)
            parent->insert_child(index, *it);
    }
    root->invalidate_caches();
    return true;
}

std::shared_ptr<primitive> create_primitive_from_node(const model_node_record& node, const std::string& prefix)
{
    std::shared_ptr<primitive> p;
    if (node.kind == 1) {
        p = std::make_shared<object>(prefix + node.mesh_name);
    } else if (node.kind == 2) {
        auto camera = std::make_shared<virtual_camera>(std::string());
        camera->set_fovy(node.fovy);
        camera->get_current_view_control()->set_c_offset(node.lens_shift);
        p = camera;
    } else {
        auto group = std::make_shared<null_primitive>(std::string());
        group->lt_id_ = -1;
        p = group;
    }
    p->set_translation_abs(node.position, true);
    p->set_scale_abs(node.scale, true);
    vec3 r = node.rotation;
    if (node.kind == 2) {
        // The file's cameras turn z-y-x; the primitives turn x-y-z.
        constexpr double to_rad = std::numbers::pi / 180.0;
        const quaternion q =
            euler_to_quaternion(r[0] * to_rad, r[1] * to_rad, r[2] * to_rad, euler_order_zyx_rotating);
        const vec3 e = quaternion_to_euler(q, euler_order_xyz_rotating);
        r = vec3{e[2] / to_rad, e[1] / to_rad, e[0] / to_rad};
    }
    p->set_rotation_abs(r, true);
    p->set_label(node.name);
    p->invalidate_caches();
    if (!node.visible)
        p->set_opacity(0.0, true);
    return p;
}

std::vector<std::shared_ptr<primitive>> build_blend_primitives(const std::vector<model_node_record>& objects,
                                                               const std::vector<model_collection_record>& collections,
                                                               const std::string& prefix)
{
    std::vector<std::shared_ptr<primitive>> result;
    std::map<std::string, std::shared_ptr<primitive>> by_label;
    for (const model_node_record& node : objects) {
        auto p = create_primitive_from_node(node, prefix);
        by_label[p->get_label()] = p;
        result.push_back(p);
    }
    for (const model_node_record& node : objects) {
        if (node.parent_name.empty())
            continue;
        const auto self = by_label.find(node.name);
        const auto parent = by_label.find(node.parent_name);
        if (self != by_label.end() && parent != by_label.end())
            parent->second->add_child(self->second);
    }
    std::map<std::string, std::shared_ptr<primitive>> groups;
    const auto group_of = [&](const std::string& name) {
        auto& group = groups[name];
        if (!group)
            group = make_group(name);
        return group;
    };
    for (const model_collection_record& collection : collections) {
        const auto group = group_of(collection.name);
        for (const std::string& child : collection.children)
            group->add_child(group_of(child));
        for (const std::string& name : collection.objects)
            if (const auto it = by_label.find(name); it != by_label.end() && !it->second->get_parent())
                group->add_child(it->second);
        result.push_back(group);
    }
    return result;
}

primitive* scene_graph::add_primitive(const std::string& model_name, primitive* parent)
{
    if (is_blend_file(model_name)) {
        std::vector<model_node_record> objects;
        std::vector<model_collection_record> collections;
        if (!stays_inside_its_folder(model_name)) {
            log_error("scene_graph") << "scene_graph::add_primitive : refused the Blender file name " << model_name;
            return nullptr;
        }
        // The media system keeps Blender files with the other 3D scenes
        // (media kind 5); the name is relative to that folder.
        const std::string path =
            directory_manager::instance().get_directory(
                static_cast<std::uint32_t>(media::folder_of_a_folder_kind(5))) +
            model_name;
        const blend_file_reader& reader = get_blend_file_reader();
        if (!reader || !reader(path, objects, collections)) {
            log_error("scene_graph") << "scene_graph::add_primitive : cannot read the Blender file " << path;
            return nullptr;
        }
        const auto built = build_blend_primitives(objects, collections, model_name + "|");
        auto group = std::make_shared<null_primitive>(model_name);
        group->lt_id_ = -1;
        // The file is Z-up, the scene Y-up.
        const double a = -std::numbers::pi / 2.0;
        affine3x4 m;
        m(1, 1) = std::cos(a);
        m(1, 2) = -std::sin(a);
        m(2, 1) = std::sin(a);
        m(2, 2) = std::cos(a);
        group->set_world_matrix(m, true);
        for (const auto& p : built)
            if (!p->get_parent())
                group->add_child(p);
        add_subtree(group, true);
        return group.get();
    }

    const std::shared_ptr<primitive> p = create_primitive_by_type_name(model_name);
    if (!p || !assign_primitive_id(*p))
        return nullptr;
    add_preset_keys(sg_animation_key_interface_, *p);
    if (parent) {
        p->set_selected(true);
        parent->add_child(p);
    } else {
        clear_selection();
        p->set_selected(true);
        root_.add_child(p);
    }
    if (!model_name.empty())
        if (const auto mesh = model_library::instance().find_model(model_name))
            for (const model_3d* part : mesh->get_children())
                add_primitive(part->name_, p.get());
    return p.get();
}

void scene_graph::add_subtree(const std::shared_ptr<primitive>& subtree, bool deselect_others)
{
    if (!subtree)
        return;
    if (subtree.get() == &root_ || root_.contains(subtree.get())) {
        log_error("scene_graph") << "scene_graph::add_subtree : the primitive is in the scene already";
        return;
    }
    if (deselect_others)
        clear_selection();
    std::vector<primitive*> all;
    subtree->collect_all(all);
    all.push_back(subtree.get());
    for (primitive* p : all) {
        p->set_selected(true);
        assign_primitive_id(*p);
        p->invalidate_caches();
        add_preset_keys(sg_animation_key_interface_, *p);
    }
    root_.add_child(subtree);
}

// A new output under the root, alone in the selection.
static primitive* add_output(scene_graph& sg, const std::shared_ptr<primitive>& p)
{
    sg.assign_primitive_id(*p);
    add_preset_keys(sg.animation_keys(), *p);
    sg.root().add_child(p);
    sg.clear_selection();
    p->set_selected(true);
    return p.get();
}

primitive* scene_graph::add_projector() { return add_output(*this, std::make_shared<projector>("Projector")); }

primitive* scene_graph::add_led_processor()
{
    return add_output(*this, std::make_shared<led_processor>("LED Processor"));
}

primitive* scene_graph::duplicate_primitive(std::int32_t source_id, std::int32_t target_id)
{
    primitive* source = source_id >= 0 ? get_primitive(source_id) : nullptr;
    const std::shared_ptr<primitive> copy = source ? clone_primitive(source) : nullptr;
    if (!copy)
        return nullptr;
    copy->set_sel_anim(false);
    assign_primitive_id(*copy);

    const std::vector<primitive*> before = get_all_primitives();
    std::set<std::string> labels;
    for (const primitive* p : before)
        labels.insert(p->get_label());
    std::string label = copy->get_label();
    do
        label = next_copy_name(label, ' ');
    while (labels.count(label));
    copy->set_label(label);
    copy->invalidate_caches();

    for (automation_data& record : copy->automation_data_) {
        record.ad_id_ = automation_data::next_ad_id();
        automation_data::set_next_ad_id(record.ad_id_ + 1);
    }
    if (!copy->automation_data_.empty())
        copy->current_ad_id_ = copy->automation_data_.front().ad_id_;

    for (scene_state_key& preset : sg_animation_key_interface_.scene_presets_) {
        preset.add_entry({copy->get_id(), copy->state_keys_.current_id_, -1});
        const scene_animation_key_data* from = preset.find_entry(source_id);
        scene_animation_key_data* to = preset.find_entry(copy->get_id());
        if (from && to) {
            const scene_animation_key_data kept = *to;
            *to = *from;
            to->sg_id = kept.sg_id;
            to->primitive_animation_key_id = kept.primitive_animation_key_id;
            to->fix_preset_id = kept.fix_preset_id;
        }
    }
    root_.add_child(copy);

    if (target_id >= 0) {
        move_primitives(&root_, {copy->get_id()}, target_id, false, true);
    } else {
        primitive* reference = source;
        for (primitive* p : before)
            if (p->is_selected() && p->get_parent() == source->get_parent())
                reference = p;
        move_primitives(&root_, {copy->get_id()}, reference->get_id(), true, false);
    }
    return copy.get();
}

void scene_graph::group_selection()
{
    const std::vector<primitive*> selected = get_selected_primitives();
    std::set<const primitive*> parents;
    for (const primitive* p : selected)
        parents.insert(p->get_parent());
    if (parents.size() > 1) {
        log_warning() << "3D Scene : Unable to create Group from current selection";
        return;
    }
    if (selected.empty())
        return;
    const std::vector<std::int32_t> ids = get_selected_ids();
    primitive* group = add_primitive("Null", selected.front()->get_parent());
    if (!group)
        return;
    move_primitives(&root_, {group->get_id()}, selected.front()->get_id(), false, false);
    group->set_selected(false);
    move_primitives(&root_, ids, group->get_id(), false, true);
}

// Before a subtree leaves the scene, nothing may refer to it any more.
static void forget_subtree(scene_graph& sg, primitive& p)
{
    std::vector<primitive*> gone{&p};
    p.collect_all(gone);
    for (const primitive* q : gone) {
        sg.remove_view_targets(q->get_id());
        sg.animation_keys().remove_primitive(q->get_id());
    }
}

void scene_graph::delete_primitive(std::int32_t id)
{
    primitive* p = get_primitive(id);
    if (!p)
        return;
    forget_subtree(*this, *p);
    root_.remove_descendant_by_id(id);
}

void scene_graph::delete_selection()
{
    std::vector<std::int32_t> ids;
    for (primitive* p : get_selected_primitives()) {
        forget_subtree(*this, *p);
        ids.push_back(p->get_id());
    }
    for (std::int32_t id : ids)
        root_.remove_descendant_by_id(id);
}

void scene_graph::remove_view_targets(std::int32_t id)
{
    for (primitive* p : get_all_primitives()) {
        if (!is_projector_family(*p))
            continue;
        for (const auto& key : p->state_keys_.keys_)
            if (key->type() == 1)
                static_cast<projector_animation_key&>(*key).remove_view_controls_of(id);
    }
}

void scene_graph::add_projection_targets(const std::vector<std::int32_t>& ids)
{
    for (std::int32_t id : ids) {
        const primitive* target = get_primitive(id);
        if (!target)
            continue;
        const auto* obj = dynamic_cast<const object*>(target);
        const bool projectable = (target->type() == object_type && obj && obj->display_mode_ != 1) ||
                                 target->type() == dravel_primitive_type || target->is_type_of(depth_sensor_type);
        if (!projectable)
            continue;
        for (primitive* p : get_sel_anim_primitives())
            if (is_projector_family(*p))
                if (projector_animation_key* key = get_current_projector_key(*p))
                    key->add_visible(id);
    }
}

} // namespace kesa::sg
