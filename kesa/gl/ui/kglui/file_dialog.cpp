#include "kesa/gl/ui/kglui/file_dialog.h"

#include <filesystem>
#include <system_error>

#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/table.h"
#include "kesa/system/file_structure.h"

namespace kesa::kglui {

namespace {

std::string working_directory()
{
    std::error_code ec;
    const auto cwd = std::filesystem::current_path(ec);
    return ec ? std::string() : cwd.string();
}

widget* make_panel()
{
    return new widget("", invalid_id, true, false, true, {0, 0});
}

/// Edge 7, resizable, never scroll bars: the dialog and its panel alike.
void dialog_look(container& c)
{
    c.set_edge_offset(7);
    c.set_resizable(true);
    c.set_scroll_modes(1, 1);
    c.update_size();
}

} // namespace

point& file_dialog::remembered_position()
{
    static point position{-1, -1};
    return position;
}

point& file_dialog::remembered_size()
{
    static point size{735, 400};
    return size;
}

file_dialog::file_dialog(const std::string& title, int id, bool modal, const message_box_button& accept,
                         const message_box_button& cancel, const message_box_button& third,
                         std::vector<file_filter> filters, int dialog_mode, const std::string& start_folder)
    : message_box(title, id, remembered_position(), modal), mode_(dialog_mode), filters_(std::move(filters)),
      start_folder_(start_folder)
{
    has_type_combo_ = !filters_.empty() && mode_ != choose_folder;
    current_folder_ = start_folder_.empty() ? working_directory() : start_folder_;
    panel_ = make_panel();
    set_min_size(400, 300);
    set_size(remembered_size());
    dialog_look(*this);
    dialog_look(*panel_);
    file_icon_ = draw::skin_picture(119, 1);
    folder_icon_ = draw::skin_picture(120, 1);

    panel_->set_layout_mode(1);
    side_pane_ = make_panel();
    folder_tree_ = new list("", invalid_id);
    side_pane_->add_item(folder_tree_);
    file_table_ = new table("", invalid_id);
    panel_->add_item(side_pane_);
    panel_->add_item(file_table_);
    set_content(panel_);
    add_item(panel_);

    set_button(0, accept);
    set_button(1, cancel);
    if (mode_ == open_files)
        set_button(2, third);
    button_row_ = build_button_row(this);
    button_row_->set_edge_offset(6);
    button_row_->set_placement(10);
    opened_time_ = system::now_as_filetime();

    if (remembered_position() == point{-1, -1} && kglui_interface::has_instance()) {
        kglui_interface::instance().center_widget(this);
        remembered_position() = get_position();
        set_placement(0);
    }
    closable_ = true;
}

file_dialog::~file_dialog()
{
    remembered_position() = get_position();
}

bool file_dialog::on_mouse_event(const mouse_event& e)
{
    if (e.state == 1)
        remembered_size() = get_size();
    return message_box::on_mouse_event(e);
}

} // namespace kesa::kglui
