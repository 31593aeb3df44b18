#include "kesa/gl/ui/kglui/viewer_3d_widget.h"

#include "kesa/gl/texture.h"

namespace kesa::kglui {

viewer_widget::viewer_widget(const std::string& name, int id) : container(name, id, true, false, true, {0, 0}) {}

viewer_3d_widget::viewer_3d_widget(const std::string& name, int id)
    : viewer_widget(name, id), texture_(std::make_unique<gl::texture_rectangle>(true)),
      mode_combo_(std::make_unique<combo>("View Control Mode", invalid_id))
{
    combo& c = *mode_combo_;
    // The combo belongs to the viewer without being one of its children, so
    // that the layout never places it.
    c.set_parent(this);
    const std::pair<const char*, int> modes[] = {{"orbit mode", 2}, {"dolly mode", 4},  {"pan mode", 5},
                                                 {"look at mode", 1}, {"travel mode", 3}, {"zoom mode", 6},
                                                 {"Reset View", 7}};
    for (const auto& [text, value] : modes)
        c.add_entry(text, value);
    c.set_color({0.4, 0.4, 0.4, 1});
    c.set_pressed_color({0.4, 0.4, 0.4, 1});
    c.set_use_theme_colors(false);
    // Adding the entries made the first one current; the mode decides.
    c.select_value(control_mode_);
    c.set_position(0, 0);
    c.set_placement(0);
    c.set_visible(false);
    c.set_callback([this](event e) { on_view_mode_chosen(e); });
}

viewer_3d_widget::~viewer_3d_widget()
{
    // The combo is no child: detach it before the container tears down.
    mode_combo_->set_parent(nullptr);
    mode_combo_.reset();
}

void viewer_3d_widget::on_drag_over(const drag_payload& drag, const point& position)
{
    item::on_drag_over(drag, position);
    if (drop_hover_)
        drop_pointer_ = position;
}

void viewer_3d_widget::on_drop(const drag_payload& drag, const point& position)
{
    item::on_drop(drag, position);
    if (drop_callback_)
        drop_callback_(*this, drag, position, model_view_matrix_, projection_matrix_, viewport_);
}

} // namespace kesa::kglui
