#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "kesa/undo_manager.h"
#include "tests/support/test_support.h"

using kesa::undo_action;
using kesa::undo_manager;
using kesa::test::log_capture;

namespace {

// A module holding one text; each action carries the text before and after.
class text_module : public kesa::undoable_object {
public:
    explicit text_module(std::string name, bool give_counter = true)
        : name_(std::move(name)), give_counter_(give_counter)
    {
    }
    std::string type_id() const override { return name_; }
    std::unique_ptr<undo_action> make_counter_action(const undo_action& action) override
    {
        if (!give_counter_)
            return nullptr;
        return std::make_unique<undo_action>(action);
    }
    void apply_action(const undo_action& action) override
    {
        value = action.undo_action_state;
        if (push_while_applying)
            undo_manager::instance().push_action(std::make_unique<undo_action>(this, "nested"));
    }
    void apply_redo_action(const undo_action& action) override { value = action.redo_action_state; }

    // Changes the value and records the change.
    void edit(const std::string& next, std::size_t padding = 0)
    {
        auto action = std::make_unique<undo_action>(this, "edit", "set " + next);
        action->undo_action_state = value + std::string(padding, ' ');
        action->redo_action_state = next;
        value = next;
        undo_manager::instance().push_action(std::move(action));
    }

    std::string value;
    bool push_while_applying = false;

private:
    std::string name_;
    bool give_counter_;
};

class undo_manager_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        manager().clear();
        manager().set_max_stack_size(undo_manager::default_max_stack_size);
        manager().is_enable_ = true;
    }
    void TearDown() override { SetUp(); }
    static undo_manager& manager() { return undo_manager::instance(); }
    static std::int64_t stack_sum()
    {
        std::int64_t sum = 0;
        for (const auto& a : manager().undo_stack())
            sum += a->size();
        return sum;
    }
};

} // namespace

TEST_F(undo_manager_test, undo_and_redo_walk_one_linear_history)
{
    text_module doc("Timeline");
    doc.edit("a");
    doc.edit("b");
    doc.edit("c");
    EXPECT_EQ(manager().last_undo_action()->action_description, "set c");
    EXPECT_EQ(manager().get_stack_size_estimate(), stack_sum());

    manager().undo();
    manager().undo();
    EXPECT_EQ(doc.value, "a");
    ASSERT_EQ(manager().redo_stack().size(), 2u);
    EXPECT_EQ(manager().last_redo_action()->action_description, "set b");
    manager().redo();
    EXPECT_EQ(doc.value, "b");
    EXPECT_EQ(manager().get_stack_size_estimate(), stack_sum()) << "redo counts what it puts back";

    doc.edit("x"); // the undone "set c" becomes unreachable
    EXPECT_TRUE(manager().redo_stack().empty());
    manager().redo();
    EXPECT_EQ(doc.value, "x");
    manager().undo();
    manager().undo();
    manager().undo();
    EXPECT_EQ(doc.value, "");
    EXPECT_EQ(manager().get_stack_size_estimate(), 0);
    manager().undo(); // empty: nothing happens
    EXPECT_EQ(manager().redo_stack().size(), 3u);
}

TEST_F(undo_manager_test, the_budget_drops_the_oldest_and_keeps_the_newest)
{
    EXPECT_EQ(undo_manager::default_max_stack_size, 52428800);
    text_module doc("Timeline");
    manager().set_max_stack_size(1000);
    const std::int64_t one = undo_action(nullptr, "edit", "set 1").size() + 300 + 1;
    for (int i = 1; i <= 5; ++i)
        doc.edit(std::to_string(i), 300);
    EXPECT_EQ(static_cast<std::int64_t>(manager().undo_stack().size()), 1000 / one);
    EXPECT_EQ(manager().undo_stack().front()->action_description, "set 4");
    EXPECT_EQ(manager().get_stack_size_estimate(), stack_sum());

    doc.edit("huge", 5000); // alone over the budget: still kept
    ASSERT_EQ(manager().undo_stack().size(), 1u);
    EXPECT_EQ(manager().last_undo_action()->action_description, "set huge");
    EXPECT_EQ(manager().get_stack_size_estimate(), stack_sum());
}

TEST_F(undo_manager_test, pushes_during_undo_are_dropped_and_disabled_pushes_reported)
{
    text_module doc("Timeline");
    doc.edit("a");
    doc.push_while_applying = true;
    log_capture log;
    manager().undo();
    EXPECT_EQ(log.containing("Trying to push an action when processing an undo/redo.").size(), 1u);
    EXPECT_TRUE(manager().undo_stack().empty());
    EXPECT_FALSE(manager().is_processing());

    manager().is_enable_ = false;
    doc.edit("b");
    EXPECT_EQ(log.containing("No action should be pushed when undo_manager is disabled.").size(), 1u);
    EXPECT_EQ(manager().undo_stack().size(), 1u) << "reported but honoured";
    manager().push_action(nullptr);
    EXPECT_EQ(log.containing("No action should be pushed").size(), 1u) << "an empty push is no report";
}

