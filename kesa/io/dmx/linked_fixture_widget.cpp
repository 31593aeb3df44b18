#include "kesa/io/dmx/linked_fixture_widget.h"

#include "kesa/gl/ui/kglui/event.h"
#include "kesa/gl/ui/kglui/table.h"

namespace kesa::io::dmx {

linked_fixture_widget::linked_fixture_widget(int id, int combo_id, int table_id, kglui::point size, int combo_width)
    : kglui::widget("DMX", id, true, true, true, kglui::point{0, 0}),
      kglui_id_(id),
      combo_id_(combo_id),
      table_id_(table_id),
      combo_width_(combo_width)
{
    set_size(size);
    fixture_row_ = new kglui::widget("Linked Fixture", kglui::invalid_id, true, false, false, kglui::point{0, 0});
    combo_ = new kglui::combo("linked fixture", combo_id);
    combo_->set_width(combo_width);
    fixture_row_->add_item(combo_);
    fixture_row_->add_item(new kglui::line("", kglui::invalid_id));
    add_item(fixture_row_);
    table_ = new kglui::table("", table_id);
    add_item(table_);
}

} // namespace kesa::io::dmx
