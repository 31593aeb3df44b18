// The table control: rows of cells under a column header strip and beside a
// row header strip, with its selection record. Here the classes are built
// with their parts and draw the drop line; selection, header resizing,
// sorting and the full relayout come with the table's behaviour.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::kglui {

/// The toolkit's size of small square buttons (14 x 14 until changed),
/// shared by every table header.
point& small_button_size();

/// Which rows, columns or cells of a table are selected.
struct table_selection {
    int mode = 0;
    point current_cell{0, 0};
    std::map<int, std::set<int>> cells; ///< row -> selected columns
    std::map<int, bool> lines;          ///< selected rows or columns
    bool changed = true;
};

/// The common part of table cells: a panel without identity (abstract).
class table_cell_base : public widget {
public:
    table_cell_base();
    int get_type() const override = 0;
    int cell_id_ = invalid_id;
    bool highlight_ = false;
    bool selected_ = false;
    rgba background_{0, 0, 0, 1};
};

/// A cell of a custom content (type 50).
class table_cell_custom : public table_cell_base {
public:
    table_cell_custom() = default;
    int get_type() const override { return 50; }
};

/// A cell showing an icon and a label (type 49).
class table_cell : public table_cell_base {
public:
    /// The panel inside a cell that holds its label (type 9).
    class cell_item_container : public widget {
    public:
        cell_item_container();
    };

    explicit table_cell(int id);
    int get_type() const override { return 49; }
    label* cell_label() const { return label_; }
    icon* cell_icon() const { return icon_; }
    cell_item_container* inner_panel() const { return panel_; }

protected:
    cell_item_container* panel_ = nullptr;
    icon* icon_ = nullptr;
    label* label_ = nullptr;
};

/// A column or row header: a cell with a sort button before its label.
class table_header : public table_cell {
public:
    /// The header's sort arrow (type 2).
    class sort_button : public button {
    public:
        sort_button();
    };

    explicit table_header(int id);
    sort_button* get_sort_button() const { return sort_button_; }
    int sort_state_ = 0;
    bool sortable_ = false;
    bool needs_update_ = true;
    std::function<void(table_header&)> sort_callback_;

private:
    sort_button* sort_button_ = nullptr;
};

/// A table of cells (type 41).
class table : public container {
public:
    /// A row of cells (type 9), shaded by the parity of its index.
    class table_row : public widget {
    public:
        explicit table_row(int index);
        /// Selected rows take the accent colour, others the parity grey;
        /// kept at ten times the drawn intensity, as panel backgrounds are.
        void update_colours();
        int index() const { return index_; }
        rgba row_color_{1, 1, 1, 1};
        bool row_mode_ = false;
        bool selected_ = false;
        int selected_cell_ = invalid_id;

    private:
        int index_;
    };

    table(const std::string& name, int id);
    int get_type() const override { return 41; }
    /// The children, then the insertion line of an accepted row drag.
    void draw_children(const point& position, double alpha) override;
    /// The rows of the cell area, in order.
    std::vector<table_row*> rows() const;
    container* cell_area() const { return cell_area_; }
    container* row_header_strip() const { return row_strip_; }
    container* column_header_strip() const { return column_strip_; }
    /// Where a dragged row would go; -1 while none is dragged over.
    void set_drop_index(int index) { drop_index_ = index; }

    int row_header_width_ = 0;
    int column_header_height_ = 0;
    table_selection selection_;
    std::function<void(event)> cell_callback_;
    bool needs_relayout_ = true;
    bool cells_draggable_ = false;
    bool resizable_columns_ = false;
    bool sortable_ = false;
    bool row_reordering_ = false;
    /// 0 no row drops, 1 rows dropped between rows, 2 the same from other tables.
    int drop_mode_ = 0;

private:
    container* row_strip_ = nullptr;
    container* row_headers_ = nullptr;
    container* row_handles_ = nullptr;
    container* column_strip_ = nullptr;
    container* column_headers_ = nullptr;
    container* column_handles_ = nullptr;
    container* cell_area_ = nullptr;
    int drop_index_ = -1;
    std::map<int, int> sort_order_;
};

} // namespace kesa::kglui
