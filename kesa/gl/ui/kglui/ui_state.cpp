// The UI state block and the interface's description. Values from a
// project file are checked before they reach the interface: numbers that
// are not finite are refused and the rest saturate into their ranges.
#include "kesa/gl/ui/kglui/ui_state.h"

#include <cmath>
#include <istream>
#include <ostream>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/file_dialog.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"
#include "kesa/kesa_utils.h"

namespace kesa::kglui {

namespace {

constexpr const char* source = "kesa/gl/ui/kglui/kglui_interface_impl";

// Workspace texts stand on one line of their own; a line holding the
// closing tag would end the element.
std::string escape_workspace(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&')
            out += "&amp;";
        else if (c == '\n')
            out += "&#xA;";
        else if (c == '\r')
            out += "&#xD;";
        else
            out += c;
    }
    const std::string close = "</kglui_wp>";
    for (auto at = out.find(close); at != std::string::npos; at = out.find(close, at + 1))
        out.replace(at, 1, "&lt;");
    return out;
}

// A finite number, or nothing (a non-number fails the stream).
bool read_finite(std::istream& is, double& out)
{
    double v = 0;
    if (!xml::read_double(is, v))
        return false;
    out = v;
    return std::isfinite(v);
}

// A finite value of the element closed by `close`, handed to `apply`; a
// value that is no number fails the stream.
template <class F>
void read_finite_value(std::istream& is, std::string& token, const char* close, F apply)
{
    double v = 0;
    const bool ok = read_finite(is, v);
    if (!is)
        return;
    xml::expect_close(is, token, close, source);
    if (ok)
        apply(v);
}

std::vector<file_bookmark> read_bookmarks(std::istream& is)
{
    std::vector<file_bookmark> list;
    std::string token = xml::next_token(is);
    while (is.good() && token != "</file_dialog_bookmarks>") {
        if (token == "<bookmark_item>") {
            file_bookmark b;
            while (is.good() && token != "</bookmark_item>") {
                token = xml::next_token(is);
                if (token == "<name>")
                    b.name = xml::read_lines_until(is, "</name>");
                else if (token == "<path>")
                    b.path = xml::read_lines_until(is, "</path>");
            }
            list.push_back(std::move(b));
        }
        token = xml::next_token(is);
    }
    return list;
}

void read_workspace_text(std::istream& is, kglui_interface& ui, int& slot)
{
    std::string line;
    std::string token;
    while (std::getline(is, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find("</kglui_wp>") != std::string::npos) {
            token = line;
            break;
        }
        if (line.empty())
            continue;
        if (slot < 5)
            ui.workspaces()[static_cast<std::size_t>(slot)] = xml::unescape_text(line);
        token = xml::next_token(is);
        break;
    }
    if (token.find("</kglui_wp>") == std::string::npos)
        report_assertion(false, "token.find( \"</kglui_wp>\" ) != ::std::string::npos", source, 0);
    ++slot;
}

// The values both block forms share; false when the token is none of them.
bool read_common(std::istream& is, kglui_interface& ui, std::string& token)
{
    auto close = [&](const char* tag) { xml::expect_close(is, token, tag, source); };
    double v = 0;
    if (token == "<zui_zoom>") {
        if (!xml::read_double(is, v))
            return true;
        close("</zui_zoom>");
        if (v >= 0.5 && v <= 4)
            ui.set_zoom(static_cast<float>(v));
    } else if (token == "<zui_pan>") {
        double y = 0;
        if (!xml::read_double(is, v) || !xml::read_double(is, y))
            return true;
        close("</zui_pan>");
        if (!std::isnan(v) && !std::isnan(y))
            ui.set_pan(xml::saturate_int(v, -xml::max_coordinate, xml::max_coordinate, 0),
                       xml::saturate_int(y, -xml::max_coordinate, xml::max_coordinate, 0));
    } else if (token == "<system_zoom>") {
        read_finite_value(is, token, "</system_zoom>",
                          [&](double s) { ui.set_ui_scale(static_cast<float>(std::min(s, 16.0))); });
    } else if (token == "<snap_dist>") {
        if (!xml::read_double(is, v))
            return true;
        close("</snap_dist>");
        if (!std::isnan(v))
            ui.set_snap_distance(xml::saturate_int(v, 0, 10000, 10));
    } else {
        return false;
    }
    return true;
}

void read_current(std::istream& is, kglui_interface& ui)
{
    std::string token = "<kglui_save_v2>";
    int slot = 0;
    while (is.good() && token != "</kglui_save_v2>") {
        token = xml::next_token(is);
        if (read_common(is, ui, token))
            continue;
        if (token == "<widget_opacity_v2>") {
            read_finite_value(is, token, "</widget_opacity_v2>",
                              [&](double v) { ui.set_widget_opacity_raw(std::clamp(v, 0.0, 1.0)); });
        } else if (token == "<global_brightness_v2>") {
            read_finite_value(is, token, "</global_brightness_v2>",
                              [&](double v) { ui.set_raw_global_brightness(std::clamp(v, 0.0, 100.0)); });
        } else if (token == "<color_brightness_v2>") {
            read_finite_value(is, token, "</color_brightness_v2>", [&](double v) {
                ui.set_color_brightness(static_cast<float>(std::clamp(v, 0.0, 100.0)));
            });
        } else if (token == "<file_dialog_bookmarks>") {
            file_dialog::bookmarks() = read_bookmarks(is);
        } else if (token == "<kglui_wp>") {
            read_workspace_text(is, ui, slot);
        }
    }
    xml::check_close(token, "</kglui_save_v2>", source);
    ui.apply_workspace(0);
}

void read_older(std::istream& is, kglui_interface& ui, std::streampos start)
{
    std::string token = "<kglui>";
    auto close = [&](const char* tag) { xml::expect_close(is, token, tag, source); };
    while (is.good() && token != "</kglui>") {
        token = xml::next_token(is);
        if (read_common(is, ui, token))
            continue;
        double v[3] = {};
        if (token == "<text_color>") {
            if (!xml::read_double(is, v[0]) || !xml::read_double(is, v[1]) || !xml::read_double(is, v[2]))
                continue;
            close("</text_color>");
            for (int i = 0; i < 3; ++i)
                ui.text_color()[static_cast<std::size_t>(i)] = xml::saturate(v[i], 0.0, 1.0, 0.0);
        } else if (token == "<widget_opacity>") {
            read_finite_value(is, token, "</widget_opacity>",
                              [&](double o) { ui.set_widget_opacity_raw(std::clamp(o, 0.0, 1.0)); });
        } else if (token == "<widget_pos>") {
            int id = 0;
            int x = 0;
            int y = 0;
            if (!xml::read_int(is, id) || !xml::read_int(is, x) || !xml::read_int(is, y))
                continue;
            close("</widget_pos>");
            if (item* it = ui.get_item(id, 0)) {
                it->set_position(std::clamp(x, -xml::max_coordinate, xml::max_coordinate),
                                 std::clamp(y, -xml::max_coordinate, xml::max_coordinate));
                it->set_placement(0);
            }
        } else if (token == "<widget_visibility>") {
            int id = 0;
            int flag = 0;
            if (!xml::read_int(is, id) || !xml::read_int(is, flag))
                continue;
            close("</widget_visibility>");
            item* it = ui.get_item(id, 0);
            if (it && it->get_kind() == 2) {
                if (flag)
                    static_cast<container*>(it)->show();
                else
                    static_cast<container*>(it)->hide();
            }
        }
    }
    xml::check_close(token, "</kglui>", source);
    is.clear();
    is.seekg(start);
}

} // namespace

