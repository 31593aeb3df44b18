#include "kesa/gl/texture_panel.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "kesa/gl/tex_manager.h"

namespace kesa::gl {

namespace {

constexpr std::int32_t icon_limit = 200;

} // namespace

std::vector<texture_panel_row> collect_texture_panel_rows()
{
    std::map<std::uint32_t, std::unique_ptr<texture>> by_name;
    if (tex_manager* manager = tex_manager::get_if_alive()) {
        // Copies are taken under the manager's lock, while every tracked
        // handle is alive; copies are not tracked themselves.
        manager->visit_tracked([&by_name](const texture& t) {
            if (t.is_valid())
                by_name[t.get_shared()->gl_id_] = t.clone();
        });
    }
    std::vector<texture_panel_row> rows;
    for (auto& [name, handle] : by_name) {
        if (!handle || !handle->is_a(texture::type_rectangle))
            continue;
        texture_panel_row row;
        row.gl_name = name;
        row.width = handle->get_width();
        row.height = handle->get_height();
        if (row.width >= 1 && row.height >= 1) {
            row.icon_width = std::min(row.width, icon_limit);
            row.icon_height = static_cast<std::int32_t>(static_cast<double>(row.height) / row.width * row.icon_width);
        }
        row.label = "id: " + std::to_string(name) + " size: " + std::to_string(row.width) + "x" +
                    std::to_string(row.height);
        row.handle = std::move(handle);
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace kesa::gl
