// The Undo Stack panel: the undo history as one line per action, the
// current state highlighted. It only displays.
#include <algorithm>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/undo_manager.h"

namespace kesa {

namespace {

constexpr int no_id = -999999999;
const kglui::rgba highlight{0, 0, 0.6, 1};
const kglui::rgba undone{0.4, 0.4, 0.4, 1};
const kglui::rgba redoable{0.2, 0.2, 0.2, 1};

/// The panel while the toolkit still holds it: the toolkit deletes its
/// widgets when it goes, and the manager may outlive it.
kglui::widget* live(kglui::widget* panel)
{
    if (!panel || !kglui::kglui_interface::has_instance())
        return nullptr;
    const auto& widgets = kglui::kglui_interface::instance().widgets();
    return std::find(widgets.begin(), widgets.end(), panel) != widgets.end() ? panel : nullptr;
}

kglui::label* make_line(const std::string& text, const kglui::rgba& colour)
{
    auto* line = new kglui::label(text, no_id);
    line->set_size(160, 16);
    line->set_style(15);
    line->set_colors(colour, colour);
    return line;
}

} // namespace

void undo_manager::remove_panel()
{
    if (kglui::widget* panel = live(panel_))
        kglui::kglui_interface::instance().remove_widget(panel, true);
    panel_ = nullptr;
}

void undo_manager::build_panel(std::int32_t base_id)
{
    panel_base_id_ = base_id;
    if (!live(panel_))
        panel_ = nullptr;
    else if (panel_->get_id() != base_id)
        remove_panel();
    auto* panel = new kglui::widget("Undo Stack", base_id, true, false, true, {0, 0});
    panel->set_item_spacing(18);
    panel->set_title_bar_visible(true);
    panel->set_fixed(false);
    panel->set_closable(true, 12);
    panel->set_maximize_button(true);
    panel->set_min_size(160, 160);
    panel->set_max_size(panel->get_max_size().x, 320);
    panel->set_child_alignment(1);
    panel->set_scroll_value(1.0);
    panel_ = panel;
    kglui::kglui_interface::instance().add_widget(panel);
    refresh_panel();
}

void undo_manager::refresh_panel()
{
    kglui::widget* panel = live(panel_);
    if (!panel || !panel->is_visible())
        return;
    panel->clear_children(false);
    kglui::label first("No Action", no_id);
    first.set_size(160, 16);
    if (undo_stack_.empty()) {
        first.set_style(15);
        first.set_colors(highlight, highlight);
    }
    panel->add_label_copy(first);
    for (std::size_t i = 0; i < undo_stack_.size(); ++i)
        panel->add_item(make_line(undo_stack_[i]->action_description,
                                  i + 1 == undo_stack_.size() ? highlight : undone));
    for (auto next = redo_stack_.rbegin(); next != redo_stack_.rend(); ++next)
        panel->add_item(make_line((*next)->action_description, redoable));
    panel->compute_layout();
}

void undo_manager::set_panel_visible(bool visible)
{
    kglui::widget* panel = live(panel_);
    if (!panel)
        return;
    panel->set_visible(visible);
    if (visible)
        refresh_panel();
}

bool undo_manager::is_panel_visible() const
{
    kglui::widget* panel = live(panel_);
    return panel && panel->is_visible();
}

bool undo_manager::is_panel_in_front() const
{
    kglui::widget* panel = live(panel_);
    return panel && kglui::kglui_interface::instance().last_widget() == panel;
}

} // namespace kesa
