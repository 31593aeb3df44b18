// The container layout pass, headless: stacks with each alignment, the grid,
// anchors, scroll bars appearing in one pass, scrolling, minimising and folding.
#include <limits>

#include "kglui_test_support.h"

namespace kesa::test {

using layout = kglui_fixture;

namespace {

struct box : item {
    box(int w, int h) : item("", invalid_id) { set_size(w, h); }
    int get_type() const override { return 2; }
};

// A container without title bar (edge offset 2, spacing 2) holding boxes.
widget* make(int mode, int alignment, const std::vector<point>& sizes, point fixed_size = {0, 0})
{
    auto* c = new widget("", 1, true, false, false, {0, 0});
    c->set_layout_mode(mode);
    c->set_child_alignment(alignment);
    if (fixed_size.x > 0)
        c->set_size(fixed_size.x, fixed_size.y);
    for (const point& s : sizes)
        c->add_item(new box(s.x, s.y));
    return c;
}

std::vector<point> positions(const container* c)
{
    std::vector<point> out;
    for (item* it : c->get_children())
        out.push_back(it->get_position());
    return out;
}

} // namespace

TEST_F(layout, numeric_cases)
{
    const struct {
        const char* name;
        int mode;
        int alignment;
        std::vector<point> children;
        point fixed;
        point size;
        std::vector<point> placed;
    } cases[] = {
        {"vertical, centre", 0, 0, {{100, 20}, {60, 30}}, {}, {104, 56}, {{2, 2}, {22, 24}}},
        {"vertical, start", 0, 1, {{100, 20}, {60, 30}}, {}, {104, 56}, {{2, 2}, {2, 24}}},
        {"vertical, end", 0, 2, {{100, 20}, {60, 30}}, {}, {104, 56}, {{2, 2}, {42, 24}}},
        {"horizontal", 1, 0, {{100, 20}, {60, 30}}, {}, {166, 34}, {{2, 2}, {104, 2}}},
        {"grid of five", 2, 0, {{30, 30}, {30, 30}, {30, 30}, {30, 30}, {30, 30}}, {100, 100}, {100, 100},
         {{2, 2}, {34, 2}, {66, 2}, {2, 34}, {34, 34}}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        widget* c = make(tc.mode, tc.alignment, tc.children, tc.fixed);
        EXPECT_EQ(c->get_size(), tc.size);
        if (tc.fixed.x == 0) {
            EXPECT_EQ(c->get_content_size(), tc.size);
        }
        EXPECT_EQ(positions(c), tc.placed);
        delete c;
    }
}

TEST_F(layout, anchors_and_hidden_children)
{
    widget* c = make(0, 0, {}, {100, 100});
    const struct {
        int placement;
        point expected;
    } anchors[] = {{2, {2, 2}}, {4, {88, 2}}, {6, {45, 45}}, {10, {88, 88}}, {11, {2, 2}}};
    for (const auto& a : anchors) {
        auto* b = new box(10, 10);
        c->add_item(b);
        b->set_placement(a.placement);
        c->update_size();
        EXPECT_EQ(b->get_position(), a.expected) << a.placement;
    }
    auto* stacked = new box(20, 20);
    auto* hidden = new box(20, 20);
    c->add_item(hidden);
    c->add_item(stacked);
    hidden->set_position(50, 50);
    hidden->set_placement(1);
    hidden->set_visible(false);
    EXPECT_EQ(stacked->get_position(), (point{40, 2}));
    EXPECT_EQ(hidden->get_position(), (point{50, 50}));
    hidden->set_visible(true); // showing relays out the parent
    EXPECT_EQ(stacked->get_position(), (point{40, 24}));
    delete c;
}

TEST_F(layout, scroll_bars_appear_in_one_pass_and_scroll)
{
    widget* c = make(0, 1, {{80, 30}, {80, 30}, {80, 30}}, {100, 50});
    EXPECT_TRUE(c->vertical_bar_shown());
    EXPECT_FALSE(c->horizontal_bar_shown());
    EXPECT_EQ(c->get_content_size(), (point{100, 98})); // at least the container size

    widget* wide = make(0, 1, {{90, 30}, {90, 30}, {90, 30}}, {100, 50});
    EXPECT_TRUE(wide->vertical_bar_shown());
    EXPECT_TRUE(wide->horizontal_bar_shown()); // the vertical bar made the content too wide
    delete wide;

    widget* never = make(0, 1, {{80, 30}, {80, 30}, {80, 30}}, {100, 50});
    never->set_scroll_modes(1, 1);
    never->update_size();
    EXPECT_FALSE(never->vertical_bar_shown());
    delete never;

    c->set_scroll_value(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(c->get_vertical_scroll_bar()->value(), 0.0);
    c->set_scroll_value(1.5);
    EXPECT_EQ(c->get_vertical_scroll_bar()->value(), 1.0);
    EXPECT_EQ(c->get_children()[0]->get_offset(), (point{0, -48}));
    EXPECT_EQ(c->vertical_scroll_offset(), -48);
    container::scroll_to_index(c, 3, 1);
    EXPECT_EQ(c->get_vertical_scroll_bar()->value(), 1.0);
    container::scroll_to_index(c, 2, 5);
    EXPECT_EQ(c->get_vertical_scroll_bar()->value(), 0.5);

    // The wheel scrolls 0.3 of the visible fraction, only while there is room.
    c->set_scroll_value(0.0);
    EXPECT_FALSE(c->scroll_by_wheel(5));
    EXPECT_TRUE(c->scroll_by_wheel(6));
    EXPECT_NEAR(c->get_vertical_scroll_bar()->value(), (1.0 - 48.0 / 98.0) * 0.3, 1e-9);
    delete c;

    // An empty container: nothing to scroll, no division by zero.
    widget* empty = make(0, 0, {}, {10, 10});
    empty->set_scroll_value(0.5);
    EXPECT_FALSE(empty->scroll_by_wheel(6));
    EXPECT_EQ(empty->horizontal_scroll_fraction(), 0.0);
    delete empty;
}

TEST_F(layout, minimising_and_folding_relay_out_the_parent)
{
    widget* outer = make(0, 1, {});
    auto* first = new widget("first", 2, true, true, false, {0, 0});
    first->set_size(100, 100);
    auto* second = new widget("second", 3, true, true, false, {0, 0});
    second->set_size(100, 20);
    outer->add_item(first);
    outer->add_item(second);
    EXPECT_EQ(second->get_position(), (point{2, 104}));
    first->minimize();
    EXPECT_EQ(second->get_position(), (point{2, 2 + 16 + 2}));
    first->restore();
    EXPECT_EQ(second->get_position(), (point{2, 104}));

    outer->set_fold_items(true, {first});
    outer->set_fold_items(true, {first});
    EXPECT_TRUE(outer->is_foldable());
    outer->toggle_fold();
    EXPECT_TRUE(outer->is_folded());
    EXPECT_FALSE(first->is_visible());
    EXPECT_EQ(second->get_position(), (point{2, 2}));
    outer->toggle_fold();
    EXPECT_TRUE(first->is_visible());
    EXPECT_EQ(second->get_position(), (point{2, 104}));
    outer->set_fold_items(false, {});
    EXPECT_FALSE(outer->is_foldable());
    // A fold item that dies is forgotten.
    outer->set_fold_items(true, {first});
    outer->remove_child(first, true);
    outer->toggle_fold();
    EXPECT_FALSE(outer->is_foldable());
    delete outer;
}

} // namespace kesa::test
