// The table control: rows of cells under a column header strip and beside a
// row header strip, with splitters to resize rows and columns, sort arrows
// on the headers, a selection by rows, columns or cells, and rows that can
// be dragged to another place. The table never sorts: a sort click asks the
// owner to refill the rows. Every edit only marks the table; the next draw
// lays it out once.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::gl {
class texture_ui;
}

namespace kesa::kglui {

/// The toolkit's size of small square buttons (14 x 14 until changed),
/// shared by every table header.
point& small_button_size();

/// A (row, column) position in a table.
using cell_position = std::pair<int, int>;

/// Which rows, columns or cells of a table are selected. Every selected
/// item is kept as a (row, column) pair in both maps, whatever the mode;
/// the row modes read the keys of `by_row_`, the column modes those of
/// `by_column_`, the cell modes both.
class table_selection {
public:
    /// 0 none, 1 one row, 2 rows, 3 one column, 4 columns, 5 one cell, 6 cells.
    int mode_ = 0;
    cell_position current_{0, 0};
    std::map<int, std::set<int>> by_row_;
    std::map<int, std::set<int>> by_column_;
    bool changed_ = true;

    void set_mode(int mode);
    int mode() const { return mode_; }
    void clear();
    /// Clears first in the one-item modes (1, 3, 5).
    void add(int row, int column);
    void add_list(const std::vector<cell_position>& pairs);
    void add_all(const std::vector<cell_position>& pairs) { add_list(pairs); }
    /// Empties both maps (the current pair kept), then adds each pair.
    void set_list(const std::vector<cell_position>& pairs);
    void select_only(int row, int column);
    void remove(int row, int column);
    cell_position current() const { return current_; }
    std::vector<int> rows() const;
    std::vector<int> columns() const;
    std::vector<cell_position> cells() const;
    bool contains_cell(int row, int column) const;
    /// By the mode: the row, the column or the cell is selected.
    bool is_selected(int row, int column) const;
    bool contains(int row, int column) const { return is_selected(row, column); }
    bool empty() const { return by_row_.empty(); }

private:
    void empty_maps();
    void insert(int row, int column);
};

/// The common part of table cells: a panel the table sizes, colours and
/// listens to (abstract).
class table_cell_base : public widget {
public:
    table_cell_base();
    int get_type() const override = 0;
    /// Press, release, double click and moves become cell events (1, 2, 5,
    /// 4, and 34 once the pointer left the press point by more than 2 pixels).
    bool on_mouse_event(const mouse_event& e) override;
    void on_mouse_enter(const point& local) override;
    void on_mouse_leave() override;
    /// Gives the cell its column's width and its row's height.
    virtual void arrange(int width, int height) = 0;
    /// The background plus the selected (0.2) and hover (0.1) tints.
    virtual void update_colors();
    void set_background_color(const rgba& c);
    void set_cell_color(const rgba& c) { set_background_color(c); }
    void set_cell_id(int id);
    /// The cell must be arranged again at the next layout.
    void mark_changed();

    int cell_id_ = invalid_id;
    bool highlight_enabled_ = false;
    bool draggable_ = false;
    rgba base_color_{0, 0, 0, 1};
    bool selected_ = false;
    bool changed_ = true;

protected:
    /// Sends the event of one mouse record; false for the wheel.
    bool cell_mouse(const mouse_event& e);
    void set_drawn_colors(const rgba& drawn);
    /// The widget's enter or leave, passed on to the row, then the tints and event 39 or 40.
    void hover_changed(bool entered, const point& local);
};

/// A cell that the owner fills with its own controls (type 50).
class table_cell_custom : public table_cell_base {
public:
    table_cell_custom() = default;
    int get_type() const override { return 50; }
    void arrange(int width, int height) override;
};

/// A cell showing an icon and a label (type 49).
class table_cell : public table_cell_base {
public:
    /// The panel inside a cell that holds its label and the owner's
    /// controls (type 9); hovering it counts as hovering the cell.
    class cell_item_container : public widget {
    public:
        cell_item_container();
        void on_mouse_enter(const point& local) override;
        void on_mouse_leave() override;
    };

    table_cell();
    explicit table_cell(int id);
    int get_type() const override { return 49; }
    /// The label's text; an equal text leaves the cell unchanged.
    void set_text(const std::string& text) override;
    /// 0 centre, 1 start, 2 end; places the icon and the inner panel.
    void set_text_alignment(const int& horizontal, const int& vertical) override;
    void set_alignment(int horizontal, int vertical) { set_text_alignment(horizontal, vertical); }
    void arrange(int width, int height) override;

