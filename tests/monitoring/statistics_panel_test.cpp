// The version 1 store's statistics table, built in a toolkit panel: rows
// under each thread, cells and their colours, GPU dashes, the summary line
// and the freeze toggle.
#include <cmath>
#include <string>
#include <vector>

#include "kesa/monitoring/profiler.h"
#include "kesa/monitoring/profiler_repository_v1.h"
#include "kesa/monitoring/section_record.h"
#include "kesa/monitoring/statistics_panel.h"
#include "tests/kglui/kglui_test_support.h"

namespace kesa::test {

namespace {

using monitoring::profiler_repository_v1;
using monitoring::statistics_colour;

constexpr int ui_id = 130003627;
const rgba green{0.0, 0.3, 0.0, 1};
const rgba yellow{0.9, 0.9, 0.0, 1};
const rgba red{0.8, 0.0, 0.0, 1};

void expect_colour(const rgba& actual, const rgba& expected)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-9) << "component " << i;
}

class statistics_panel_test : public kglui_fixture {
protected:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        store_.set_enabled(true);
        panel_ = add_panel(ui_id, 0, 0, 1200, 800, true);
    }

    /// Opens `path` (outermost first) on this thread, then sets the
    /// statistics of its innermost record.
    std::shared_ptr<monitoring::profiler> section(const std::vector<std::string>& path,
                                                  const monitoring::side_values& cpu,
                                                  const monitoring::side_values& gpu = {})
    {
        for (const auto& name : path)
            store_.begin_section(name, false);
        for (auto it = path.rbegin(); it != path.rend(); ++it)
            store_.end_section(*it);
        for (const auto& row : store_.copy_sections())
            if (row.depth == static_cast<int>(path.size()) && row.record->get_name() == path.back()) {
                row.record->set_statistics(cpu, gpu);
                return row.record;
            }
        return nullptr;
    }

    container* rows() { return static_cast<container*>(panel_->find_by_id(ui_id + 1, 9)); }
    /// The texts of one table row.
    static std::vector<std::string> texts(item* row)
    {
        std::vector<std::string> out;
        for (item* cell : static_cast<container*>(row)->get_children())
            out.push_back(cell->get_text());
        return out;
    }
    static item* cell(item* row, int index) { return static_cast<container*>(row)->get_children().at(index); }

    profiler_repository_v1 store_;
    widget* panel_ = nullptr;
};

} // namespace

TEST(statistics_colour, ramp_runs_green_yellow_red)
{
    struct sample {
        double a, b;
        rgba expected;
    };
    const sample samples[] = {
        {0.0, 0.1, green},
        {0.05, 0.1, {0.45, 0.6, 0.0, 1}},
        {0.1, 0.1, yellow},
        {1.0, 0.1, red},
        {7.0, 0.1, red},
        {0.3, 0.3, yellow}, // a share of 15 %
        {1.0, 0.3, red},    // 50 %
        {std::nan(""), 0.1, yellow},
        {2.0, 1.0, red}, // no room above yellow: no division by zero
    };
    for (const auto& s : samples) {
        SCOPED_TRACE(std::to_string(s.a) + " against " + std::to_string(s.b));
        expect_colour(statistics_colour(s.a, s.b), s.expected);
    }
    EXPECT_EQ(monitoring::statistics_share(5.0, 0.0), 0.0);
    EXPECT_EQ(monitoring::statistics_share(5.0, 10.0), 0.5);
}

