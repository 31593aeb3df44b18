// The Undo Stack panel: "No Action", the undo stack oldest first with the
// newest highlighted, the redo stack in dark grey, rebuilt on every change.
#include <memory>
#include <string>
#include <vector>

#include "kesa/undo_manager.h"
#include "tests/kglui/kglui_test_support.h"

namespace kesa::test {

namespace {

constexpr int base = 120300000;
const rgba highlight{0, 0, 0.6, 1};
const rgba grey{0.4, 0.4, 0.4, 1};
const rgba dark{0.2, 0.2, 0.2, 1};

class steps : public undoable_object {
public:
    std::string type_id() const override { return "steps"; }
    std::unique_ptr<undo_action> make_counter_action(const undo_action& action) override
    {
        return std::make_unique<undo_action>(action);
    }
    void apply_action(const undo_action&) override {}
    void push(const std::string& description)
    {
        undo_manager::instance().push_action(std::make_unique<undo_action>(this, "step", description));
    }
};

class undo_panel_test : public kglui_fixture {
protected:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        undo_manager::instance().clear();
    }
    void TearDown() override
    {
        undo_manager::instance().clear();
        kglui_fixture::TearDown();
    }
    static container* panel() { return ui().get_widget(base, 0); }

    struct line {
        std::string text;
        rgba colour;
    };
    static std::vector<line> lines()
    {
        std::vector<line> out;
        for (item* it : panel()->get_children())
            out.push_back({it->get_text(), it->get_color()});
        return out;
    }
};

} // namespace

TEST_F(undo_panel_test, history_lines_follow_pushes_undos_and_redos)
{
    auto& undo = undo_manager::instance();
    steps module;
    undo.build_panel(base);
    ASSERT_NE(panel(), nullptr);
    EXPECT_EQ(panel()->get_text(), "Undo Stack");
    ASSERT_EQ(lines().size(), 1u);
    EXPECT_EQ(lines()[0].text, "No Action");
    EXPECT_EQ(lines()[0].colour, highlight);

    // Equal descriptions stay separate lines.
    module.push("Move");
    module.push("Move");
    module.push("Scale");
    undo.undo();
    auto shown = lines();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].text, "No Action");
    EXPECT_NE(shown[0].colour, highlight);
    EXPECT_EQ(shown[1].text, "Move");
    EXPECT_EQ(shown[1].colour, grey);
    EXPECT_EQ(shown[2].text, "Move");
    EXPECT_EQ(shown[2].colour, highlight);
    EXPECT_EQ(shown[3].text, "Scale");
    EXPECT_EQ(shown[3].colour, dark);

    // A push after undos drops every redo line.
    module.push("Rotate");
    shown = lines();
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[3].text, "Rotate");
    EXPECT_EQ(shown[3].colour, highlight);

    // A hidden panel is left alone until it is shown again.
    undo.set_panel_visible(false);
    EXPECT_FALSE(undo.is_panel_visible());
    undo.clear();
    EXPECT_EQ(lines().size(), 4u);
    undo.set_panel_visible(true);
    EXPECT_TRUE(undo.is_panel_visible());
    EXPECT_TRUE(undo.is_panel_in_front());
    EXPECT_EQ(lines().size(), 1u);
}

TEST_F(undo_panel_test, another_base_id_replaces_the_panel)
{
    auto& undo = undo_manager::instance();
    undo.build_panel(base);
    const std::size_t count = ui().widgets().size();
    undo.build_panel(base + 7);
    EXPECT_EQ(ui().get_widget(base, 0), nullptr);
    EXPECT_NE(ui().get_widget(base + 7, 0), nullptr);
    EXPECT_EQ(ui().widgets().size(), count);
    EXPECT_EQ(undo.get_panel_base_id(), base + 7);
    // The toolkit going first leaves the manager without a panel, not with
    // a dangling one.
    kglui_interface::destroy_instance();
    ui().resize(800, 600);
    undo.refresh_panel();
    EXPECT_FALSE(undo.is_panel_visible());
}

} // namespace kesa::test
