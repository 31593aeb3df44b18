// A console's fixture patch imported as a primitive tree, from parsed patch
// records handed in by a stand-in of the DMX side: grandMA2 layers with one
// and with three instances, grandMA3 layers with sub-fixtures and tracking
// fixtures patched at addresses 512, 1024 and 1025.
#include <gtest/gtest.h>

#include <tuple>

#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/editor/editor_frame.h"
#include "kesa/sg/fixture_patch.h"
#include "kesa/sg/scene_graph.h"
#include "kesa/sg/sg_ui.h"
#include "kesa/undo_manager.h"
#include "tests/support/test_support.h"

namespace {

using namespace kesa::sg;

struct patch_stand_in : fixture_patch_interface {
    ma2_patch ma2;
    ma3_layer_map ma3;
    std::vector<std::tuple<int, std::string, int, int>> tracker_patches;
    int presets_applied = 0;
    bool import_ma_patch(const std::string& path, ma2_patch& two, ma3_layer_map& three) override
    {
        if (path.find("bad") != std::string::npos)
            return false;
        two = ma2;
        three = ma3;
        return true;
    }
    std::string get_fixture_profile_name(std::int32_t type) override { return type == 0 ? "" : "Profile"; }
    void add_tracker_patch(std::int32_t id, const std::string& profile, std::int32_t u, std::int32_t c) override
    {
        tracker_patches.emplace_back(id, profile, u, c);
    }
    std::vector<std::tuple<int, bool, bool>> options;
    void set_fixture_options(std::int32_t id, bool a, bool b) override { options.emplace_back(id, a, b); }
    void apply_current_preset() override { ++presets_applied; }
};

struct undo_owner : kesa::undoable_object {
    std::string type_id() const override { return "fixture patch test"; }
    std::unique_ptr<kesa::undo_action> make_counter_action(const kesa::undo_action&) override { return nullptr; }
    void apply_action(const kesa::undo_action&) override {}
};

// The toolkit events that reach the dispatcher.
std::vector<kesa::kglui::event>& dispatched()
{
    static std::vector<kesa::kglui::event> events;
    return events;
}

class fixture_patch : public ::testing::Test {
protected:
    scene_graph sg;
    patch_stand_in dmx;
    undo_owner owner;
    void SetUp() override
    {
        fixture_patch_interface::set(&dmx);
        kesa::undo_manager::instance().clear();
        dispatched().clear();
        kesa::kglui::kglui_interface::instance().event_callback = [](const kesa::kglui::event& e) {
            dispatched().push_back(e);
        };
    }
    void TearDown() override
    {
        fixture_patch_interface::set(nullptr);
        kesa::kglui::kglui_interface::instance().event_callback = nullptr;
        kesa::undo_manager::instance().clear();
    }
    void import(const std::string& path) { import_fixture_patch(sg.editor(), path, &owner); }
    std::size_t undo_depth() const { return kesa::undo_manager::instance().undo_stack().size(); }
};

TEST(dmx_address, decoding)
{
    struct row {
        int address, universe, channel;
    };
    for (const row r : {row{1, 0, 0}, row{512, 0, 511}, row{513, 1, 0}, row{1024, 1, 511}, row{1025, 2, 0}}) {
        int u = -9;
        int c = -9;
        EXPECT_TRUE(decode_dmx_address(r.address, u, c));
        EXPECT_EQ(u, r.universe) << r.address;
        EXPECT_EQ(c, r.channel) << r.address;
    }
    int u = 0;
    int c = 0;
    EXPECT_FALSE(decode_dmx_address(0, u, c));
    EXPECT_FALSE(decode_dmx_address(-5, u, c));
}

TEST_F(fixture_patch, grandma2_layers_and_instances)
{
    ma2_fixture single{"Spot", 3, 7, "Profile", {{1, {1}, {1, 2, 3}, {}, {1, 1, 1}}}};
    ma2_fixture triple{"Wash", 4, 7, "Profile", {{1, {10}, {}, {}, {1, 1, 1}}, {2, {20}, {}, {}, {1, 1, 1}},
                                                 {3, {30}, {}, {}, {1, 1, 1}}}};
    dmx.ma2 = {"Show patch", {{"Front", {single}}, {"Back", {triple}}}};
    import("/tmp/show.xml");
    const std::vector<primitive*> top = sg.root().get_children();
    ASSERT_EQ(top.size(), 1u);
    primitive* root = top[0];
    EXPECT_EQ(root->get_label(), "Show patch");
    const std::vector<primitive*> layers = root->get_children();
    ASSERT_EQ(layers.size(), 2u);
    // One instance: layer null > moving light.
    ASSERT_EQ(layers[0]->get_children().size(), 1u);
    primitive* spot = layers[0]->get_children()[0];
    EXPECT_EQ(spot->type(), moving_light_type);
    EXPECT_EQ(spot->get_translation_abs(), (vec3{1, 2, 3}));
    EXPECT_EQ(get_current_projector_key(*spot)->fix_id_, 3);
    // Three instances: layer null > fixture null > three moving lights.
    ASSERT_EQ(layers[1]->get_children().size(), 1u);
    primitive* wash = layers[1]->get_children()[0];
    EXPECT_EQ(wash->get_label(), "Wash");
    EXPECT_EQ(wash->get_children().size(), 3u);
    EXPECT_EQ(dmx.presets_applied, 1);
    EXPECT_EQ(root->get_id(), sg.next_primitive_id - 1); // the subtree's ids, root last
    EXPECT_TRUE(root->is_selected());

    // The scene before the import went on the undo stack, and the scene
    // panels are told to refresh once the toolkit runs its queue.
    ASSERT_EQ(undo_depth(), 1u);
    EXPECT_EQ(kesa::undo_manager::instance().undo_stack().back()->action_type, "sg_undo_action");
    EXPECT_EQ(kesa::undo_manager::instance().undo_stack().back()->undo_action_state.find("Show patch"),
              std::string::npos);
    kesa::kglui::kglui_interface::instance().execute_queued_events();
    ASSERT_EQ(dispatched().size(), 1u);
    EXPECT_EQ(dispatched()[0].type, 42);
    EXPECT_EQ(dispatched()[0].id, sg.editor().frame().ui_id_base_ + 14000);

    // The same file twice: two independent trees.
    import("/tmp/show.xml");
    EXPECT_EQ(sg.root().get_children().size(), 2u);
    // An unrecognised file adds nothing and refreshes nothing; its undo
    // action stays on the stack.
    kesa::kglui::kglui_interface::instance().execute_queued_events();
    dispatched().clear();
    import("/tmp/bad.xml");
    EXPECT_EQ(sg.root().get_children().size(), 2u);
    EXPECT_EQ(undo_depth(), 3u);
    kesa::kglui::kglui_interface::instance().execute_queued_events();
    EXPECT_TRUE(dispatched().empty());
}

TEST_F(fixture_patch, grandma3_layers_with_tracking_fixtures)
{
    ma3_fixture tracker_a{"Dravel A", 10, 5, "Stage", {}, {}, {1, 1, 1}, {512}, false, false, {}};
    ma3_fixture tracker_b{"my DRAVEL b", 11, 5, "Stage", {}, {}, {1, 1, 1}, {1024}, false, false, {}};
    ma3_fixture tracker_c{"Dravel C", 12, 5, "Stage", {}, {}, {1, 1, 1}, {1025}, false, false, {}};
    ma3_fixture no_profile{"Dravel D", 13, 0, "Stage", {}, {}, {1, 1, 1}, {5}, false, false, {}};
    ma3_fixture light{"Beam", 20, 5, "Stage", {0, 4, 0}, {}, {1, 1, 1}, {1}, true, false,
                      {tracker_a, tracker_b, tracker_c, no_profile}};
    ma3_fixture lonely_tracker{"Dravel E", 30, 5, "Empty", {}, {}, {1, 1, 1}, {7}, false, false, {}};
    ma3_fixture elsewhere{"Other layer", 31, 5, "Stage", {}, {}, {1, 1, 1}, {9}, false, false, {}};
    ma3_fixture unknown_type{"Par", 21, 0, "Stage", {}, {}, {1, 1, 1}, {40}, false, true, {}};
    dmx.ma3["Stage"].fixtures = {light, unknown_type};
    dmx.ma3["Empty"].fixtures = {lonely_tracker, elsewhere}; // the second names another layer
    kesa::test::log_capture log;
    import("/data/patches/Arena.xml");

    primitive* root = sg.root().get_children().at(0);
    EXPECT_EQ(root->get_label(), "Arena");
    // The layer of tracking fixtures alone stays empty and is dropped.
    const std::vector<primitive*> layers = root->get_children();
    ASSERT_EQ(layers.size(), 1u);
    EXPECT_EQ(layers[0]->get_label(), "Stage");
    // A fixture type without a profile still gets its moving light, and
    // the missing profile is reported.
    ASSERT_EQ(layers[0]->get_children().size(), 2u);
    primitive* beam = layers[0]->get_children()[0];
    EXPECT_TRUE(beam->get_children().empty()); // trackers make no primitive
    EXPECT_EQ(layers[0]->get_children()[1]->get_label(), "Par");
    EXPECT_EQ(log.containing("Fixtures Import: Cannot find the associated fixture profile ").size(), 1u);
    // Each moving light's DMX fixture gets the fixture's patch options.
    const std::vector<std::tuple<int, bool, bool>> options{{20, true, false}, {21, false, true}};
    EXPECT_EQ(dmx.options, options);
    const std::vector<std::tuple<int, std::string, int, int>> expected{
        {20, "Profile", 0, 511}, {20, "Profile", 1, 511}, {20, "Profile", 2, 0}};
    EXPECT_EQ(dmx.tracker_patches, expected);
}

TEST_F(fixture_patch, without_the_dmx_side_nothing_is_imported)
{
    fixture_patch_interface::set(nullptr);
    kesa::test::log_capture log;
    import("/tmp/show.xml");
    EXPECT_TRUE(sg.root().get_children().empty());
    EXPECT_EQ(log.containing("no DMX manager to read /tmp/show.xml").size(), 1u);
}

} // namespace
