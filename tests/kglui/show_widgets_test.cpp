// The show's toolkit items as construction leaves them, the clip creator's
// option cells, and a module's panel owned elsewhere surviving the module.
#include <memory>

#include "kesa/gl/ui/kglui/show_widgets.h"
#include "kesa/gl/ui/kglui/table.h"
#include "kesa/io/dmx/linked_fixture_widget.h"
#include "kesa/show/editor_modules.h"
#include "kglui_test_support.h"

namespace kesa::test {

using show_widgets = kglui_fixture;

TEST_F(show_widgets, rows_boxes_and_curve_view_start_empty)
{
    const layer_widget row("Layer 1", 5);
    EXPECT_EQ(row.get_size().y, 20);
    EXPECT_EQ(row.li, -1);
    EXPECT_EQ(row.sd, 0);
    EXPECT_EQ(row.get_id(), 5);

    const layer_clip_item box("clip", 6, true);
    EXPECT_TRUE(box.va);
    EXPECT_EQ(box.it, 0);
    EXPECT_EQ(box.clip_, nullptr);

    const keyframe_editor_widget curves("curves", 7);
    EXPECT_EQ(curves.value_scale, -1.0);
    EXPECT_EQ(curves.handle_size, 10);
    EXPECT_TRUE(curves.selected_keys.empty());
}

TEST_F(show_widgets, linked_fixture_chooser_holds_its_combo_row_and_table)
{
    const io::dmx::linked_fixture_widget chooser(40, 41, 42, point{300, 180}, 150);
    EXPECT_EQ(chooser.get_text(), "DMX");
    EXPECT_EQ(chooser.get_id(), 40);
    EXPECT_EQ(chooser.kglui_id(), 40);
    EXPECT_EQ(chooser.combo_id(), 41);
    EXPECT_EQ(chooser.table_id(), 42);
    EXPECT_EQ(chooser.combo_width(), 150);
    EXPECT_EQ(chooser.get_size(), (point{300, 180}));

    const std::vector<item*> children = chooser.get_children();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], chooser.fixture_row());
    EXPECT_EQ(children[0]->get_text(), "Linked Fixture");
    EXPECT_EQ(children[0]->get_id(), invalid_id);
    EXPECT_EQ(children[1], chooser.channel_table());
    EXPECT_EQ(children[1]->get_id(), 42);

    const std::vector<item*> row = chooser.fixture_row()->get_children();
    ASSERT_EQ(row.size(), 2u);
    auto* fixtures = dynamic_cast<combo*>(row[0]);
    ASSERT_NE(fixtures, nullptr);
    EXPECT_EQ(fixtures->get_tooltip(), "linked fixture");
    EXPECT_EQ(fixtures->get_id(), 41);
    EXPECT_EQ(fixtures->get_width(), 150);
    EXPECT_EQ(fixtures->get_height(), combo("", 0).get_height()); // the width alone changes
    EXPECT_NE(dynamic_cast<line*>(row[1]), nullptr);
    EXPECT_EQ(row[1]->get_id(), invalid_id);
}

TEST_F(show_widgets, clip_creator_option_cells)
{
    show::clip_creator creator;
    creator.base_event_id_ = 1000;
    struct row {
        int column;
        std::vector<int> ids;
    };
    const row rows[] = {{0, {1011, 1012}}, {1, {1013}}, {2, {1014, 1015}}, {3, {1016, 1017}}, {4, {1018, 1019}}, {5, {}}};
    for (const row& r : rows) {
        auto cell = std::make_unique<widget>("", 1, true, false, false, point{0, 0});
        creator.build_option_cell(r.column, *cell, "row text");
        std::vector<int> ids;
        for (item* it : cell->get_children())
            ids.push_back(it->get_id());
        EXPECT_EQ(ids, r.ids) << r.column;
        EXPECT_EQ(cell->get_text(), "row text");
    }
    auto cell = std::make_unique<widget>("", 1, true, false, false, point{0, 0});
    creator.build_option_cell(3, *cell, "");
    auto* duration = dynamic_cast<combo*>(cell->get_children().at(0));
    ASSERT_NE(duration, nullptr);
    EXPECT_EQ(duration->entries_, (std::vector<std::pair<std::string, int>>{{"Default", 0}, {"Set Manually", 2}}));
    EXPECT_EQ(duration->get_tooltip().rfind("Set the duration of the clip.\n\n", 0), 0u);
    EXPECT_EQ(cell->get_children().at(1)->get_type(), 5); // the time-code slider
}

TEST_F(show_widgets, a_panel_owned_elsewhere_outlives_its_module)
{
    auto* panel = new widget("Timeline", 3, true, true, false, point{0, 0});
    ui().add_widget(panel);
    {
        show::time_line line;
        line.panel_.panel = panel;
        line.panel_.owned_elsewhere = true;
    }
    EXPECT_EQ(ui().get_widget(3, panel->get_type()), panel);
    {
        show::time_line line;
        line.panel_.panel = panel;
    }
    EXPECT_EQ(ui().get_widget(3, 9), nullptr);
}

} // namespace kesa::test
