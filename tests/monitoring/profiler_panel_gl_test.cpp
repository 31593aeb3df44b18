// The Profiling panel's hierarchy list drawn and read back: a section row
// shows its name in its text colour over the list's dark row, and its cells
// show the values the view wrote into them.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/monitoring/section_id.h"
#include "kesa/monitoring/server_message.h"
#include "kesa/monitoring/view/profiler_view.h"
#include "kesa/system/directory_manager.h"
#include "tests/kglui/kglui_gl_fixture.h"
#include "tests/monitoring/profiler_v2_support.h"

namespace kesa::test {

namespace {

constexpr int f = 130003506;

class profiler_panel_gl : public kglui_gl_fixture<1500, 700> {
protected:
    void SetUp() override
    {
        kglui_gl_fixture::SetUp();
        directory_manager::instance().set_directory(dir_monitoring, make_temp_subdir("profiler_panel_gl") + "/");
        host_ = add_panel(f, 0, 0, W, H, true);
        host_->set_fade(1.0f);
        store_.show_view(*host_);
        static_cast<toggle*>(ui().get_item(f + 29, 3))->set_state(false);
        deliver_thread_7(store_, {"render"});
    }
    void TearDown() override
    {
        store_.enable_quietly(false);
        kglui_fixture::TearDown();
    }
    /// Pixels of the rectangle of `it` brighter than `floor` in every channel.
    int bright_pixels(const item& it, int floor)
    {
        const point p = it.get_absolute_position();
        const point s = it.get_size();
        int n = 0;
        for (int y = p.y + 1; y < p.y + s.y - 1; ++y)
            for (int x = p.x + 1; x < p.x + s.x - 1; ++x) {
                const test::rgba c = at(x, y);
                n += c[0] > floor && c[1] > floor && c[2] > floor;
            }
        return n;
    }

    quiet_store store_{"host-a"};
    widget* host_ = nullptr;
};

} // namespace

TEST_F(profiler_panel_gl, section_rows_show_their_text_and_cells_on_a_dark_row)
{
    auto* rows = static_cast<list*>(ui().get_item(f + 20, 13));
    ASSERT_NE(rows, nullptr);
    store_.get_view().refresh();
    rows->expand_row(0, true);
    auto record = std::make_shared<mon::profiler>();
    const std::uint32_t render = mon::section_id("host-a\\7\\render");
    record->set_id(render);
    record->set_statistics({10, 1.0, 0.5, 2.0, 10.0, 1.0}, {});
    deliver_frame(store_, {record});
    rows->compute_layout();
    frame();

    list_item* row = rows->find_row_by_id(static_cast<int>(render));
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->was_drawn_this_frame());
    const point p = row->get_absolute_position();
    const point s = row->get_size();
    const int area = (s.x - 2) * (s.y - 2);
    // The row body is dark (it drew as a white bar), the name's glyphs light.
    const test::rgba body = at(p.x + s.x - 3, p.y + s.y / 2);
    EXPECT_LT(int(body[0]) + body[1] + body[2], 3 * 80) << int(body[0]);
    const int text = bright_pixels(*row, 150);
    EXPECT_GT(text, 10);
    EXPECT_LT(text, area / 3);

    // The first cell holds the call count that the view wrote.
    ASSERT_FALSE(row->sub_items_.empty());
    EXPECT_NE(row->sub_items_[0], "...");
    const std::vector<item*> parts = row->get_parent()->get_children();
    auto* strip = dynamic_cast<container*>(parts.back());
    ASSERT_NE(strip, nullptr);
    item* cell = strip->get_children().at(0);
    EXPECT_EQ(cell->get_text(), row->sub_items_[0]);
    const test::rgba cell_body = at(cell->get_absolute_position().x + 2, cell->get_absolute_position().y + 2);
    int differing = 0;
    const point cp = cell->get_absolute_position();
    for (int y = cp.y + 2; y < cp.y + cell->get_height() - 2; ++y)
        for (int x = cp.x + 2; x < cp.x + cell->get_width() - 2; ++x) {
            const test::rgba c = at(x, y);
            differing += std::abs(int(c[0]) - cell_body[0]) + std::abs(int(c[1]) - cell_body[1]) +
                             std::abs(int(c[2]) - cell_body[2]) > 120;
        }
    EXPECT_GT(differing, 5);

