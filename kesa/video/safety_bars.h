// The safety-bar overlay of video inputs: its elements (circle, ellipse,
// title-safe lines, middle cross, border, thirds, background), the panel
// event handler that edits them, and the fragment program that draws them
// over the input picture.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace kesa::kglui {
class event;
}

namespace kesa::video {

/// The overlay program's source text (entry "main"). Uniforms in order:
/// circle, ellipse, title_safe, middle_cross, border, thirds, background
/// (rgb colour, a: on when not 0), u_resolution, thickness_offset, texture.
extern const std::string safety_bars_program_source;

class safety_bars {
public:
    struct element {
        std::array<double, 4> color{0.0, 0.0, 0.0, 0.0};
        int enabled = 0;
        std::string name;
    };

    /// Element indices and their names.
    enum index : int { circle = 0, ellipse, title_safe, middle_cross, border, thirds, background };
    static const char* element_name(int index);

    /// Opens the toolkit's colour picker (title, colour, target id, target
    /// name, second id, second name); the owner binds it to its interface.
    using picker_opener = std::function<void(const std::string&, const std::array<double, 4>&, int,
                                             const std::string&, int, const std::string&)>;

    safety_bars();

    /// The panel handler: item id minus the base id picks the field.
    void on_event(const kglui::event& e);

    void set_base_id(int id) { base_id_ = id; }
    int get_base_id() const { return base_id_; }
    void set_picker_opener(picker_opener opener) { open_picker_ = std::move(opener); }

    bool enabled = false;
    bool display_ident = false;
    float line_thickness = 1.0f;
    std::map<int, element> elements;

private:
    int base_id_ = 0;
    picker_opener open_picker_;
};

} // namespace kesa::video
