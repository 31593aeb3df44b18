#include "kesa/sg/primitive_records.h"

#include <algorithm>
#include <fstream>
#include <istream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "kesa/config_singleton.h"
#include "kesa/gl/ui/kglui/event.h"
#include "kesa/log_stream.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/import_file.h"
#include "kesa/sg/primitive.h"
#include "kesa/sg/primitive_data_xml.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_nested_xml.h"
#include "kesa/structured_light/auto_calibration.h"
#include "kesa/threading/action_queue.h"
#include "kesa/timing/clock.h"
#include "kesa/undo_manager.h"
#include "kesa/xml_token_stream.h"

namespace kesa::sg {

namespace {

constexpr const char* ui_source = "kesa/sg/sg_ui_impl";
constexpr const char* graph_source = "kesa/sg/scene_graph_impl";

// A new primitive of the entry's type; null, with the entry's data passed
// over and an error on `channel`, when the type cannot be created.
std::shared_ptr<primitive> create_entry_primitive(xml_utils::token_reader& r, std::int32_t key, std::int32_t type,
                                                  const char* channel)
{
    auto p = type >= 0 ? scene_graph::create_primitive(static_cast<std::uint32_t>(type), "") : nullptr;
    if (!p) {
        log_error(channel) << "entry " << key << " of type " << type << " cannot be created; it is skipped";
        skip_data(r);
    }
    return p;
}

// Reads the primitive's element from the stream, then the entry's
// `</data>`.
void read_data(xml_utils::token_reader& r, primitive& p, unsigned line)
{
    p.load(r.stream());
    r.read_token();
    r.check("</data>", line);
}

std::vector<primitive*> subtree_of(primitive& p)
{
    std::vector<primitive*> all{&p};
    p.collect_all(all);
    return all;
}

} // namespace

std::string trd_export_path(const std::string& name)
{
    if (name.size() <= 3)
        return {};
    if (name.find(".trd") == std::string::npos)
        return name + ".trd";
    return name;
}

std::string write_trd_text(scene_graph& sg, const std::vector<primitive*>& primitives)
{
    std::set<std::int32_t> ids;
    for (const primitive* p : primitives)
        if (p)
            ids.insert(p->get_id());
    std::ostringstream os;
    os << "<primitive_save>\n";
    for (primitive* p : primitives) {
        if (!p)
            continue;
        os << "<primitive_save_iter>\n<key> " << p->get_id() << " </key>\n<type>\n" << p->type() << "\n</type>\n";
        for (const primitive* a = p->get_parent(); a && a != &sg.root(); a = a->get_parent()) {
            if (ids.count(a->get_id())) {
                os << "<parent_id> " << a->get_id() << " </parent_id>\n";
                break;
            }
        }
        os << "<data>\n";
        p->save(os, false);
        os << "\n</data>\n</primitive_save_iter>\n";
    }
    os << "</primitive_save>\n";
    return os.str();
}

bool export_primitives(scene_graph& sg, const std::string& name)
{
    const std::string path = trd_export_path(name);
    if (path.empty())
        return false;
    // The text is complete before the file opens: a failure never leaves a
    // partial file behind.
    const std::string text = write_trd_text(sg, sg.get_selected_primitives());
    std::ofstream file(path, std::ios::trunc);
    if (!file) {
        log_warning("sg.sg_ui") << "Export primitives error: \nunable to write to file : " << path;
        return false;
    }
    file << text;
    file.flush();
    if (!file) {
        log_warning("sg.sg_ui") << "Export primitives error: \nunable to write to file : " << path;
        return false;
    }
    return true;
}

std::vector<primitive*> import_primitives(scene_graph& sg, const std::string& text)
{
    if (text.empty())
        return {};
    std::istringstream is(text);
    xml_utils::token_reader r(is, ui_source);

    std::vector<std::shared_ptr<primitive>> imported;
    std::map<std::int32_t, std::shared_ptr<primitive>> by_key;
    std::map<primitive*, std::int32_t> parent_key;
    while (r.good()) {
        r.read_token();
        if (!r.good() || r.token() == "</primitive_save>")
            break;
        if (r.token() != "<primitive_save_iter>")
            continue;
        std::int32_t key = 0;
        std::int32_t parent = -1;
        std::int32_t type = 0;
        std::shared_ptr<primitive> p;
        while (r.next("</primitive_save_iter>")) {
            const std::string& t = r.token();
            if (t == "<key>") {
                r.value(key, "</key>", __LINE__);
            } else if (t == "<parent_id>") {
                r.value(parent, "</parent_id>", __LINE__);
            } else if (t == "<type>") {
                r.value(type, "</type>", __LINE__);
            } else if (t == "<data>") {
                p = create_entry_primitive(r, key, type, "sg.sg_ui");
                if (!p)
                    continue;
                read_data(r, *p, __LINE__);
                p->set_id(key);
                p->invalidate_caches();
                imported.push_back(p);
            }
        }
        r.check("</primitive_save_iter>", __LINE__);
        by_key[key] = p;
        if (p && parent != -1)
            parent_key[p.get()] = parent;
    }

    for (const auto& p : imported) {
        const auto link = parent_key.find(p.get());
        if (link == parent_key.end())
            continue;
        const auto found = by_key.find(link->second);
        // A key naming no entry, an entry that created nothing or the
        // primitive itself leaves it a root.
        if (found == by_key.end() || !found->second || found->second == p)
            continue;
        found->second->add_child(p);
    }

    sg.clear_selection();
    std::vector<primitive*> roots;
    for (const auto& p : imported) {
        if (p->get_parent())
            continue;
        sg.add_subtree(p, false);
        roots.push_back(p.get());
    }
    sg.mask_blending_dirty = true;
    sg.structure_listeners.emit();
    return roots;
}

std::string write_primitive_record(scene_graph& sg, const std::vector<primitive*>& primitives)
{
    std::ostringstream os;
    os << "<primitive_save>\n";
    scene_state_key* preset = sg.animation_keys().get_current_preset();
    for (primitive* p : primitives) {
        if (!p)
            continue;
        const scene_animation_key_data* entry = preset ? preset->find_entry(p->get_id()) : nullptr;
        os << "<sg_list_iter>\n<key> " << p->get_id() << " </key>\n<type>\n" << p->type() << "\n</type>\n<data>\n";
        p->save(os, true);
        os << "\n</data>\n";
        if (entry) {
            os << "<sak>\n<sak_id>\n" << preset->id << "</sak_id>\n<sakd>\n";
            save_preset_entry(os, *entry);
            os << "</sakd>\n</sak>\n";
        }
        os << "</sg_list_iter>\n";
    }
    os << "</primitive_save>\n";
    return os.str();
}

void apply_primitive_record(scene_graph& sg, std::istream& is)
{
    double seconds = 0.0;
    auto& engine = structured_light_auto_calibration::instance();
    if (const auto preset = engine.current_preset())
        seconds = preset->apply_fade_time;
    apply_primitive_record(sg, is, seconds);
}

void apply_primitive_record(scene_graph& sg, std::istream& is, double fade_seconds)
{
    xml_utils::token_reader r(is, graph_source);
    sg_animation_key_interface& presets = sg.animation_keys();
    bool changed = false;
    while (r.good()) {
        r.read_token();
        if (!r.good() || r.token() == "</primitive_save>")
            break;
        if (r.token() != "<sg_list_iter>")
            continue;
        std::int32_t key = 0;
        std::int32_t type = 0;
        while (r.next("</sg_list_iter>")) {
            const std::string& t = r.token();
            if (t == "<key>") {
                r.value(key, "</key>", __LINE__);
            } else if (t == "<type>") {
                r.value(type, "</type>", __LINE__);
            } else if (t == "<data>") {
                primitive* p = key >= 0 ? sg.get_primitive(key) : nullptr;
                std::vector<std::int32_t> temporary_ids;
                if (!p) {
                    auto created = create_entry_primitive(r, key, type, "scene_graph");
                    if (!created)
                        continue;
                    sg.clear_selection();
                    sg.add_subtree(created, false);
                    temporary_ids.push_back(created->get_id());
                    p = created.get();
                }
                if (p->type() != type) {
                    log_warning("scene_graph") << "primitive record : primitive " << key << " is of type "
                                               << p->type() << ", not " << type << "; it is left unchanged";
                    skip_data(r);
                    continue;
                }
                std::vector<view_control> old_views;
                bool glide = false;
                if (fade_seconds > 0.0 && p->type() == projector_type) {
                    if (projector_animation_key* k = get_current_projector_key(*p)) {
                        old_views = k->view_controls_;
                        glide = true;
                        if (!config_singleton::get_toggle(60))
                            if (auto* proj = dynamic_cast<projector*>(p))
                                proj->mask_refresh_ = true;
                    }
                }
                read_data(r, *p, __LINE__);
                changed = true;
                if (!temporary_ids.empty()) {
                    // The new primitive got a scene id and preset entries
                    // before its element restored the stored ids: the
                    // entries follow the stored ids, and the counter moves
                    // above them so that later additions never repeat one.
                    for (const std::int32_t id : temporary_ids)
                        presets.remove_primitive(id);
                    std::int32_t largest = 0;
                    for (primitive* q : subtree_of(*p)) {
                        q->invalidate_caches();
                        q->set_selected(true);
                        for (scene_state_key& preset : presets.scene_presets_)
                            preset.add_entry({q->get_id(), q->state_keys().current_id_, -1});
                        largest = std::max(largest, q->get_id());
                    }
                    if (largest == std::numeric_limits<std::int32_t>::max())
                        log_error("scene_graph") << "primitive record : id " << largest << " leaves no id to add";
                    else if (sg.next_primitive_id <= largest)
                        sg.next_primitive_id = largest + 1;
                }
                if (glide) {
                    if (projector_animation_key* k = get_current_projector_key(*p)) {
                        k->view_snapshot_ = std::move(old_views);
                        const std::int64_t now = timing::get_monotonic_ms();
                        k->view_blend_.set(0.0, 0.0, 0.0, now);
                        k->view_blend_.set(1.0, fade_seconds, 0.0, now);
                    }
                }
            } else if (t == "<sak>") {
                primitive* p = key >= 0 ? sg.get_primitive(key) : nullptr;
                if (!p)
                    continue;
                std::int32_t preset_id = -1;
                bool have_id = false;
                scene_animation_key_data entry(-1, -1, -1);
                bool have_entry = false;
                if (r.open("<sak_id>")) {
                    have_id = r.value(preset_id, "</sak_id>", __LINE__);
                }
                if (r.open("<sakd>")) {
                    load_preset_entry(is, entry);
                    r.expect("</sakd>", __LINE__);
                    have_entry = true;
                }
                scene_state_key* preset = have_id ? presets.find_scene_preset(preset_id) : nullptr;
                if (scene_animation_key_data* target = preset ? preset->find_entry(p->get_id()) : nullptr;
                    target && have_entry)
                    target->assign(entry);
                r.expect("</sak>", __LINE__);
            }
        }
        r.check("</sg_list_iter>", __LINE__);
    }
    if (changed) {
        sg.mask_blending_dirty = true;
        sg.primitive_change_listeners.emit();
        sg.structure_listeners.emit();
    }
}

std::string write_selection_record(scene_graph& sg)
{
    std::ostringstream os;
    os << "<primitive_selection>\n<cur_sel>\n" << sg.editor().current_primitive_id_ << "</cur_sel>\n";
    for (const primitive* p : sg.get_selected_primitives())
        os << "<sg_list_iter>\n<key> " << p->get_id() << " </key>\n</sg_list_iter>\n";
    os << "</primitive_selection>\n";
    return os.str();
}

void apply_selection_record(scene_graph& sg, std::istream& is)
{
    xml_utils::token_reader r(is, ui_source);
    std::vector<std::int32_t> ids;
    while (r.good()) {
        r.read_token();
        if (!r.good() || r.token() == "</primitive_selection>")
            break;
        if (r.token() == "<cur_sel>") {
            std::int32_t id = -1;
            if (r.value(id, "</cur_sel>", __LINE__))
                sg.editor().current_primitive_id_ = id;
        } else if (r.token() == "<sg_list_iter>") {
            while (r.next("</sg_list_iter>")) {
                std::int32_t id = -1;
                if (r.token() == "<key>" && r.value(id, "</key>", __LINE__))
                    ids.push_back(id);
            }
            r.check("</sg_list_iter>", __LINE__);
        }
    }
    r.check("</primitive_selection>", __LINE__);
    select_ids(sg, ids);
}

void select_ids(scene_graph& sg, const std::vector<std::int32_t>& ids)
{
    sg.clear_selection();
    for (const std::int32_t id : ids)
        if (primitive* p = id >= 0 ? sg.get_primitive(id) : nullptr)
            p->set_selected(true);
}

std::unique_ptr<undo_action> make_primitive_undo_action(undoable_object* owner, scene_graph& sg,
                                                        const std::vector<primitive*>& primitives)
{
    if (!owner || !owner->is_enabled() || !undo_manager::instance().is_enable_)
        return nullptr;
    auto action = std::make_unique<undo_action>(owner, "primitive_undo_action", "primitive_undo_action");
    action->undo_action_state = write_primitive_record(sg, primitives);
    return action;
}

std::unique_ptr<undo_action> make_selection_undo_action(undoable_object* owner, scene_graph& sg)
{
    if (!owner || !owner->is_enabled() || !undo_manager::instance().is_enable_)
        return nullptr;
    auto action = std::make_unique<undo_action>(owner, "primitives_undo_selection", "primitives_undo_selection");
    action->undo_action_state = write_selection_record(sg);
    return action;
}

bool apply_record_undo_action(scene_graph& sg, const undo_action& action, bool undo)
{
    std::istringstream is(undo ? action.undo_action_state : action.redo_action_state);
    if (action.action_type == "primitive_undo_action") {
        apply_primitive_record(sg, is);
        return true;
    }
    if (action.action_type == "primitives_undo_selection") {
        apply_selection_record(sg, is);
        return true;
    }
    if (action.action_type == "scene_preset_undo") {
        load_spi(is, sg.animation_keys());
        return true;
    }
    return false;
}

void push_scene_undo(scene_graph& sg, undoable_object* owner)
{
    if (!owner || !owner->is_enabled() || !undo_manager::instance().is_enable_)
        return;
    auto action = std::make_unique<undo_action>(owner, "sg_undo_action", "sg_undo_action");
    std::ostringstream os;
    sg.save(os);
    action->undo_action_state = os.str();
    undo_manager::instance().push_action(std::move(action));
}

std::vector<primitive*> handle_import_event(scene_graph& sg, undoable_object* owner, const kglui::event& e)
{
    if (!e.b_value)
        return {};
    const std::string text = e.network_event ? e.s_value : read_import_file(e.s_value);
    push_scene_undo(sg, owner);
    return import_primitives(sg, text);
}

bool handle_export_event(scene_graph& sg, const kglui::event& e)
{
    if (!e.b_value || e.network_event)
        return false;
    return export_primitives(sg, e.s_value);
}

kglui::event make_primitive_record_event(scene_graph& sg, std::int32_t base_id,
                                         const std::vector<primitive*>& primitives)
{
    kglui::event e(0, base_id + primitive_record_event_offset);
    e.s_value = write_primitive_record(sg, primitives);
    return e;
}

bool handle_primitive_record_event(scene_graph& sg, std::int32_t base_id, const kglui::event& e)
{
    if (e.id != base_id + primitive_record_event_offset || !e.network_event)
        return false;
    std::istringstream is(e.s_value);
    apply_primitive_record(sg, is);
    return true;
}

calibration_signal_tokens::calibration_signal_tokens() = default;
calibration_signal_tokens::~calibration_signal_tokens() = default;
calibration_signal_tokens::calibration_signal_tokens(calibration_signal_tokens&&) noexcept = default;
calibration_signal_tokens& calibration_signal_tokens::operator=(calibration_signal_tokens&&) noexcept = default;

void connect_calibration_signals(
    scene_graph& sg, std::int32_t base_id, calibration_signal_tokens& tokens,
    std::function<void(const kglui::event&)> dispatch,
    std::function<void(std::shared_ptr<const slac_preset>, const std::vector<std::int32_t>&)> apply_results)
{
    auto& engine = structured_light_auto_calibration::instance();
    scene_graph* scene = &sg;
    // The signals come on the engine's thread while the scene belongs to
    // the main thread: the lookups and the record are made there.
    tokens.records.reset();
    tokens.records = engine.primitives_changed.connect([scene, base_id, dispatch](std::vector<std::int32_t> ids) {
        action_queue::instance().run_or_post([scene, base_id, dispatch, ids] {
            std::vector<primitive*> list;
            for (const std::int32_t id : ids)
                list.push_back(id >= 0 ? scene->get_primitive(id) : nullptr);
            if (dispatch)
                dispatch(make_primitive_record_event(*scene, base_id, list));
        });
    });
    tokens.refresh.reset();
    tokens.refresh = engine.refresh_requested.connect([] { action_queue::instance().run_or_post([] {}); });
    tokens.results.reset();
    tokens.results = engine.results_applied.connect(
        [apply_results](std::shared_ptr<const slac_preset> preset, std::vector<std::int32_t> projector_ids) {
            action_queue::instance().run_or_post([apply_results, preset, projector_ids] {
                if (apply_results)
                    apply_results(preset, projector_ids);
            });
        });
}

} // namespace kesa::sg
