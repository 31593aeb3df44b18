// The `<item>` element: the base fields of every toolkit item, one value tag
// after another, texts on lines of their own.
#include <algorithm>
#include <istream>
#include <ostream>

#include "kesa/gl/ui/kglui/item.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"

namespace kesa::kglui {

namespace {

constexpr const char* source = "kesa/gl/ui/kglui/item_impl";

void write_text(std::ostream& os, const char* open, const char* close, const std::string& text)
{
    os << open << '\n' << xml::escape_text(text) << '\n' << close << '\n';
}

bool read_point(std::istream& is, point& target, int lo, int hi)
{
    return xml::read_pair(is, target.x, target.y, lo, hi);
}

bool read_color(std::istream& is, rgba& target)
{
    rgba c = target;
    for (double& v : c) {
        if (!xml::read_double(is, v))
            return false;
        v = xml::saturate(v, -1e6, 1e6, 0.0);
    }
    target = c;
    return true;
}

} // namespace

std::ostream& item::write_xml(std::ostream& os) const
{
    os << "<item>\n";
    os << "<id> " << id_ << " </id> ";
    os << "<st> " << style_ << " </st> ";
    write_text(os, "<str_id>", "</str_id>", str_id_);
    write_text(os, "<la>", "</la>", text_);
    write_text(os, "<dl>", "</dl>", display_text_);
    os << "<sl> " << show_text_ << " </sl> ";
    os << "<en> " << enabled_ << " </en> ";
    os << "<vis> " << visible_ << " </vis> ";
    os << "<po> " << position_.x << ' ' << position_.y << " </po> ";
    os << "<do> " << offset_.x << ' ' << offset_.y << " </do> ";
    os << "<pp> " << placement_ << " </pp> ";
    os << "<si> " << size_.x << ' ' << size_.y << " </si> ";
    os << "<ls> " << text_size_.x << ' ' << text_size_.y << " </ls> ";
    os << "<ad> " << accepts_drops_ << " </ad> ";
    os << "<acb> " << ask_confirmation_ << " </acb> ";
    os << '\n';
    write_text(os, "<acm>", "</acm>", confirmation_message_);
    write_text(os, "<tm>", "</tm>", tooltip_);
    os << "<ase> " << wheel_input_ << " </ase> ";
    os << "<fmep> " << forward_mouse_ << " </fmep> ";
    os << "<aco> " << use_theme_colors_ << " </aco> ";
    os << "<fc> " << color_[0] << ' ' << color_[1] << ' ' << color_[2] << ' ' << color_[3] << " </fc> ";
    os << "<sc> " << pressed_color_[0] << ' ' << pressed_color_[1] << ' ' << pressed_color_[2] << ' '
       << pressed_color_[3] << " </sc> ";
    os << "<af> " << pointer_target_ << " </af> ";
    os << "<cpe> " << copy_paste_keys_ << " </cpe> ";
    os << "<fn> " << xml::escape_word(font_.name) << " </fn> ";
    os << "<fs> " << static_cast<unsigned>(std::max(0, font_.size)) << " </fs> ";
    os << "<ulat> " << text_as_tooltip_ << " </ulat> ";
    os << "</item>\n";
    return os;
}

void item::read_xml(std::istream& is)
{
    if (!xml::open_element(is, "<item>"))
        return;
    std::string token = "<item>";
    // A closing token is read after each value; `close` names the one expected.
    auto close = [&](const char* tag) { xml::expect_close(is, token, tag, source); };
    auto flag = [&](bool& member, const char* tag) {
        if (xml::read_bool(is, member))
            close(tag);
    };
    while (is.good() && token != "</item>") {
        token = xml::next_token(is);
        if (token == "<id>") {
            if (xml::read_int(is, id_))
                close("</id>");
        } else if (token == "<st>") {
            int v = 0;
            if (xml::read_int(is, v)) {
                close("</st>");
                style_ = v;
            }
        } else if (token == "<pp>") {
            int v = 0;
            if (xml::read_int(is, v)) {
                close("</pp>");
                placement_ = v;
            }
        } else if (token == "<ap>") {
            bool v = false;
            if (xml::read_bool(is, v)) {
                placement_ = v ? 1 : 0;
                close("</ap>");
            }
        } else if (token == "<sl>") {
            flag(show_text_, "</sl>");
        } else if (token == "<en>") {
            flag(enabled_, "</en>");
        } else if (token == "<ad>") {
            flag(accepts_drops_, "</ad>");
        } else if (token == "<acb>") {
            flag(ask_confirmation_, "</acb>");
        } else if (token == "<ase>") {
            flag(wheel_input_, "</ase>");
        } else if (token == "<fmep>") {
            flag(forward_mouse_, "</fmep>");
        } else if (token == "<aco>") {
            flag(use_theme_colors_, "</aco>");
        } else if (token == "<af>") {
            flag(pointer_target_, "</af>");
        } else if (token == "<cpe>") {
            flag(copy_paste_keys_, "</cpe>");
        } else if (token == "<ulat>") {
            flag(text_as_tooltip_, "</ulat>");
        } else if (token == "<vis>") {
            bool v = visible_;
            if (xml::read_bool(is, v)) {
                set_visible(v);
                close("</vis>");
            }
        } else if (token == "<po>") {
            if (read_point(is, position_, -xml::max_coordinate, xml::max_coordinate))
                close("</po>");
        } else if (token == "<do>") {
            if (read_point(is, offset_, -xml::max_coordinate, xml::max_coordinate))
                close("</do>");
        } else if (token == "<si>") {
            if (read_point(is, size_, 0, xml::max_extent))
                close("</si>");
        } else if (token == "<ls>") {
            if (read_point(is, text_size_, 0, xml::max_extent))
                close("</ls>");
        } else if (token == "<fc>") {
            if (read_color(is, color_))
                close("</fc>");
        } else if (token == "<sc>") {
            if (read_color(is, pressed_color_))
                close("</sc>");
        } else if (token == "<fn>") {
            std::string name = xml::next_token(is);
            if (name == "</fn>") {
                // An empty name leaves only the closing tag.
                font_.name.clear();
                token = name;
            } else {
                font_.name = xml::unescape_text(name);
                close("</fn>");
            }
        } else if (token == "<fs>") {
            double v = 0;
            if (xml::read_double(is, v)) {
                // Bounded before any atlas is built for it.
                font_.size = static_cast<int>(
                    xml::saturate(v, xml::min_font_size, xml::max_font_size, font_.size > 0 ? font_.size : 11));
                close("</fs>");
            }
        } else if (token == "<str_id>") {
            xml::read_multiline(is, token, "</str_id>", str_id_);
            xml::check_close(token, "</str_id>", source);
        } else if (token == "<la>") {
            xml::read_multiline(is, token, "</la>", text_);
            xml::check_close(token, "</la>", source);
        } else if (token == "<dl>") {
            xml::read_multiline(is, token, "</dl>", display_text_);
            xml::check_close(token, "</dl>", source);
        } else if (token == "<tm>") {
            xml::read_multiline(is, token, "</tm>", tooltip_);
            xml::check_close(token, "</tm>", source);
        } else if (token == "<acm>") {
            std::string line;
            while (std::getline(is, line)) {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (!line.empty())
                    break;
            }
            if (line == "</acm>") {
                confirmation_message_.clear();
                token = line;
            } else {
                confirmation_message_ = xml::unescape_text(line);
                token = xml::next_token(is);
            }
            xml::check_close(token, "</acm>", source);
        }
    }
}

} // namespace kesa::kglui
