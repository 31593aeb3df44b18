// Primitives outside the scene document: `.trd` export and import (parent
// keys rebuilt, fresh ids, broken parent keys), primitive records (a deleted
// subtree re-created with its ids and preset entry, the id counter above
// them, the nesting cap, projector views gliding), selection records, the
// undo actions and the cluster event that is applied only from a peer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "kesa/gl/ui/kglui/event.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/import_file.h"
#include "kesa/sg/primitive_records.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_nested_xml.h"
#include "kesa/structured_light/auto_calibration.h"
#include "kesa/threading/action_queue.h"
#include "kesa/timing/clock.h"
#include "kesa/undo_manager.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::sg;

class test_owner : public kesa::undoable_object {
public:
    std::string type_id() const override { return "primitive_records_test"; }
    std::unique_ptr<kesa::undo_action> make_counter_action(const kesa::undo_action&) override { return nullptr; }
    void apply_action(const kesa::undo_action&) override {}
};

class primitive_records : public ::testing::Test {
protected:
    scene_graph sg;

    primitive* add(const std::string& label, primitive* parent, const std::string& kind = "Null")
    {
        primitive* p = sg.add_primitive(kind, parent);
        p->set_label(label);
        return p;
    }
    primitive* find_label(const std::string& label)
    {
        for (primitive* p : sg.get_all_primitives())
            if (p->get_label() == label)
                return p;
        return nullptr;
    }
    std::vector<std::string> labels(const std::vector<primitive*>& list)
    {
        std::vector<std::string> out;
        for (const primitive* p : list)
            out.push_back(p->get_label());
        return out;
    }
    void select(const std::vector<primitive*>& list)
    {
        sg.clear_selection();
        for (primitive* p : list)
            p->set_selected(true);
    }
    // One `.trd` entry written by hand.
    static std::string entry(int key, int parent, const std::string& label)
    {
        null_primitive p("");
        p.set_label(label);
        std::ostringstream os;
        os << "<primitive_save_iter>\n<key> " << key << " </key>\n<type>\n7\n</type>\n";
        if (parent != -1)
            os << "<parent_id> " << parent << " </parent_id>\n";
        os << "<data>\n";
        p.save(os, false);
        os << "\n</data>\n</primitive_save_iter>\n";
        return os.str();
    }
};

TEST_F(primitive_records, trd_keeps_the_exported_part_of_the_hierarchy_with_new_ids)
{
    primitive* parent = add("parent", nullptr);
    primitive* kept = add("kept", parent);
    add("left", parent);
    primitive* grandparent = add("grandparent", nullptr);
    primitive* middle = add("middle", grandparent);
    primitive* grandchild = add("grandchild", middle);

    select({parent, kept, grandparent, grandchild});
    const std::string text = write_trd_text(sg, sg.get_selected_primitives());
    // The grandchild's parent key skips the middle, which is not exported.
    EXPECT_NE(text.find("<parent_id> " + std::to_string(grandparent->get_id()) + " </parent_id>"),
              std::string::npos);
    EXPECT_EQ(text.find("<parent_id> " + std::to_string(middle->get_id())), std::string::npos);

    const std::int32_t before = sg.next_primitive_id;
    const auto roots = import_primitives(sg, text);
    ASSERT_EQ(labels(roots), (std::vector<std::string>{"parent", "grandparent"}));
    for (primitive* r : roots)
        EXPECT_EQ(r->get_parent(), &sg.root());
    EXPECT_EQ(labels(roots[0]->get_children()), std::vector<std::string>{"kept"});
    EXPECT_EQ(labels(roots[1]->get_children()), std::vector<std::string>{"grandchild"});
    // Only the imported ones are selected, all with fresh ids and preset entries.
    const auto sel = sg.get_selected_primitives();
    EXPECT_EQ(labels(sel), (std::vector<std::string>{"parent", "kept", "grandparent", "grandchild"}));
    for (const primitive* p : sel) {
        EXPECT_GE(p->get_id(), before);
        EXPECT_NE(sg.animation_keys().get_current_preset()->find_entry(p->get_id()), nullptr);
    }

    // The same text again: a second, independent copy.
    const auto again = import_primitives(sg, text);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_NE(again[0], roots[0]);
    std::set<std::int32_t> ids;
    for (const primitive* p : sg.get_all_primitives())
        EXPECT_TRUE(ids.insert(p->get_id()).second) << "id " << p->get_id() << " twice";
}

