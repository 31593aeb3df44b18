// The label as a display control: its text laid out into display lines
// (cut at line breaks, word-wrapped in mode 8), its size, styles, drawing
// (framed, skin, search field, edit look), hover, incoming text events and
// its element.
#include <GL/glew.h>

#include <algorithm>
#include <istream>
#include <ostream>

#include "kesa/gl/gl_vertex.h"
#include "kesa/gl/state_keeper.h"
#include "kesa/gl/texture.h"
#include "kesa/gl/ui/kglui/control_draw.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"
#include "kesa/kesa_utils.h"
#include "kesa/system/desktop.h"

namespace kesa::kglui {

namespace {

constexpr const char* source = "kesa/gl/ui/kglui/label_impl";
constexpr std::uint32_t ibeam_cursor = 32513;
constexpr std::uint32_t arrow_cursor = 32512;
constexpr int search_inset = 3;
constexpr int search_gap = 5;

bool is_text_style(int style)
{
    return style == 15 || style == 16 || style == 18 || style == 46 || style == 95 || style == 185;
}

int measure(const std::string& text, const font_description& font)
{
    auto& fonts = font_manager::instance();
    return fonts.get_font(font) ? fonts.text_width(text, font) : 0;
}

label_line make_line(std::string text, int width)
{
    label_line l;
    l.label_string_ = std::move(text);
    l.label_width = width;
    return l;
}

// Whether a cut may fall after byte i (not inside a UTF-8 sequence).
bool cut_allowed(const std::string& s, std::size_t i)
{
    return i + 1 >= s.size() || (static_cast<unsigned char>(s[i + 1]) & 0xC0) != 0x80;
}

int texture_width(int type)
{
    gl::texture* t = draw::skin_picture(type, 1);
    return t ? t->width() : -1;
}

} // namespace

label::label(const std::string& text, int id) : item(text, id)
{
    set_style(46);
    text_mode_ = label_text_mode::plain;
    apply_text(text);
    if (text_as_tooltip_)
        set_tooltip(text);
}

label::label(const label& o)
    : item(o), editable_(o.editable_), editing_(o.editing_), skip_next_char_(o.skip_next_char_),
      selection_anchor_(o.selection_anchor_), caret_pos_(o.caret_pos_), blink_counter_(o.blink_counter_),
      mouse_selecting_(o.mouse_selecting_), text_margin_x_(o.text_margin_x_), text_margin_y_(o.text_margin_y_),
      validation_regex_(o.validation_regex_), text_mode_(o.text_mode_), placeholder_text_(o.placeholder_text_),
      label_text_lines_(o.label_text_lines_)
{
}

label::~label()
{
    // The edit ends with the label: its text still goes out, but only through
    // the interface's queue, where an action bound to this dying label (a
    // title or value editor's callback) is dropped instead of run.
    if (editing_)
        send_text_event();
}

void label::send_text_event()
{
    event e;
    e.type = get_type();
    e.id = id_;
    e.event_type = 7;
    e.s_value = text_;
    e.s_data = text_before_edit_;
    fill_event(std::move(e));
}

void label::set_text(const std::string& text)
{
    if (editable_ && editing_)
        return;
    if (text == text_)
        return;
    apply_text(text);
    if (text_as_tooltip_)
        set_tooltip(text);
}

void label::set_style(int style)
{
    if (is_text_style(style)) {
        show_text_ = true;
        if (style == 185)
            text_alignment_ = {1, 0};
    } else {
        show_text_ = false;
        if (gl::texture* t = draw::skin_picture(style, 1); t && t->width() > 0 && t->height() > 0)
            set_size(t->width(), t->height());
    }
    style_ = style;
}

void label::set_text_mode(int mode)
{
    text_mode_ = mode;
    apply_text(text_);
}

void label::set_text_with_mode(int mode, const std::string& placeholder)
{
    set_text_mode(mode);
    placeholder_text_ = placeholder;
}

void label::set_editable(bool on)
{
    editable_ = on;
    cursor_ = static_cast<int>(on ? ibeam_cursor : arrow_cursor);
}

void label::set_editing(bool on)
{
    if (on == editing_)
        return;
    editing_ = on;
    if (on) {
        skip_next_char_ = true;
        text_before_edit_ = text_;
        blink_counter_ = 0;
        selection_anchor_ = 0;
        caret_pos_ = static_cast<int>(text_.size());
        if (text_mode_ == label_text_mode::number_pair)
            if (const auto blank = text_.find(' '); blank != std::string::npos)
                caret_pos_ = static_cast<int>(blank);
        mouse_selecting_ = false;
        return;
    }
    convert_edited_text();
    apply_text(text_);
    system::set_cursor(system::get_mouse(), arrow_cursor);
    send_text_event();
}

point label::get_size() const
{
    if (editable_ && editing_)
        return {std::max(size_.x, text_size_.x + 8), std::max(size_.y, text_size_.y)};
    return size_;
}

// ---- layout ----

void label::apply_text(const std::string& text)
{
    text_ = text;
    display_text_ = text;
    label_text_lines_.clear();
    auto& fonts = font_manager::instance();
    const bool has_font = fonts.get_font(font_) != nullptr;
    if (text_mode_ == label_text_mode::multi_line || text_mode_ == label_text_mode::wrapped) {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = text.find('\n', start);
            for (auto& l : split_line(text.substr(start, end == std::string::npos ? end : end - start)))
                label_text_lines_.push_back(std::move(l));
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    } else {
        std::string one = text;
        std::replace(one.begin(), one.end(), '\n', ' ');
        const int w = measure(one, font_);
        label_text_lines_.push_back(make_line(std::move(one), w));
    }
    int widest = 0;
    for (const auto& l : label_text_lines_)
        widest = std::max(widest, l.label_width);
    const int font_h = has_font ? fonts.get_line_height(font_) : 0;
    text_size_ = {widest, font_h * static_cast<int>(label_text_lines_.size()) + 2 * text_margin_y_};
    fit_to_text();
}

void label::fit_to_text()
{
    if (fitting_)
        return;
    fitting_ = true;
    if (auto_size_) {
        size_.x = std::min(std::max(text_size_.x + 8, min_size_.x), max_size_.x);
        size_.y = std::min(std::max(text_size_.y, min_size_.y), max_size_.y);
    }
    if (parent_)
        parent_->update_size();
    fitting_ = false;
}

std::vector<label_line> label::split_line(const std::string& s)
{
    KESA_ASSERT(s.find('\n') == ::std::string::npos);
    std::vector<label_line> result{make_line(s, measure(s, font_))};
    if (text_mode_ == label_text_mode::wrapped && font_manager::instance().get_font(font_))
        result = wrap_lines(result, get_width() - text_margin_x_, font_);
    return result;
}

std::vector<label_line> label::wrap_lines(const std::vector<label_line>& lines, int available,
                                          const font_description& font)
{
    auto width = [&font](const std::string& s) { return measure(s, font); };
    const int o = 2 * width("O");
    const int word_limit = available - o;
    const int char_limit = available - 2 * o;
    std::vector<label_line> out;
    for (const label_line& in : lines) {
        const std::string& t = in.label_string_;
        if (in.label_width < word_limit || t.empty()) {
            out.push_back(in);
            continue;
        }
        std::size_t s = 0;
        std::size_t q = 0;
        std::string kept;
        int kept_width = 0;
        std::size_t kept_end = 0;
        while (s < t.size()) {
            const std::size_t b = t.find(' ', q + 1);
            const bool more = b != std::string::npos;
            const std::size_t end = more ? b + 1 : t.size();
            std::string candidate = t.substr(s, end - s);
            const int cw = width(candidate);
            if (cw < word_limit) {
                if (!more) {
                    out.push_back(make_line(std::move(candidate), cw));
                    break;
                }
                kept = std::move(candidate);
                kept_width = cw;
                kept_end = end;
                q = b;
                continue;
            }
            if (!kept.empty()) {
                // Several words: the line ends after the last word that fitted.
                out.push_back(make_line(std::move(kept), kept_width));
                kept.clear();
                s = kept_end;
                q = s;
                continue;
            }
            // One word alone too wide: pieces of at least the character limit;
            // at least one character goes whatever the font measures.
            std::size_t piece_start = 0;
            for (std::size_t i = 0; i < candidate.size(); ++i) {
                if (!cut_allowed(candidate, i))
                    continue;
                std::string piece = candidate.substr(piece_start, i + 1 - piece_start);
                const int pw = width(piece);
                if (pw >= char_limit) {
                    out.push_back(make_line(std::move(piece), pw));
                    piece_start = i + 1;
                }
            }
            if (piece_start == 0) {
                std::size_t n = 1;
                while (n < candidate.size() && !cut_allowed(candidate, n - 1))
                    ++n;
                out.push_back(make_line(candidate.substr(0, n), width(candidate.substr(0, n))));
                piece_start = n;
            }
            s += piece_start;
            q = s;
        }
    }
    return out;
}

int label::line_offset_x(int line_width) const
{
    const int w = get_width();
    switch (text_alignment_.x) {
    case 1: return text_margin_x_;
    case 2: return std::max(text_margin_x_, w - line_width);
    default: return std::max(text_margin_x_, w / 2 - line_width / 2);
    }
}

int label::block_offset_y() const
{
    auto& fonts = font_manager::instance();
    const int font_h = fonts.get_font(font_) ? fonts.get_line_height(font_) : 0;
    const int block = static_cast<int>(label_text_lines_.size()) * font_h;
    const int h = get_height();
    switch (text_alignment_.y) {
    case 1: return text_margin_y_;
    case 2: return std::max(0, h - block - text_margin_y_ / 2);
    default: return std::max(0, h - block) / 2;
    }
}

// ---- search field, hover and events ----

int label::search_zone_at(point p) const
{
    const int ws = texture_width(184);
    const int wc = texture_width(183);
    if (ws < 0 || wc < 0)
        return 3;
    const int w = get_width();
    const bool in_height = p.y > 0 && p.y < get_height();
    if (in_height && p.x > w - search_inset - search_gap - ws - wc && p.x < w - ws)
        return 1;
    if (in_height && p.x > w - search_inset - ws && p.x < w)
        return 2;
    return 3;
}

void label::on_mouse_enter(const point& local)
{
    hovered_ = true;
    if (style_ == 185) {
        search_hover_zone_ = search_zone_at(local);
        system::set_cursor(system::get_mouse(), search_hover_zone_ == 3 ? ibeam_cursor : arrow_cursor);
        return;
    }
    if (cursor_ != static_cast<int>(arrow_cursor))
        system::set_cursor(system::get_mouse(), static_cast<std::uint32_t>(cursor_));
}

void label::on_mouse_leave()
{
    hovered_ = false;
    if (cursor_ != static_cast<int>(arrow_cursor) || style_ == 185)
        system::set_cursor(system::get_mouse(), arrow_cursor);
    if (style_ == 185)
        search_hover_zone_ = 0;
}

bool label::on_mouse_event(const mouse_event& e)
{
    if (editing_)
        return edit_mouse_event(e);
    if (style_ == 185)
        return search_press(e);
    if (e.state != 0 || e.button != 0 || !editable_ || !font_manager::instance().get_font(font_))
        return false;
    system::set_cursor(system::get_mouse(), ibeam_cursor);
    set_editing(true);
    return true;
}

bool label::search_press(const mouse_event& e)
{
    if (style_ != 185 || e.button != 0 || (e.state != 0 && e.state != 4))
        return false;
    switch (search_zone_at(e.local)) {
    case 1: {
        const bool was_editing = editing_;
        editing_ = false;
        apply_text("");
        send_text_event();
        editing_ = was_editing;
        set_editing(false);
        return true;
    }
    case 3: set_editing(true); return true;
    default: return false;
    }
}

void label::apply_event(const event& e)
{
    if (e.id == id_ && e.event_type == 7)
        set_text(e.s_value);
}

// ---- geometry and drawing ----

void label::on_draw_overlay(const point& p)
{
    item::on_draw_overlay(p);
    vertices_.clear();
    const float x = static_cast<float>(p.x);
    const float y = static_cast<float>(p.y);
    const point s = get_size();
    const float w = static_cast<float>(s.x);
    const float h = static_cast<float>(s.y);
    if (style_ != 185 && editable_ && editing_) {
        draw::quad(vertices_, x, y, x + w, y + h);
        return;
    }
    if (style_ == 15 || style_ == 16 || style_ == 18 || style_ == 185) {
        draw::quad(vertices_, x, y, x + w, y + h);
        draw::quad(vertices_, x + 1, y + 1, x + w - 1, y + h - 1);
    }
}

void label::draw_search_field(const point& p, double alpha)
{
    auto& ui = kglui_interface::instance();
    const float a = static_cast<float>(alpha);
    const rgba frame = search_hover_zone_ == 3 ? rgba{0.55, 0.55, 0.55, 1} : rgba{0.4, 0.4, 0.4, 1};
    text_color_ = frame;
    use_theme_text_color_ = false;
    ui.set_draw_color(frame, 4, a, 1.0f, false);
    draw::vertices(vertices_, 0, 4, GL_TRIANGLE_STRIP);
    const bool active = editing_ || !text_.empty();
    ui.set_draw_color(active ? rgba{1, 1, 1, 1} : rgba{0.1176, 0.1176, 0.1176, 1}, 4, a, 1.0f, false);
    draw::vertices(vertices_, 4, 4, GL_TRIANGLE_STRIP);
    const point s = get_size();
    auto tint = [&] { ui.set_theme_color(0, a, 1.0f, false); };
    const int icon_state = active ? 3 : search_hover_zone_ == 3 ? 2 : 1;
    gl::texture* search_icon = draw::skin_picture(184, icon_state);
    if (!search_icon)
        return;
    const int ix = p.x + s.x - search_inset - search_icon->width();
    draw::picture(*search_icon, static_cast<float>(ix), static_cast<float>(p.y + s.y / 2 - search_icon->height() / 2),
                  static_cast<float>(search_icon->width()), static_cast<float>(search_icon->height()), tint);
    if (text_.empty())
        return;
    if (gl::texture* clear = draw::skin_picture(183, search_hover_zone_ == 1 ? 2 : 1))
        draw::picture(*clear, static_cast<float>(ix - search_gap - clear->width()),
                      static_cast<float>(p.y + s.y / 2 - clear->height() / 2), static_cast<float>(clear->width()),
                      static_cast<float>(clear->height()), tint);
}

void label::draw_text_lines(const point& p, double alpha, bool placeholder)
{
    auto& ui = kglui_interface::instance();
    auto& fonts = font_manager::instance();
    const int font_h = fonts.get_font(font_) ? fonts.get_line_height(font_) : 0;
    const int dy = block_offset_y();
    if (placeholder) {
        const int w = measure(placeholder_text_, font_);
        ui.draw_text(text_cache_, static_cast<float>(p.x + line_offset_x(w)), static_cast<float>(p.y + dy + font_h),
                     placeholder_text_, static_cast<float>(alpha), font_);
        return;
    }
    for (std::size_t k = 0; k < label_text_lines_.size(); ++k) {
        label_line& l = label_text_lines_[k];
        ui.draw_text(l.text_cache, static_cast<float>(p.x + line_offset_x(l.label_width)),
                     static_cast<float>(p.y + dy + static_cast<int>(k + 1) * font_h), l.label_string_,
                     static_cast<float>(alpha), font_);
    }
}

void label::on_draw(const point& p, double alpha)
{
    auto& ui = kglui_interface::instance();
    const float a = static_cast<float>(alpha);
    const point s = get_size();
    auto& scissor = gl::scissor_state::instance();
    gl::scissor_state::rect old_rect;
    bool old_enabled = false;
    scissor.get(old_rect, old_enabled);

    if (editable_ && editing_) {
        // The field may reach past the label: nothing is clipped.
        scissor.set_enabled(false);
        if (style_ == 185) {
            draw_search_field(p, alpha);
        } else {
            ui.set_draw_color({1, 1, 1, 1}, 4, 1.0f, 1.0f, false);
            draw::vertices(vertices_, 0, 4, GL_TRIANGLE_STRIP);
        }
        ++blink_counter_;
        draw_selection(p, alpha);
        const rgba kept = ui.text_color();
        ui.set_text_color({0, 0, 0, 1});
        if (show_text_)
            draw_text_lines(p, alpha, false);
        ui.set_text_color(kept);
        scissor.set_rect(old_rect.x, old_rect.y, old_rect.width, old_rect.height);
        scissor.set_enabled(old_enabled);
        return;
    }

    if (style_ == 15 || style_ == 16 || style_ == 18) {
        const rgba frame = style_ == 16 ? rgba{0.9, 0, 0, 1} : style_ == 18 ? rgba{0.89, 0.65, 0, 1} : rgba{0, 0, 0, 1};
        ui.set_draw_color(frame, 4, a, 1.0f, false);
        draw::vertices(vertices_, 0, 4, GL_TRIANGLE_STRIP);
        const bool search_mode = text_mode_ == label_text_mode::search;
        const float e = search_mode ? 1.0f : 0.6f;
        if (use_theme_colors_) {
            const rgba& t = ui.theme_color();
            const double k = search_mode ? 1.0 : 0.55;
            ui.set_draw_color({t[0] * k, t[1] * k, t[2] * k, 1.0}, 4, a, e, false);
        } else {
            ui.set_draw_color(color_, 3, a, e, false);
        }
        draw::vertices(vertices_, 4, 4, GL_TRIANGLE_STRIP);
    } else if (style_ == 185) {
        draw_search_field(p, alpha);
    } else if (style_ != 46) {
        if (gl::texture* t = draw::skin_picture(style_, 1))
            draw::picture(*t, static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(s.x),
                          static_cast<float>(s.y), [&] {
                              if (use_theme_colors_)
                                  ui.set_theme_color(0, a, 1.0f, false);
                              else
                                  ui.set_draw_color(color_, 1, a, 1.0f, false);
                          });
    }
    if (style_ == 16 || style_ == 18) {
        button sign("", invalid_id);
        sign.set_style(style_);
        const point bs = sign.get_size();
        sign.draw({p.x + s.x - 5 - bs.x, p.y + s.y / 2 - bs.y / 2}, alpha);
    }
    if (!show_text_)
        return;

    // The text is clipped to the label.
    const point a0 = zoomable_ ? ui.to_screen(p) : ui.to_screen_fixed(p);
    const point b0 = zoomable_ ? ui.to_screen({p.x + s.x, p.y + s.y}) : ui.to_screen_fixed({p.x + s.x, p.y + s.y});
    int x0 = a0.x, x1 = b0.x;
    int y0 = ui.screen_height() - b0.y, y1 = ui.screen_height() - a0.y;
    if (old_enabled) {
        x0 = std::max(x0, old_rect.x);
        y0 = std::max(y0, old_rect.y);
        x1 = std::min(x1, old_rect.x + old_rect.width);
        y1 = std::min(y1, old_rect.y + old_rect.height);
    } else {
        x0 = std::max(x0, 0);
        y0 = std::max(y0, 0);
        x1 = std::min(x1, ui.screen_width());
        y1 = std::min(y1, ui.screen_height());
    }
    if (x1 > x0 && y1 > y0) {
        scissor.set_rect(x0, y0, x1 - x0, y1 - y0);
        scissor.set_enabled(true);
    }
    {
        draw::text_color_swap swap(use_theme_text_color_, text_color_);
        const bool placeholder = text_mode_ == label_text_mode::search && text_.empty();
        draw_text_lines(p, alpha, placeholder);
    }
    scissor.set_rect(old_rect.x, old_rect.y, old_rect.width, old_rect.height);
    scissor.set_enabled(old_enabled);
}

// ---- element ----

void label::read_xml(std::istream& is)
{
    if (xml::peek_token(is) != "<label>")
        return;
    label_text_lines_.clear();
    xml::read_element(is, "<label>", [&](std::string& token) {
        if (token == "<label_item>") {
            item::read_xml(is);
            xml::expect_close(is, token, "</label_item>", source);
        } else if (token == "<label_info_item>") {
            label_line l;
            token = xml::next_token(is);
            if (token == "<label_name>") {
                std::string line;
                while (std::getline(is, line) && line.empty()) {
                }
                if (line != "</label_name>") {
                    l.label_string_ = xml::unescape_text(line);
                    xml::expect_close(is, token, "</label_name>", source);
                }
                token = xml::next_token(is);
            }
            if (token == "<label_width>") {
                double w = 0;
                xml::read_double(is, w);
                l.label_width = xml::saturate_int(w, 0, xml::max_extent, 0);
                xml::expect_close(is, token, "</label_width>", source);
                token = xml::next_token(is);
            }
            xml::check_close(token, "</label_info_item>", source);
            label_text_lines_.push_back(std::move(l));
        } else if (token == "<text_mode>") {
            int mode = 0;
            xml::read_int(is, mode);
            text_mode_ = mode;
            xml::expect_close(is, token, "</text_mode>", source);
        } else if (token == "<editable>") {
            xml::read_bool(is, editable_);
            xml::expect_close(is, token, "</editable>", source);
        }
    }, source);
}

std::ostream& label::write_xml(std::ostream& os) const
{
    os << "<label>\n<label_item> ";
    item::write_xml(os);
    os << " </label_item> <editable> " << (editable_ ? 1 : 0) << " </editable> ";
    for (const label_line& l : label_text_lines_)
        os << "<label_info_item>\n\n<label_name>\n"
           << xml::escape_text(l.label_string_) << "\n</label_name>\n\n<label_width>\n"
           << l.label_width << " </label_width> </label_info_item>\n";
    os << "<text_mode> " << text_mode_ << " </text_mode> </label>\n";
    return os;
}

} // namespace kesa::kglui