TEST_F(statistics_panel_test, builds_rows_with_cells_colours_and_gpu_dashes)
{
    section({"Outer", "Inner"}, {62, 0.01, 0.01, 0.02, 0.62, 0}, {2, 0.5, 0.25, 0.75, 1.0, 0});
    auto outer = section({"Outer"}, {63, 0.05, 0.05, 1.0, 63 * 0.1, 0});
    ASSERT_TRUE(outer);
    store_.show_view(*panel_);

    ASSERT_NE(rows(), nullptr);
    EXPECT_EQ(store_.get_ui_id(), ui_id);
    const auto shown = rows()->get_children();
    ASSERT_EQ(shown.size(), 3u);

    // The thread's root: its id and no cells.
    const auto root = texts(shown[0]);
    ASSERT_EQ(root.size(), 2u);
    EXPECT_EQ(root[1], std::to_string(monitoring::current_thread_id()));
    EXPECT_EQ(cell(shown[0], 0)->get_width(), 0);

    const auto outer_row = texts(shown[1]);
    ASSERT_EQ(outer_row.size(), 11u);
    EXPECT_EQ(outer_row[1], "Outer");
    EXPECT_EQ(cell(shown[1], 0)->get_width(), 15);
    EXPECT_EQ(cell(shown[1], 1)->get_width(), 385);
    EXPECT_EQ(outer_row[2], "   63");
    expect_colour(cell(shown[1], 2)->get_color(), {1, 0, 0, 1});
    EXPECT_EQ(outer_row[3], "  0.0500");
    expect_colour(cell(shown[1], 3)->get_color(), {0.45, 0.6, 0.0, 1});
    EXPECT_EQ(outer_row[4], "  0.1000"); // the average
    expect_colour(cell(shown[1], 4)->get_color(), yellow);
    EXPECT_EQ(outer_row[5], "  1.0000");
    expect_colour(cell(shown[1], 5)->get_color(), red);
    for (int i = 7; i < 10; ++i)
        EXPECT_EQ(outer_row[i], "-");
    EXPECT_EQ(cell(shown[1], 9)->get_width(), 80);
    EXPECT_EQ(outer_row[10], "-");
    EXPECT_EQ(cell(shown[1], 10)->get_width(), 40);

    const auto inner_row = texts(shown[2]);
    ASSERT_EQ(inner_row.size(), 11u);
    EXPECT_EQ(cell(shown[2], 0)->get_width(), 30);
    EXPECT_EQ(inner_row[2], "   62");
    EXPECT_NE(cell(shown[2], 2)->get_color(), (rgba{1, 0, 0, 1}));
    EXPECT_EQ(inner_row[7], "  0.2500");
    EXPECT_EQ(inner_row[8], "  0.5000");
    EXPECT_EQ(inner_row[9], "  0.7500");
    // No GPU frame measured: a share of 0, not inf.
    EXPECT_EQ(inner_row[10], "0.0   ");
}

TEST_F(statistics_panel_test, summary_without_threads_and_freeze_keeps_rows)
{
    store_.show_view(*panel_);
    item* summary = panel_->find_by_id(ui_id + 3, 21);
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->get_text(), "GPU - frame: 0.0 ms (0 fps)  latency: 0.000 ms  wait: 0.000 ms");
    EXPECT_EQ(rows()->child_count(), 0u);

    // The header and titles are built once.
    const std::size_t built = panel_->child_count();
    EXPECT_EQ(built, 3u);

    store_.handle_event(event(12, ui_id + 2, true));
    EXPECT_TRUE(store_.is_paused());
    auto* freeze = static_cast<toggle*>(panel_->find_by_id(ui_id + 2, 3));
    ASSERT_NE(freeze, nullptr);
    EXPECT_EQ(freeze->get_style(), 25);

    store_.set_paused(false);
    section({"Work"}, {1, 0.5, 0.5, 0.5, 0.5, 0});
    store_.set_paused(true);
    store_.show_view(*panel_);
    EXPECT_EQ(rows()->child_count(), 0u); // frozen: the last refresh stays
    EXPECT_EQ(panel_->child_count(), built);

    store_.handle_event(event(12, ui_id + 2, false));
    EXPECT_EQ(freeze->get_style(), 28);
    store_.show_view(*panel_);
    EXPECT_EQ(rows()->child_count(), 2u);

    // A disabled store leaves the panel alone.
    store_.set_enabled(false);
    store_.end_frame();
    store_.show_view(*panel_);
    EXPECT_EQ(rows()->child_count(), 2u);
}

} // namespace kesa::test