TEST_F(primitive_records, trd_entries_in_any_order_and_broken_parent_keys)
{
    // Children before their parents.
    const std::string reordered = "<primitive_save>\n" + entry(12, 11, "leaf") + entry(11, 10, "mid") +
                                  entry(10, -1, "top") + "</primitive_save>\n";
    auto roots = import_primitives(sg, reordered);
    ASSERT_EQ(labels(roots), std::vector<std::string>{"top"});
    ASSERT_EQ(labels(roots[0]->get_children()), std::vector<std::string>{"mid"});
    EXPECT_EQ(labels(roots[0]->get_children()[0]->get_children()), std::vector<std::string>{"leaf"});

    // A parent key naming no entry, the entry itself, or an entry whose
    // type cannot be created: each such primitive comes in as a root.
    const std::string broken_type = "<primitive_save_iter>\n<key> 7 </key>\n<type>\n8\n</type>\n<data>\n"
                                    "<primitive> <key> 99 </key> <type> 3 </type> </primitive>\n</data>\n"
                                    "</primitive_save_iter>\n";
    const std::string broken = entry(1, 42, "orphan") + entry(2, 2, "self") + broken_type + entry(3, 7, "lost");
    kesa::test::log_capture log;
    roots = import_primitives(sg, broken);
    EXPECT_EQ(labels(roots), (std::vector<std::string>{"orphan", "self", "lost"}));
    for (primitive* r : roots)
        EXPECT_TRUE(r->get_children().empty());
    EXPECT_FALSE(log.containing("cannot be created").empty());

    EXPECT_TRUE(import_primitives(sg, "").empty());
}

TEST_F(primitive_records, trd_export_names_and_files)
{
    const std::pair<const char*, const char*> rows[] = {
        {"abc", ""}, {"show", "show.trd"}, {"a.trd", "a.trd"}, {"cue.trd.bak", "cue.trd.bak"}, {"abcd", "abcd.trd"}};
    for (const auto& [name, expected] : rows)
        EXPECT_EQ(trd_export_path(name), expected) << name;

    const std::string dir = kesa::test::make_temp_subdir("trd_export");
    primitive* p = add("only", nullptr);
    select({p});
    ASSERT_TRUE(export_primitives(sg, dir + "/scene"));
    const std::string text = read_import_file(dir + "/scene.trd");
    EXPECT_EQ(text, write_trd_text(sg, {p}));
    EXPECT_EQ(import_primitives(sg, text).size(), 1u);

    kesa::test::log_capture log;
    EXPECT_FALSE(export_primitives(sg, dir + "/missing/folder/x"));
    EXPECT_EQ(log.containing("Export primitives error: \nunable to write to file : " + dir).size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(dir + "/missing"));
}

