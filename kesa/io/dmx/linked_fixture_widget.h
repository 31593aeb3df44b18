// The clip properties' chooser of the DMX fixture a scene object is linked
// to: a combo of fixtures above a table of the chosen fixture's channels.
#pragma once

#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {
class table;
}

namespace kesa::io::dmx {

/// A "DMX" panel holding a "Linked Fixture" row (the "linked fixture" combo
/// and a rule under it) followed by the channel table. The ids are the
/// owner's, so its event handler tells the combo and the table apart.
class linked_fixture_widget : public kglui::widget {
public:
    linked_fixture_widget(int id, int combo_id, int table_id, kglui::point size, int combo_width);

    int kglui_id() const { return kglui_id_; }
    int combo_id() const { return combo_id_; }
    int table_id() const { return table_id_; }
    int combo_width() const { return combo_width_; }
    /// The content built by the constructor; owned by this panel's tree.
    kglui::widget* fixture_row() const { return fixture_row_; }
    kglui::combo* fixture_combo() const { return combo_; }
    kglui::table* channel_table() const { return table_; }

private:
    int kglui_id_;
    int combo_id_;
    int table_id_;
    int combo_width_;
    kglui::widget* fixture_row_ = nullptr;
    kglui::combo* combo_ = nullptr;
    kglui::table* table_ = nullptr;
};

} // namespace kesa::io::dmx