    label* get_label() const { return label_; }
    label* cell_label() const { return label_; }
    icon* cell_icon() const { return icon_; }
    cell_item_container* inner_panel() const { return item_container_; }
    void set_label_style(int style);
    void set_editable(bool on);
    void set_icon_offset(int inset);
    void set_panel_enabled(bool on);
    /// Shares the picture with the icon; null or an invalid picture empties it.
    void set_icon_texture(const gl::texture_ui* picture);

    icon* icon_ = nullptr;
    label* label_ = nullptr;
    cell_item_container* item_container_ = nullptr;
    int text_inset_ = 0;
    bool always_show_icon_ = false;
};

/// A column or row header: a text cell with a sort arrow before its label.
class table_header : public table_cell {
public:
    /// The header's sort arrow (type 2), whose hover is the header's too.
    class sort_button : public button {
    public:
        sort_button();
        void on_mouse_enter(const point& local) override;
        void on_mouse_leave() override;

    private:
        bool changed_cursor_ = false;
    };

    explicit table_header(int id);
    ~table_header() override;
    /// A left press on a sortable header sorts; everything else is a cell's.
    bool on_mouse_event(const mouse_event& e) override;
    /// Never narrower than its text, its arrow and 8 pixels.
    void set_width(int width) override;
    /// Hover tint only, and only when sortable or highlighted.
    void update_colors() override;
    /// Arrow up (1), down (2) or hidden (0); shown only when sortable.
    void update_sort_icon();
    void set_sort_direction(int state);
    void set_column_flag(int value);
    sort_button* get_sort_button() const { return sort_button_; }

    sort_button* sort_button_ = nullptr;
    std::function<void(const mouse_event&)> sort_callback_;
    bool sortable_ = false;
    int sort_state_ = 0;
    int column_flag_ = 0;
};

/// A table of cells (type 41).
class table : public container {
public:
    /// A row of cells (type 9), shaded by the parity of its index.
    class table_row : public widget {
    public:
        explicit table_row(int index);
        /// Selected rows in row mode take the accent colour, others the
        /// parity grey; kept at ten times the drawn intensity.
        void update_colors();
        void update_colours() { update_colors(); }
        void on_mouse_enter(const point& local) override;
        void on_mouse_leave() override;
        int index() const { return index_; }

        int index_;
        rgba base_color_{1, 1, 1, 1};
        bool row_mode_ = false;
        bool selected_ = false;
    };

    /// Makes the cell of a new (row, column).
    using cell_factory = std::function<table_cell_base*(int row, int column)>;

    /// A handle on a cell, header or the selection: writes through it mark
    /// the table for layout when the handle goes. Missing objects are
    /// shared dummies whose changes are lost.
    template <class T>
    class cell_ref {
    public:
        cell_ref(T* object, table* owner) : object_(object), owner_(owner) {}
        cell_ref(const cell_ref&) = delete;
        cell_ref& operator=(const cell_ref&) = delete;
        ~cell_ref()
        {
            if (owner_ && object_->changed_)
                owner_->layout_dirty_ = true;
        }
        T* operator->() const { return object_; }
        T& operator*() const { return *object_; }
        T* get() const { return object_; }
        bool is_dummy() const { return owner_ == nullptr; }

    private:
        T* object_;
        table* owner_;
    };

    table(const std::string& name, int id);
    int get_type() const override { return 41; }

    // ---- structure ----
    int row_count() const;
    int column_count() const;
    void resize(int rows, int columns);
    void set_row_count(int rows) { resize(rows, column_count()); }
    void set_column_count(int columns) { resize(row_count(), columns); }
    /// Every row holds one cell per column.
    void sync_cells();
    /// Appends a row of custom cells (grey 0.5) at `position` of the body.
    void insert_custom_row(int position, int height);
    void set_cell_factory(cell_factory f) { cell_factory_ = std::move(f); }
    /// The rows of the body, in order.
    std::vector<table_row*> rows() const;
    widget* cell_area() const { return body_; }
    widget* body() const { return body_; }
    widget* row_header_group() const { return row_header_group_; }
    widget* column_header_group() const { return column_header_group_; }
    widget* row_headers() const { return row_headers_; }
    widget* column_headers() const { return column_headers_; }
    widget* row_splitters() const { return row_splitters_; }
    widget* column_splitters() const { return column_splitters_; }
    line* row_splitter(int row) const;
    line* column_splitter(int column) const;

    // ---- accessors ----
    /// (-1, c) is column header c, (r, -1) row header r.
    cell_ref<table_cell> cell(int row, int column);
    cell_ref<table_cell_custom> custom_cell(int row, int column);
    cell_ref<table_header> header(int column);
    cell_ref<table_header> row_header(int row);
    cell_ref<table_selection> selection();
    /// The body cell itself (text or custom), null when missing.
    table_cell_base* cell_at(int row, int column) const;
    table_header* column_header_at(int column) const;
    table_header* row_header_at(int row) const;
    const table_selection& get_selection() const { return selection_; }