TEST_F(primitive_records, record_recreates_a_deleted_subtree_with_its_ids_and_preset_entry)
{
    primitive* top = add("top", nullptr);
    primitive* child = add("child", top);
    add("other", nullptr);
    const std::int32_t top_id = top->get_id();
    const std::int32_t child_id = child->get_id();
    scene_state_key* preset = sg.animation_keys().get_current_preset();
    preset->find_entry(top_id)->bpd.contrast = 0.25;
    preset->find_entry(top_id)->fix_preset_id = 3;

    const std::string record = write_primitive_record(sg, {top, nullptr});
    sg.delete_primitive(top_id);
    ASSERT_EQ(sg.get_primitive(top_id), nullptr);
    ASSERT_EQ(preset->find_entry(top_id), nullptr);

    std::istringstream is(record);
    apply_primitive_record(sg, is, 0.0);
    primitive* back = sg.get_primitive(top_id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->get_label(), "top");
    ASSERT_EQ(back->get_children().size(), 1u);
    EXPECT_EQ(back->get_children()[0]->get_id(), child_id);
    const scene_animation_key_data* e = preset->find_entry(top_id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->bpd.contrast, 0.25);
    EXPECT_EQ(e->fix_preset_id, 3);
    EXPECT_NE(preset->find_entry(child_id), nullptr);
    // No entry is left for the ids the re-created primitive held on its way in.
    for (const scene_animation_key_data& d : preset->entries)
        EXPECT_NE(sg.get_primitive(d.sg_id), nullptr) << d.sg_id;

    // Ids given out later never repeat a received one.
    std::set<std::int32_t> ids;
    sg.add_primitive("Null", nullptr);
    for (const primitive* p : sg.get_all_primitives())
        EXPECT_TRUE(ids.insert(p->get_id()).second) << "id " << p->get_id() << " twice";
}

TEST_F(primitive_records, record_raises_the_counter_above_received_ids)
{
    primitive* p = add("far", nullptr);
    p->set_id(500);
    p->invalidate_caches();
    const std::string record = write_primitive_record(sg, {p});
    sg.delete_primitive(500);
    std::istringstream is(record);
    apply_primitive_record(sg, is, 0.0);
    ASSERT_NE(sg.get_primitive(500), nullptr);
    EXPECT_EQ(sg.next_primitive_id, 501);
    EXPECT_EQ(sg.add_primitive("Null", nullptr)->get_id(), 501);
}

TEST_F(primitive_records, record_updates_existing_and_refuses_mismatches)
{
    primitive* a = add("a", nullptr);
    const std::string record = write_primitive_record(sg, {a});
    a->set_label("renamed");
    std::istringstream is(record);
    apply_primitive_record(sg, is, 0.0);
    EXPECT_EQ(a->get_label(), "a");

    // Same id, other type: left as it is.
    std::string wrong = record;
    wrong.replace(wrong.find("<type>\n7\n"), 9, "<type>\n0\n");
    a->set_label("renamed");
    kesa::test::log_capture log;
    std::istringstream is2(wrong);
    apply_primitive_record(sg, is2, 0.0);
    EXPECT_EQ(a->get_label(), "renamed");
    EXPECT_EQ(log.containing("left unchanged").size(), 1u);

    // A preset id that names no preset changes no preset.
    scene_state_key* preset = sg.animation_keys().get_current_preset();
    preset->find_entry(a->get_id())->bpd.contrast = 0.5;
    std::string elsewhere = write_primitive_record(sg, {a});
    preset->find_entry(a->get_id())->bpd.contrast = 0.75;
    const auto at = elsewhere.find("<sak_id>\n") + 9;
    elsewhere.replace(at, elsewhere.find("</sak_id>") - at, "77");
    std::istringstream is3(elsewhere);
    apply_primitive_record(sg, is3, 0.0);
    EXPECT_EQ(preset->find_entry(a->get_id())->bpd.contrast, 0.75);
}

TEST_F(primitive_records, record_subtrees_obey_the_nesting_cap)
{
    // A chain far deeper than the reader allows: it stops at the cap with an
    // error instead of recursing without bound.
    const int depth = 400;
    auto top_node = std::make_shared<null_primitive>("");
    top_node->set_id(900);
    std::shared_ptr<primitive> last = top_node;
    for (int i = 0; i < depth; ++i) {
        auto next = std::make_shared<null_primitive>("");
        next->set_id(1000 + i);
        last->add_child(next);
        last = next;
    }
    const std::string record = write_primitive_record(sg, {top_node.get()});
    top_node->clear_children();
    kesa::test::log_capture log;
    std::istringstream is(record);
    apply_primitive_record(sg, is, 0.0);
    primitive* top = sg.get_primitive(900);
    ASSERT_NE(top, nullptr);
    int levels = 0;
    for (primitive* p = top; !p->get_children().empty(); p = p->get_children()[0])
        ++levels;
    EXPECT_LT(levels, depth);
    EXPECT_GT(levels, 0);
    EXPECT_FALSE(log.records().empty());
    EXPECT_GT(sg.next_primitive_id, 1000 + levels - 1);
}

