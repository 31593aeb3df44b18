#include "kesa/gl/ui/kglui/document_widget.h"

#include <md4c.h>

#include "kesa/font/font_manager.h"

namespace kesa::kglui {

namespace {

// The parser's callbacks; reading a document into items hooks in here.
int enter_block(MD_BLOCKTYPE, void*, void*) { return 0; }
int leave_block(MD_BLOCKTYPE, void*, void*) { return 0; }
int enter_span(MD_SPANTYPE, void*, void*) { return 0; }
int leave_span(MD_SPANTYPE, void*, void*) { return 0; }
int text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

widget* make_pane()
{
    auto* pane = new widget("", invalid_id, true, false, true, {0, 0});
    pane->set_edge_offset(0);
    return pane;
}

} // namespace

struct document_widget::parser_record {
    MD_PARSER parser{};
};

document_widget::document_widget(const std::string& name, int id, bool visible, bool title_bar_visible, bool fixed,
                                 point position)
    : widget(name, id, visible, title_bar_visible, fixed, position), parser_(std::make_unique<parser_record>())
{
    auto& fonts = font_manager::instance();
    current_style_.font_name = fonts.get_default_font_name();
    current_style_.font_size = fonts.get_default_font_size();

    set_layout_mode(1);
    update_size();
    set_scroll_modes(1, 1);
    update_size();
    side_pane_ = make_pane();
    content_ = make_pane();
    content_->set_item_spacing(0);
    content_->set_edge_offset(4);
    content_->set_forward_mouse(true);
    add_item(side_pane_);
    add_item(content_);

    const std::string bold = "Tahomabd.ttf";
    const std::string bullet = "\x95";
    auto style = [&](const std::string& font, int size, int h, int v, int indent, int spacing,
                     const std::string& prefix) {
        document_text_style s;
        s.font_name = font.empty() ? current_style_.font_name : font;
        s.font_size = size > 0 ? size : current_style_.font_size;
        s.horizontal_alignment = h;
        s.vertical_alignment = v;
        s.indent_level = indent;
        s.spacing = spacing;
        s.prefix = prefix;
        s.separator = prefix.empty() ? "" : " ";
        return s;
    };
    styles_[0] = style("", 0, 1, 0, 0, 2, "");
    styles_[1] = style("", 0, 1, 0, 0, 4, bullet);
    styles_[2] = style(bold, 24, 0, 0, 0, 10, "");
    styles_[3] = style(bold, 20, 1, 2, 0, 10, "");
    styles_[4] = style(bold, 14, 1, 2, 1, 10, bullet);
    styles_[5] = style(bold, 12, 1, 2, 2, 10, bullet);
    styles_[6] = style(bold, 11, 1, 2, 3, 10, bullet);
    styles_[7] = style(bold, 10, 1, 2, 4, 10, bullet);
    styles_[8] = style("", 14, 1, 0, 0, 2, "");

    MD_PARSER& p = parser_->parser;
    p.abi_version = 0;
    p.flags = 0;
    p.enter_block = enter_block;
    p.leave_block = leave_block;
    p.enter_span = enter_span;
    p.leave_span = leave_span;
    p.text = text;
    p.debug_log = nullptr;
    p.syntax = nullptr;
}

document_widget::~document_widget() = default;

bool document_widget::parser_ready() const
{
    const MD_PARSER& p = parser_->parser;
    return p.enter_block && p.leave_block && p.enter_span && p.leave_span && p.text;
}

} // namespace kesa::kglui
