// The settings of one server of the cluster: its outputs and its UI options.
// The application model's records; the fields the shell reads so far.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "kesa/win32/display_layout.h"

namespace kesa {

/// One output of a server.
struct sivrel_output {
    std::string name;
    std::string label; ///< shown when the name is empty
    std::int32_t id = 0;
    std::int32_t linked_primitive_id = -1;
    /// Custom size of the output; 0 or less: the projector resolution.
    std::int32_t c_width = 0;
    std::int32_t c_height = 0;
    /// Custom offset from the window's top-left corner; negative: none.
    std::int32_t o_x = -1;
    std::int32_t o_y = -1;
    /// Display identification shown on this output, and its intensity.
    bool dia = false;
    double dic = 1.0;
    std::int32_t linked_output = -1;
    /// Runtime value set by the remote calibration protocol; not saved.
    std::array<double, 3> remote_point{0.0, 0.0, 0.0};

    /// "<sivrel_output>" with its nine fields.
    void write_xml(std::ostream& os) const;
    /// Reads "<sivrel_output>" (or the older "<projector_data>"); another
    /// element leaves the stream and the record as they were.
    void read_xml(std::istream& is);
};

/// The window and display options of a server.
struct ui_options {
    std::int32_t projector_x_offset = 1920;
    std::int32_t projector_resolution_x = 1920;
    std::int32_t projector_resolution_y = 1080;
    bool custom_projector_resolution = false;
    std::int32_t controller_resolution_x = 1920;
    std::int32_t controller_resolution_y = 1080;
    bool draw_canvas_view = true;
    std::int32_t view_arrangement = 1;
    /// The canvas view: 1 "Full", 3 "3D", 5 "Split", 7 "Split inverted".
    /// Kept in memory only: every load starts in the Full view.
    std::int32_t canvas_view_mode = 1;
    bool custom_controller_resolution = false;
    bool auto_move_windows = false;
    bool force_foreground_application = false;
    bool disable_sleep_mode = false;
    bool output_sdi = false;
    /// The displays and their frames as the views last found them.
    std::vector<kesa::display_split> display_split{};

    /// "<ui_options>" with its twelve one-line fields.
    void write_xml(std::ostream& os) const;
    void read_xml(std::istream& is);
};

/// The settings of one server.
class sivrel_data {
public:
    sivrel_data() = default;
    explicit sivrel_data(std::string name) : name_(std::move(name)) {}

    const std::string& get_name() const { return name_; }
    void set_name(const std::string& name) { name_ = name; }
    std::int32_t canvas_width = 1280;
    std::int32_t canvas_height = 1024;
    /// 0 Controller, 1 Display Master, 2 Display, 3 Dravel.
    std::int32_t sivrel_type = 2;
    bool auto_window_creation = true;
    bool letter_boxed_window = false;
    ui_options options;
    std::vector<sivrel_output> outputs;

    bool triple_buffering = false;
    std::int32_t msaa = 0;
    std::int32_t context_type = 0;
    std::int32_t next_generate_projector_id = 0;

    void set_ui_options(const ui_options& o) { options = o; }
    /// Appends an output named after the server and a two-digit number.
    sivrel_output& add_output();

    /// "<sivrel_data>": outputs, options (wrapped twice), name and settings.
    void write_xml(std::ostream& os) const;
    /// Reads a "<sivrel_data>" element, replacing the outputs and repairing
    /// negative or repeated output ids; another element changes nothing.
    void read_xml(std::istream& is);

private:
    std::string name_;
};

} // namespace kesa