TEST_F(primitive_records, projector_glides_to_the_read_views_over_the_fade_time)
{
    primitive* proj = add("proj", nullptr, "Projector");
    projector_animation_key* key = get_current_projector_key(*proj);
    ASSERT_NE(key, nullptr);
    key->get_current_view_control()->view_fovy_ = 40.0;
    const std::string record = write_primitive_record(sg, {proj});
    key->get_current_view_control()->view_fovy_ = 70.0;

    auto preset = std::make_shared<kesa::slac_preset>();
    preset->apply_fade_time = 2;
    kesa::structured_light_auto_calibration::instance().set_current_preset(preset);
    std::istringstream is(record);
    apply_primitive_record(sg, is);
    kesa::structured_light_auto_calibration::instance().set_current_preset(nullptr);

    key = get_current_projector_key(*proj);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->get_current_view_control()->view_fovy_, 40.0);
    ASSERT_EQ(key->view_snapshot_.size(), 1u);
    EXPECT_EQ(key->view_snapshot_[0].view_fovy_, 70.0);
    EXPECT_EQ(key->view_blend_.duration, 2.0);
    EXPECT_TRUE(key->is_view_interpolating(kesa::timing::get_monotonic_ms() + 1000));
    EXPECT_TRUE(static_cast<projector*>(proj)->mask_refresh_);

    // Without a fade time the views are simply read.
    key->view_snapshot_.clear();
    std::istringstream again(record);
    apply_primitive_record(sg, again, 0.0);
    EXPECT_TRUE(get_current_projector_key(*proj)->view_snapshot_.empty());
}

TEST_F(primitive_records, selection_records_and_undo_actions)
{
    primitive* a = add("a", nullptr);
    primitive* b = add("b", nullptr);
    add("c", nullptr);
    select({a, b});
    sg.editor().current_primitive_id_ = b->get_id();
    const std::string text = write_selection_record(sg);
    EXPECT_EQ(text, "<primitive_selection>\n<cur_sel>\n" + std::to_string(b->get_id()) + "</cur_sel>\n" +
                        "<sg_list_iter>\n<key> " + std::to_string(a->get_id()) + " </key>\n</sg_list_iter>\n" +
                        "<sg_list_iter>\n<key> " + std::to_string(b->get_id()) + " </key>\n</sg_list_iter>\n" +
                        "</primitive_selection>\n");
    select({});
    sg.editor().current_primitive_id_ = -1;
    std::istringstream is(text);
    apply_selection_record(sg, is);
    EXPECT_EQ(sg.get_selected_primitives(), (std::vector<primitive*>{a, b}));
    EXPECT_EQ(sg.editor().current_primitive_id_, b->get_id());

    select_ids(sg, {-4, 999, a->get_id()});
    EXPECT_EQ(sg.get_selected_primitives(), std::vector<primitive*>{a});

    test_owner owner;
    auto action = make_primitive_undo_action(&owner, sg, {a});
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->action_type, "primitive_undo_action");
    a->set_label("changed");
    EXPECT_TRUE(apply_record_undo_action(sg, *action, true));
    EXPECT_EQ(a->get_label(), "a");
    auto selection = make_selection_undo_action(&owner, sg);
    ASSERT_NE(selection, nullptr);
    EXPECT_EQ(selection->action_type, "primitives_undo_selection");
    kesa::undo_action other(&owner, "sg_undo_action");
    EXPECT_FALSE(apply_record_undo_action(sg, other, true));

    std::ostringstream presets;
    save_spi(presets, sg.animation_keys());
    sg.animation_keys().add_scene_preset("extra");
    kesa::undo_action preset_undo(&owner, "scene_preset_undo");
    preset_undo.undo_action_state = presets.str();
    EXPECT_TRUE(apply_record_undo_action(sg, preset_undo, true));
    EXPECT_EQ(sg.animation_keys().scene_presets_.size(), 1u);
}