    // For a person to look at: the screenshot command's picture of the panel.
    if (const char* keep = std::getenv("KESA_KEEP_SCREENSHOTS")) {
        const std::string folder = make_temp_subdir("profiler_panel_shot");
        const std::filesystem::path cwd = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        ui().take_screenshots(false);
        std::filesystem::current_path(cwd);
        for (const auto& entry : std::filesystem::directory_iterator(folder + "/screenshots"))
            std::filesystem::copy_file(entry.path(), std::filesystem::path(keep) / entry.path().filename(),
                                       std::filesystem::copy_options::overwrite_existing);
    }
}

TEST_F(profiler_panel_gl, host_thread_and_section_rows_line_up_under_the_column_titles)
{
    auto* rows = static_cast<list*>(ui().get_item(f + 20, 13));
    ASSERT_NE(rows, nullptr);
    store_.get_view().refresh();
    rows->expand_row(0, true);
    rows->compute_layout();
    frame();

    // The column titles, found by their text under the panel.
    std::map<std::string, item*> titles;
    std::vector<container*> open{host_};
    while (!open.empty()) {
        container* c = open.back();
        open.pop_back();
        for (item* child : c->get_children()) {
            if (auto* inner = dynamic_cast<container*>(child))
                open.push_back(inner);
            else if (dynamic_cast<label*>(child) && !titles.count(child->get_text()))
                titles[child->get_text()] = child;
        }
    }
    ASSERT_TRUE(titles.count("Calls/Sec") && titles.count("Plot") && titles.count("CPU (ms)"));

    list_item* section = rows->find_row_by_id(static_cast<int>(mon::section_id("host-a\\7\\render")));
    ASSERT_NE(section, nullptr);
    auto* strip = dynamic_cast<container*>(section->get_parent()->get_children().back());
    ASSERT_NE(strip, nullptr);
    const std::vector<item*> cells = strip->get_children();
    ASSERT_EQ(cells.size(), 10u);
    // Every value column starts under its title; the two-row header's
    // "CPU (ms)" spans the four CPU columns.
    const char* const names[] = {"Calls/Sec", "Min", "Avg", "Max", "%"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(cells[static_cast<std::size_t>(i)]->get_absolute_position().x,
                  titles[names[i]]->get_absolute_position().x)
            << names[i];
    EXPECT_EQ(cells[9]->get_absolute_position().x, titles["Plot"]->get_absolute_position().x);
    EXPECT_EQ(cells[1]->get_absolute_position().x, titles["CPU (ms)"]->get_absolute_position().x);
    EXPECT_EQ(cells[5]->get_absolute_position().x, titles["GPU (ms)"]->get_absolute_position().x);

    // The host and thread rows keep to the tree at the left, one indent
    // apart, as the section row does: none is centred in the list.
    list_item* host = rows->item_at(0);
    list_item* thread = rows->item_at(1);
    ASSERT_NE(host, nullptr);
    ASSERT_NE(thread, nullptr);
    ASSERT_NE(host, section);
    const int left = rows->get_absolute_position().x;
    EXPECT_LT(host->get_absolute_position().x - left, 40);
    EXPECT_EQ(thread->get_absolute_position().x - host->get_absolute_position().x, 10);
    EXPECT_EQ(section->get_absolute_position().x - thread->get_absolute_position().x, 10);
    EXPECT_LT(section->get_absolute_position().x + section->get_width(),
              titles["Calls/Sec"]->get_absolute_position().x);
}

} // namespace kesa::test
