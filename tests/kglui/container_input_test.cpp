// Container input through the interface, headless: title-bar buttons,
// Ctrl+F4, double-click minimise, moving with snapping, the grip corners,
// wheel scrolling, and a pop-up telling its owner that the focus left it.
#include "kglui_test_support.h"

namespace kesa::test {

namespace {

class container_input : public kglui_fixture {
public:
    void SetUp() override
    {
        kglui_fixture::SetUp();
        ui().event_handler = [this](const event& e) { dispatched.push_back(e); };
        a = add_panel(10, 100, 100, 200, 150, true);
        a->set_closable(true, 12);
    }
    void click(int x, int y, int kind = 0)
    {
        ui().on_mouse(x, y, 0, kind);
        if (kind == 0)
            ui().on_mouse(x, y, 0, 1);
    }
    std::vector<int> event_types() const
    {
        std::vector<int> out;
        for (const event& e : dispatched)
            out.push_back(e.event_type);
        return out;
    }
    widget* a = nullptr;
};

} // namespace

TEST_F(container_input, title_buttons_act_on_press_and_release_over_them)
{
    // Close is the rightmost square (184..200), minimise the one before it.
    ui().on_mouse(290, 105, 0, 0);
    ui().on_mouse(200, 105, 0, 1); // released elsewhere: nothing
    EXPECT_TRUE(a->is_visible());
    click(275, 105); // minimise
    EXPECT_TRUE(a->is_minimized());
    click(275, 105); // restore
    EXPECT_FALSE(a->is_minimized());
    click(200, 105, 4); // double click on the title
    EXPECT_TRUE(a->is_minimized());
    click(200, 105, 4);
    EXPECT_FALSE(a->is_minimized());
    click(290, 105); // close
    EXPECT_FALSE(a->is_visible());
    EXPECT_EQ(event_types(), (std::vector<int>{19, 20, 19, 20, 18}));
}

TEST_F(container_input, ctrl_f4_closes_a_closable_panel)
{
    ui().set_focus(a);
    system::set_modifier_keys(true, false, false);
    ui().on_key(0x73, 1);
    EXPECT_FALSE(a->is_visible());
    a->set_visible(true);
    a->set_closable(false, 12);
    ui().set_focus(a);
    ui().on_key(0x73, 3);
    ui().on_key(0x73, 1);
    EXPECT_TRUE(a->is_visible());
}

TEST_F(container_input, moving_snaps_within_ten_pixels)
{
    add_panel(20, 400, 100, 200, 150, true);
    const struct {
        int dx;
        int expected_x;
    } cases[] = {{97, 200}, {90, 190}, {-95, 0}, {-80, 20}};
    for (const auto& c : cases) {
        a->set_position(100, 100);
        ui().on_mouse(150, 105, 0, 0);
        ui().on_mouse(150 + c.dx, 105, -1, -1);
        ui().on_mouse(150 + c.dx, 105, 0, 1);
        EXPECT_EQ(a->get_position().x, c.expected_x) << c.dx;
        EXPECT_EQ(a->get_position().y, 100);
    }
    // The bottom of the screen, less the status bar.
    auto* bar = new status_bar("bar", 30);
    bar->set_size(800, 20);
    ui().set_status_bar(bar);
    a->set_position(100, 100);
    ui().on_mouse(150, 105, 0, 0);
    ui().on_mouse(150, 105 + 327, -1, -1);
    ui().on_mouse(150, 105 + 327, 0, 1);
    EXPECT_EQ(a->get_position().y, 600 - 20 - 150);
}

TEST_F(container_input, grip_corners_resize_and_shift_keeps_the_ratio)
{
    a->set_resizable(true);
    a->set_title_bar_visible(false); // the top corners would otherwise lie in the title bar, which moves
    const struct {
        int corner;
        point press;
        point delta;
        bool shift;
        point expected;
    } cases[] = {
        {10, {295, 245}, {10, 20}, false, {210, 170}},
        {8, {105, 245}, {10, 20}, false, {190, 170}},
        {2, {105, 105}, {-10, 20}, false, {210, 130}},
        {4, {295, 105}, {10, -20}, false, {210, 170}},
        {10, {295, 245}, {20, 10}, true, {220, 165}},
        {10, {295, 245}, {10, 20}, true, {226, 170}},
    };
    for (const auto& c : cases) {
        a->set_size(200, 150);
        a->set_grip_corner(c.corner);
        system::set_modifier_keys(false, c.shift, false);
        ui().on_mouse(c.press.x, c.press.y, 0, 0);
        ASSERT_TRUE(a->is_resizing()) << c.corner;
        ui().on_mouse(c.press.x + c.delta.x, c.press.y + c.delta.y, -1, -1);
        ui().on_mouse(c.press.x + c.delta.x, c.press.y + c.delta.y, 0, 1);
        EXPECT_EQ(a->get_size(), c.expected) << c.corner;
        EXPECT_EQ(a->get_position(), (point{100, 100}));
    }
    system::set_modifier_keys(false, false, false);
    EXPECT_EQ(dispatched.back().event_type, 9);
}

TEST_F(container_input, wheel_scrolls_only_when_the_content_does_not_fit)
{
    widget* fits = add_panel(40, 500, 300, 100, 100);
    EXPECT_FALSE(ui().on_mouse(550, 350, 1, 6));
    auto* tall = new widget("tall", 41, true, false, false, {0, 0});
    tall->set_size(80, 400);
    fits->add_item(tall);
    EXPECT_TRUE(fits->vertical_bar_shown());
    EXPECT_TRUE(ui().on_mouse(550, 350, 1, 6));
    EXPECT_GT(fits->get_vertical_scroll_bar()->value(), 0.0);
    EXPECT_TRUE(ui().on_mouse(550, 350, 1, 5));
    EXPECT_EQ(fits->get_vertical_scroll_bar()->value(), 0.0);
    EXPECT_FALSE(ui().on_mouse(550, 350, 1, 5)); // already at the top
}

TEST_F(container_input, a_pop_up_losing_the_focus_tells_its_owner)
{
    struct owner_probe : probe {
        using probe::probe;
        void on_focus_lost(item* next) override
        {
            lost_to.push_back(next);
            item::on_focus_lost(next);
        }
        std::vector<item*> lost_to;
    };
    auto* owner = new owner_probe("owner", 30);
    auto* other = new probe("other", 31);
    a->add_item(owner);
    a->add_item(other);
    auto* pop = new pop_up_widget(owner);
    auto* field = new probe("field", 32);
    pop->add_item(field);
    ui().add_widget(pop);
    ui().set_pop_up(pop);
    ui().set_focus(field);
    owner->lost_to.clear();
    ui().set_focus(other);
    ASSERT_EQ(owner->lost_to.size(), 1u);
    EXPECT_EQ(owner->lost_to[0], other);

    // An owner inside its own pop-up is not told again (nor without end).
    auto* inner = new owner_probe("inner", 33);
    pop->add_item(inner);
    pop->set_owner(inner);
    ui().set_focus(field);
    inner->lost_to.clear();
    ui().set_focus(other);
    EXPECT_TRUE(inner->lost_to.empty());
    ui().set_pop_up(nullptr);
}

} // namespace kesa::test
