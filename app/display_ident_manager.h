// Display identification: which outputs show their identification picture
// instead of their content, and the picture itself.
#pragma once

#include <cstdint>
#include <string>

namespace kesa {

class data;
struct sivrel_output;

namespace display_ident {

class display_ident_renderer {
public:
    /// Fills the current viewport with the output's identification colour
    /// at `intensity` (0..1). The reference size is the projector's.
    void render_output(const sivrel_output& output, const std::string& name, double intensity,
                       std::int32_t reference_width, std::int32_t reference_height, std::int32_t width,
                       std::int32_t height);
    /// The colour of an output's picture at full intensity: one of a fixed
    /// set chosen by the output's id, so neighbours tell apart.
    static void ident_color(std::int32_t output_id, float rgb[3]);
};

/// Built with the project data it belongs to; one per project.
class display_ident_manager {
public:
    explicit display_ident_manager(data& owner) : owner_(owner) {}
    display_ident_manager(const display_ident_manager&) = delete;
    display_ident_manager& operator=(const display_ident_manager&) = delete;

    data& get_data() { return owner_; }
    display_ident_renderer& renderer() { return renderer_; }

    /// Every output identifies itself while the switch is on, whatever its
    /// own flag says.
    bool force_display_ident = false;

private:
    data& owner_;
    display_ident_renderer renderer_;
};

} // namespace display_ident
} // namespace kesa
