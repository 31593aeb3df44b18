// Helpers of the toolkit tests: a fresh interface per test and items that
// record what reaches them.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "kesa/config_singleton.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/system/desktop.h"

namespace kesa::test {

using namespace kesa::kglui;

/// Every test starts with a new interface on an 800 x 600 screen, fullscreen
/// state at its start values and no modifier key down.
class kglui_fixture : public ::testing::Test {
public:
    void SetUp() override
    {
        kglui_interface::destroy_instance();
        fullscreen().active.store(true);
        fullscreen().resize_pending.store(false);
        system::set_modifier_keys(false, false, false);
        ui().resize(800, 600);
        ui().event_handler = [this](const event& e) { dispatched.push_back(e); };
    }
    void TearDown() override
    {
        system::set_modifier_keys(false, false, false);
        config_singleton::set_toggle(44, false);
        kglui_interface::destroy_instance();
    }
    static kglui_interface& ui() { return kglui_interface::instance(); }

    /// A top-level panel at (x, y) of size w x h (title bar off unless asked).
    static widget* add_panel(int id, int x, int y, int w, int h, bool title = false)
    {
        auto* p = new widget("panel " + std::to_string(id), id, true, title, false, {x, y});
        p->set_size(w, h);
        ui().add_widget(p);
        p->set_position(x, y);
        return p;
    }

    /// Puts `it` in a panel, focused and hovered, deletes it and checks that
    /// nothing of the toolkit still points at it.
    void expect_clean_destruction(item* it)
    {
        widget* panel = add_panel(900, 0, 0, 400, 400);
        panel->add_item(it);
        it->set_position(0, 0);
        ui().set_focus(it);
        ui().on_mouse_move(2, 2);
        delete it;
        EXPECT_EQ(panel->child_count(), 0u);
        EXPECT_NE(ui().focused_item(), it);
        EXPECT_NE(ui().hovered_item(), it);
        ui().remove_widget(panel, true);
    }

    std::vector<event> dispatched;
};

/// An item that records its notifications (type 2 unless told).
class probe : public item {
public:
    probe(const std::string& name, int id, int type = 2) : item(name, id), type_(type) { set_size(40, 20); }
    int get_type() const override { return type_; }
    bool on_mouse_event(const mouse_event& e) override
    {
        mouse.push_back(e);
        log.push_back(get_text() + " m" + std::to_string(e.state) + " " + std::to_string(e.local.x) + "," +
                      std::to_string(e.local.y));
        return on_mouse ? on_mouse(e) : take_mouse;
    }
    void on_mouse_enter(const point& p) override
    {
        item::on_mouse_enter(p);
        log.push_back("enter " + get_text());
    }
    void on_mouse_leave() override
    {
        item::on_mouse_leave();
        log.push_back("leave " + get_text());
    }
    bool on_key(int key, const int& phase) override
    {
        keys.push_back({key, phase});
        log.push_back(get_text() + " key " + std::to_string(key) + "/" + std::to_string(phase));
        return take_keys || item::on_key(key, phase);
    }
    bool on_char(int c) override
    {
        chars.push_back(c);
        log.push_back(get_text() + " char " + std::to_string(c));
        return take_chars;
    }
    void apply_event(const event& e) override { applied.push_back(e); }

    int type_;
    bool take_mouse = true;
    bool take_keys = false;
    bool take_chars = false;
    std::function<bool(const mouse_event&)> on_mouse;
    std::vector<mouse_event> mouse;
    std::vector<std::pair<int, int>> keys;
    std::vector<int> chars;
    std::vector<event> applied;
    static inline std::vector<std::string> log;
};

/// A probe placed at (x, y) inside `parent`.
inline probe* add_probe(container* parent, const std::string& name, int id, int x, int y, int type = 2)
{
    auto* p = new probe(name, id, type);
    parent->add_item(p);
    p->set_position(x, y);
    return p;
}

} // namespace kesa::test