TEST_F(undo_manager_test, undo_without_a_counter_action_leaves_the_redo_stack)
{
    text_module doc("Clip_Editor", false);
    doc.edit("a");
    manager().undo();
    EXPECT_EQ(doc.value, "");
    EXPECT_TRUE(manager().redo_stack().empty());
}

TEST_F(undo_manager_test, actions_of_a_destroyed_module_are_dropped)
{
    text_module keeper("Timeline");
    keeper.edit("k1");
    {
        text_module gone("Preview_Window");
        gone.edit("g1");
        keeper.edit("k2");
        gone.edit("g2");
        manager().undo(); // g2 goes to the redo stack
        EXPECT_EQ(manager().find_object("Preview_Window"), &gone);
    }
    EXPECT_EQ(manager().find_object("Preview_Window"), nullptr);
    EXPECT_EQ(manager().object_names(), std::vector<std::string>{"Timeline"});
    ASSERT_EQ(manager().undo_stack().size(), 2u);
    EXPECT_TRUE(manager().redo_stack().empty());
    EXPECT_EQ(manager().get_stack_size_estimate(), stack_sum());
    manager().undo();
    manager().undo();
    EXPECT_EQ(keeper.value, "");

    // An action that no module applies does not block the older ones.
    keeper.edit("k3");
    manager().push_action(std::make_unique<undo_action>(nullptr, "orphan"));
    log_capture log;
    manager().undo();
    EXPECT_EQ(log.containing("Dropping the undo action \"orphan\"").size(), 1u);
    manager().undo();
    EXPECT_EQ(keeper.value, "");
}

TEST_F(undo_manager_test, enabled_flags_round_trip)
{
    text_module timeline("Timeline");
    text_module creator("Clip Creator");
    creator.set_enabled(false);
    std::ostringstream os;
    manager().write_xml(os);
    EXPECT_EQ(os.str(),
              "<undo_manager>\n"
              "<undoable_obj_iter>\n<type_id>\nTimeline\n</type_id>\n<is_enabled>\n1\n</is_enabled>\n\n</undoable_obj_iter>\n"
              "<undoable_obj_iter>\n<type_id>\nClip Creator\n</type_id>\n<is_enabled>\n0\n</is_enabled>\n\n"
              "</undoable_obj_iter>\n"
              "</undo_manager>\n");

    creator.set_enabled(true);
    timeline.set_enabled(false);
    log_capture log;
    // Also an entry of a module this program does not have, and CR LF line ends.
    std::istringstream is(os.str() +
                          "<undo_manager>\r\n<undoable_obj_iter>\r\n<type_id>\r\nOld Module\r\n</type_id>\r\n"
                          "<is_enabled>\r\n1\r\n</is_enabled>\r\n</undoable_obj_iter>\r\n</undo_manager>\r\nrest");
    manager().read_xml(is);
    EXPECT_FALSE(creator.is_enabled());
    EXPECT_TRUE(timeline.is_enabled());
    manager().read_xml(is);
    EXPECT_TRUE(log.records().empty()) << log.records().front().message;
    std::string rest;
    is >> rest;
    EXPECT_EQ(rest, "rest");

    std::istringstream other("<something_else>\n");
    manager().read_xml(other);
    EXPECT_EQ(other.tellg(), 0) << "another element is left unread";
}

TEST_F(undo_manager_test, an_action_round_trips_with_its_owner)
{
    text_module doc("3D_Scene");
    undo_action action(&doc, "move", "Move <object> & more");
    action.undo_action_state = "<pos>\n1 2 3\n</pos>\n";
    action.redo_action_state = "<pos>\n4 5 6\n</pos>\n";
    std::stringstream ss;
    action.write_xml(ss);
    EXPECT_EQ(ss.str().rfind("<undo_action>\n<owner_id>\n3D_Scene\n</owner_id>\n", 0), 0u) << ss.str();

    undo_action back;
    ASSERT_TRUE(back.read_xml(ss));
    EXPECT_EQ(back.owner, &doc);
    EXPECT_EQ(back.action_type, "move");
    EXPECT_EQ(back.action_description, action.action_description);
    EXPECT_EQ(back.undo_action_state, action.undo_action_state);
    EXPECT_EQ(back.redo_action_state, action.redo_action_state);

    std::stringstream unknown("<undo_action>\n<owner_id>\nGone\n</owner_id>\n<action_type>\nx\n</action_type>\n"
                              "</undo_action>\n<other>\n");
    undo_action orphan(&doc, "y");
    ASSERT_TRUE(orphan.read_xml(unknown));
    EXPECT_EQ(orphan.owner, nullptr);
    EXPECT_EQ(orphan.action_type, "x");
    const auto before = unknown.tellg();
    EXPECT_FALSE(orphan.read_xml(unknown));
    EXPECT_EQ(unknown.tellg(), before);
    EXPECT_EQ(undo_action(&doc, "name").action_description, "name");
    EXPECT_EQ(undo_action().size(), undo_action::fixed_size);
}
