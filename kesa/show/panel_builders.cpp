#include "kesa/show/panel_builders.h"

#include "kesa/gl/ui/kglui/widgets.h"

namespace kesa::show {

kglui::label* make_caption_label(const std::string& text, int id)
{
    return new kglui::label(text + ": ", id);
}

kglui::widget* make_caption_row(const std::string& text)
{
    auto* row = new kglui::widget("", kglui::invalid_id, true, false, true, {0, 0});
    row->add_item(new kglui::label(text + ":", kglui::invalid_id));
    return row;
}

kglui::toggle* make_panel_toggle(const std::string& caption, int id, const panel_colors& colors, bool show_text,
                                 bool act_on_press, const std::string& tooltip)
{
    auto* t = new kglui::toggle(caption, id);
    t->set_colors(colors.free, colors.selected);
    t->show_text_flag() = show_text;
    t->set_action_on_mouse_down(act_on_press);
    if (!tooltip.empty())
        t->set_tooltip(tooltip);
    return t;
}

kglui::slider_ltc* make_ltc_slider(const std::string& name, double minimum, double maximum, int id)
{
    return new kglui::slider_ltc(name, id, minimum, minimum, maximum);
}

} // namespace kesa::show
