// The texture list panel: pairs of an icon and a label, reused from one
// frame to the next, one pair per live rectangle texture.
#include <algorithm>

#include "kesa/gl/texture_panel.h"
#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::gl {

namespace {

constexpr int no_id = -999999999;
constexpr int type_icon = 29;
constexpr int type_label = 21;

/// The panel's child at `index` when it has `type`; otherwise a new item of
/// that kind put in its place.
template <class Item>
Item* child_of_type(kglui::container& panel, int index, int type)
{
    kglui::item* existing = panel.child_at(index);
    if (existing && existing->get_type() == type)
        return static_cast<Item*>(existing);
    if (existing)
        panel.remove_child(existing, true);
    auto* made = new Item("", no_id);
    panel.insert_item(index, made);
    return made;
}

} // namespace

void update_texture_panel(kglui::container& panel)
{
    if (!kglui::item::is_shown(&panel) || panel.is_maximized()) {
        panel.clear_children(false);
        return;
    }
    panel.set_edge_offset(18);
    panel.set_item_spacing(18);
    panel.set_max_size(panel.get_max_size().x, 600);
    panel.set_child_alignment(0);

    int used = 0;
    for (texture_panel_row& row : collect_texture_panel_rows()) {
        auto* picture = child_of_type<kglui::icon>(panel, used, type_icon);
        // The icon draws 2D pictures: the rectangle texture is drawn into
        // one (reused while its size holds).
        texture_ui shown(false);
        if (picture->texture())
            shown.assign(*picture->texture());
        shown.cpy_from_tex(*row.handle);
        picture->set_texture(shown, false);
        picture->set_size(row.icon_width, row.icon_height);
        auto* text = child_of_type<kglui::label>(panel, used + 1, type_label);
        text->set_size(200, 20);
        text->set_text(row.label);
        used += 2;
    }
    while (static_cast<int>(panel.child_count()) > used)
        panel.remove_child_at(static_cast<int>(panel.child_count()) - 1, true);
}

} // namespace kesa::gl