    // ---- setters ----
    void set_row_header_width(int width);
    void set_column_header_height(int height);
    int row_header_width() const { return row_header_width_; }
    int column_header_height() const { return column_header_height_; }
    void set_selection_mode(int mode);
    void set_cells_draggable(bool on);
    void set_resizable(bool on);
    void set_sortable(bool on);
    void set_rows_reorderable(bool on);
    /// Shows or hides a row, its header and its splitter.
    void set_row_visible(int row, bool visible);
    void set_row_height(int row, int height);
    void set_column_width(int column, int width);
    void hold_updates();
    void release_updates();
    bool layout_dirty() const { return layout_dirty_; }

    // ---- layout and drawing ----
    void update_layout();
    void relayout() { update_layout(); }
    /// Body bounds from the table's size, then the container's layout.
    void compute_layout() override;
    void on_draw(const point& position, double alpha) override;
    /// The children, then the reorder drop line.
    void draw_children(const point& position, double alpha) override;

    // ---- interaction ----
    /// A cell's mouse event: kind 0 body cell, 1 row header (or a whole
    /// row), 2 column header (or a whole column).
    void on_cell_mouse(int row, int column, int kind, const event& e);
    void on_column_header_event(int column, const event& e);
    void on_row_header_event(int row, const event& e);
    void on_header_sort_click(int index, bool is_column);
    void on_splitter_event(int index, bool is_column, const event& e);
    bool on_key(int key, const int& phase) override;
    void scroll_to_row(int row);
    /// Widens a column (or heightens a row) to its widest text; never shrinks.
    void fit_to_content(int index, bool is_column);
    void fit_to_contents(int index, bool is_column) { fit_to_content(index, is_column); }
    void clear_sort_indicators();
    void start_drag();
    bool accepts_drop(const drag_payload& drag) const override;
    void on_drag_over(const drag_payload& drag, const point& position) override;
    void on_drag_leave() override;
    void on_drop(const drag_payload& drag, const point& position) override;
    void autoscroll_drag();
    void move_selected_rows(int target);
    /// Forwards a text cell's edit (event 7) as the table's event.
    void on_child_event(const event& e);
    event make_selection_event(int event_type) const;
    void raise_selection_event(int event_type);
    void select_only(int row, int column, int kind);
    void select_add(int row, int column, int kind);
    void select_remove(int row, int column, int kind);
    void select_range(int row, int column, int kind, bool extend);
    void select_range_replacing(int row, int column, int kind);
    void select_range_extending(int row, int column, int kind);
    /// What a selection operation covers: one cell, a whole row or a whole column.
    enum event_origin { cell_origin = 0, row_origin = 1, column_origin = 2 };
    void add_to_selection(cell_position p, event_origin origin) { select_add(p.first, p.second, origin); }
    void set_selection(cell_position p, event_origin origin) { select_only(p.first, p.second, origin); }
    void remove_from_selection(cell_position p, event_origin origin) { select_remove(p.first, p.second, origin); }
    /// Where a reorder drop would land; -1 while none hovers.
    int drop_row() const { return drop_row_; }
    void set_drop_row(int row) { drop_row_ = row; }
    bool drop_indicator_shown() const { return drop_indicator_; }

    int row_header_width_ = 0;
    int column_header_height_ = 0;
    table_selection selection_;
    cell_factory cell_factory_;
    bool layout_dirty_ = true;
    bool cells_draggable_ = false;
    bool resizable_ = false;
    bool sortable_ = false;
    bool rows_reorderable_ = false;
    bool press_selection_empty_ = false;
    bool press_on_selected_ = false;

    /// (event type, modifiers, was selected, selection empty, button).
    using click_key = std::tuple<int, int, bool, bool, int>;
    using click_action = void (table::*)(int row, int column, int kind);

private:
    table_header* make_header(int index, bool is_column);
    line* make_splitter(int index, bool is_column);
    /// Points a header's clicks and sort clicks at its position.
    void wire_header(table_header& h, int index, bool is_column);
    void build_click_rules();
    /// The table's event about one header: index and the header's text.
    event header_event(int event_type, int index, const table_header& h) const;
    std::vector<cell_position> targets(int row, int column, int kind) const;
    bool is_reorder_drag(const drag_payload& drag) const;
    void suspend_parts();
    void resume_parts(bool refresh);

    widget* row_header_group_ = nullptr;
    widget* row_headers_ = nullptr;
    widget* row_splitters_ = nullptr;
    widget* column_header_group_ = nullptr;
    widget* column_headers_ = nullptr;
    widget* column_splitters_ = nullptr;
    widget* body_ = nullptr;
    mutable int drop_row_ = -1;
    bool drop_indicator_ = false;
    std::map<click_key, void (table::*)(int, int, int)> click_rules_;
};

} // namespace kesa::kglui
