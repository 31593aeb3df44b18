// The curve editor's facade: named, coloured curves held by id, the
// current one, the value range the editor's unit square stands for, the
// "Curve Editor" panel around the editing canvas, the panel's events turned
// into edits, and the import and export of the current curve as .crv files.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "kesa/gl/splines/curve_interface.h"

namespace kesa::kglui {
class event;
}

namespace kesa::gl::splines {

class curve_editor_widget;

class curve_editor_interface {
public:
    explicit curve_editor_interface(std::string name);
    virtual ~curve_editor_interface();
    curve_editor_interface(const curve_editor_interface&) = delete;
    curve_editor_interface& operator=(const curve_editor_interface&) = delete;

    void add_curve(const curve_entry& entry);
    curve_interface get_curve(std::int32_t id) const;
    bool has_curve(std::int32_t id) const { return curves_.count(id) != 0; }
    void set_current_curve(std::int32_t id);
    void set_current_curve_color(double r, double g, double b, double a);
    void set_current_curve_points(const curve_interface& curve);
    void set_current_curve_enabled(bool on);
    void set_range(double min_x, double max_x, double min_y, double max_y);
    void set_name(const std::string& name);
    void set_grid_divisions(std::int32_t n);
    /// The widget takes a copy of the current curve and re-fits its handles.
    void refresh_widget();
    /// The Position, range and ease-point controls follow the current state.
    void refresh_panel();
    /// Two diagonal points (0, 0) and (1, 1) with handles at thirds.
    void reset_curve(std::int32_t id);

    /// Builds the hidden "Curve Editor" panel with ids from `base_id` on.
    void build_panel(std::int32_t base_id);
    /// Handles the panel's events (ids base + 2 to base + 25).
    bool on_event(const kglui::event& e);

    /// Reads a .crv file into the current curve and takes its range.
    void on_import(const std::string& path);
    /// Writes the current curve to a .crv file.
    void on_export(const std::string& path);
    void open_import_dialog(const kglui::event& e);
    void open_export_dialog(const kglui::event& e);

    std::int32_t base_id() const { return base_id_; }
    std::int32_t current_curve_id() const { return current_curve_id_; }
    curve_editor_widget* widget() const { return widget_; }
    double min_x() const { return min_x_; }
    double max_x() const { return max_x_; }
    double min_y() const { return min_y_; }
    double max_y() const { return max_y_; }

private:
    // The widget's curve becomes a copy of the current entry.
    bool copy_to_widget();
    void zoom(const kglui::event& e);
    void pan(const kglui::event& e);
    void take_curve_text(const kglui::event& e);
    // The toolkit's dialog (answered by event) or the desktop's (answered at once).
    void open_file_dialog(const kglui::event& e, bool save);

    std::int32_t base_id_ = -1;
    std::string name_;
    std::map<std::int32_t, curve_entry> curves_;
    std::int32_t current_curve_id_ = -1;
    curve_editor_widget* widget_ = nullptr;
    double min_x_ = 0.0;
    double max_x_ = 1.0;
    double min_y_ = 0.0;
    double max_y_ = 1.0;
};

} // namespace kesa::gl::splines