std::vector<file_bookmark>& file_dialog::bookmarks()
{
    static std::vector<file_bookmark> list;
    return list;
}

void write_ui_state(std::ostream& os, kglui_interface& ui)
{
    os << "<kglui_save_v2>\n";
    os << "<zui_zoom> " << ui.zoom() << " </zui_zoom> ";
    os << "<zui_pan> " << ui.pan().x << ' ' << ui.pan().y << " </zui_pan> ";
    os << "<system_zoom> " << ui.ui_scale() << " </system_zoom> ";
    os << "<snap_dist> " << ui.snap_distance() << " </snap_dist> ";
    os << "<widget_opacity_v2> " << static_cast<float>(ui.widget_opacity()) << " </widget_opacity_v2> ";
    os << "<global_brightness_v2> " << static_cast<float>(std::max(ui.raw_global_brightness(), 1.0))
       << " </global_brightness_v2> ";
    os << "<color_brightness_v2> " << ui.color_brightness() << " </color_brightness_v2> ";
    os << "\n<file_dialog_bookmarks>\n";
    for (const file_bookmark& b : file_dialog::bookmarks()) {
        os << "<bookmark_item>\n";
        os << "<name>\n" << xml::escape_text(b.name) << "\n</name>\n";
        os << "<path>\n" << xml::escape_text(b.path) << "\n</path>\n";
        os << "</bookmark_item>\n";
    }
    os << "</file_dialog_bookmarks>\n ";
    for (const std::string& text : ui.workspaces())
        os << "\n<kglui_wp>\n" << escape_workspace(text) << "\n</kglui_wp>\n";
    os << "</kglui_save_v2>\n";
}

void read_ui_state(std::istream& is, kglui_interface& ui)
{
    if (!is.good())
        return;
    const auto start = is.tellg();
    const std::string token = xml::next_token(is);
    if (token == "<kglui_save_v2>")
        read_current(is, ui);
    else if (token == "<kglui>")
        read_older(is, ui, start);
}

void kglui_interface::write_interface_xml(std::ostream& os, const std::vector<int>& ids)
{
    os << "<kglui_interface>\n";
    os << "<container_ids> ";
    for (int id : ids)
        os << "<id> " << id << " </id> ";
    os << "</container_ids>\n";
    if (!ids.empty()) {
        for (int id : ids) {
            if (item* it = get_item_unindexed(id, 0)) {
                os << "<item_base> " << it->get_id() << ' ';
                it->write_xml(os);
                os << " </item_base>\n";
            }
        }
    } else {
        for (const container* c : widgets_) {
            os << "<container_base> ";
            c->write_xml(os);
            os << " </container_base>\n";
        }
    }
    os << "<global_key>\n";
    for (const shortcut& s : global_shortcuts_) {
        os << "<gk_ski> " << "<ski>\n" << "</key> " << static_cast<unsigned>(s.key_code) << "</ski_kms> ";
        key_modifiers::write_xml(os, key_modifiers{s.ctrl, s.alt, s.shift});
        os << "</ei> " << s.event_id << "</aks> " << static_cast<unsigned>(s.triggers) << "\n</ski>\n"
           << "</gk_ski>\n";
    }
    os << "</global_key>\n>";
    os << "<widget_opacity_v2> " << static_cast<float>(widget_opacity_) << " </widget_opacity_v2> ";
    os << "</kglui_interface>\n";
}

void kglui_interface::set_ui_alpha(float a)
{
    widget_opacity_ = std::isnan(a) ? widget_opacity_ : std::clamp(static_cast<double>(a), 0.0, 1.0);
}

void kglui_interface::set_loader(std::unique_ptr<kglui_loader> loader)
{
    loader_ = loader ? std::move(loader) : std::make_unique<kglui_loader>();
}

} // namespace kesa::kglui