TEST_F(primitive_records, record_event_is_applied_only_from_another_server)
{
    primitive* a = add("a", nullptr);
    const int base = 5000;
    kesa::kglui::event e = make_primitive_record_event(sg, base, {a});
    EXPECT_EQ(e.id, base + 2389);
    a->set_label("local");
    EXPECT_FALSE(handle_primitive_record_event(sg, base, e));
    EXPECT_EQ(a->get_label(), "local");
    e.network_event = true;
    EXPECT_FALSE(handle_primitive_record_event(sg, base + 1, e));
    EXPECT_TRUE(handle_primitive_record_event(sg, base, e));
    EXPECT_EQ(a->get_label(), "a");
}

TEST_F(primitive_records, import_and_export_events)
{
    const std::string dir = kesa::test::make_temp_subdir("trd_events");
    primitive* p = add("exported", nullptr);
    select({p});
    kesa::kglui::event out(0, 1, true);
    out.s_value = dir + "/cue";
    out.network_event = true; // only this server writes files
    EXPECT_FALSE(handle_export_event(sg, out));
    out.network_event = false;
    ASSERT_TRUE(handle_export_event(sg, out));

    test_owner owner;
    const std::size_t before = kesa::undo_manager::instance().undo_stack().size();
    kesa::kglui::event in(0, 2, true);
    in.s_value = dir + "/cue.trd";
    ASSERT_EQ(labels(handle_import_event(sg, &owner, in)), std::vector<std::string>{"exported"});
    EXPECT_EQ(kesa::undo_manager::instance().undo_stack().size(), before + 1);
    EXPECT_EQ(kesa::undo_manager::instance().undo_stack().back()->action_type, "sg_undo_action");
    // From another server the text is the file's content.
    in.s_value = read_import_file(dir + "/cue.trd");
    in.network_event = true;
    EXPECT_EQ(handle_import_event(sg, &owner, in).size(), 1u);
    in.b_value = false;
    EXPECT_TRUE(handle_import_event(sg, &owner, in).empty());
    kesa::undo_manager::instance().clear();
}

TEST_F(primitive_records, calibration_signals_reach_the_editor_on_the_main_thread)
{
    auto& queue = kesa::action_queue::instance(); // this thread owns it
    auto& engine = kesa::structured_light_auto_calibration::instance();
    primitive* a = add("a", nullptr);
    std::vector<kesa::kglui::event> sent;
    std::vector<std::vector<std::int32_t>> applied;
    calibration_signal_tokens tokens;
    const auto connect = [&] {
        connect_calibration_signals(
            sg, 700, tokens, [&](const kesa::kglui::event& e) { sent.push_back(e); },
            [&](std::shared_ptr<const kesa::slac_preset>, const std::vector<std::int32_t>& ids) {
                applied.push_back(ids);
            });
    };
    connect();
    connect(); // the second subscription replaces the first

    std::thread engine_thread([&] {
        engine.primitives_changed.emit({a->get_id(), -1, 999});
        engine.refresh_requested.emit();
        engine.results_applied.emit(nullptr, {4, 5});
    });
    engine_thread.join();
    EXPECT_TRUE(sent.empty()); // nothing ran on the engine's thread
    EXPECT_EQ(queue.size(), 3u);
    queue.run_pending();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, 700 + 2389);
    EXPECT_EQ(sent[0].s_value, write_primitive_record(sg, {a}));
    EXPECT_EQ(applied, (std::vector<std::vector<std::int32_t>>{{4, 5}}));

    tokens = calibration_signal_tokens{};
    engine.results_applied.emit(nullptr, {6});
    EXPECT_EQ(applied.size(), 1u);
}

} // namespace
