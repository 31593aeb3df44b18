// The data of the editor's texture list panel: one row per live rectangle
// texture of the texture manager, by GL name, with the size of its icon and
// its label. The panel itself is built from these rows by the UI toolkit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kesa/gl/texture.h"

namespace kesa::kglui {
class container;
} // namespace kesa::kglui

namespace kesa::gl {

/// The toolkit id of the texture list panel.
inline constexpr std::int32_t texture_panel_item_id = 10141002;

struct texture_panel_row {
    std::uint32_t gl_name = 0;
    /// Shares the texture's record while the row is shown.
    std::unique_ptr<texture> handle;
    std::int32_t width = 0;
    std::int32_t height = 0;
    /// min(width, 200) wide, keeping the aspect; 200 x 200 for a texture
    /// narrower or lower than one texel.
    std::int32_t icon_width = 200;
    std::int32_t icon_height = 200;
    /// "id: <name> size: <width>x<height>"
    std::string label;
};

/// The rows of the panel: of the tracked handles with a valid record, one per
/// GL name in ascending order (the handle met last wins), kept when it is a
/// rectangle texture.
std::vector<texture_panel_row> collect_texture_panel_rows();

/// Refills the texture list panel with an icon and a label per row; a panel
/// that is hidden or maximised is emptied instead. Needs a current GL context.
void update_texture_panel(kglui::container& panel);

} // namespace kesa::gl
