// Workspace layouts: where each top-level panel stands, its size and its
// shown, folded, minimised and maximised states, kept as text in five slots,
// with the built-in layouts used while a slot holds none.
#include <array>
#include <cmath>
#include <sstream>

#include "kesa/gl/ui/kglui/container.h"
#include "kesa/gl/ui/kglui/kglui_interface.h"
#include "kesa/gl/ui/kglui/widgets.h"
#include "kesa/gl/ui/kglui/workspace.h"
#include "kesa/gl/ui/kglui/xml_tokens.h"

namespace kesa::kglui {

namespace {

constexpr const char* source = "kesa/gl/ui/kglui/kglui_interface_impl";

struct panel_place {
    int id;
    point position[4];
    bool shown[4];
};

// The application's panels in the built-in layouts 1 to 4.
constexpr panel_place built_in_panels[] = {
    {10100221, {{50, 50}, {50, 50}, {50, 50}, {50, 50}}, {}},
    {10113001, {{50, 50}, {50, 50}, {50, 50}, {50, 50}}, {}},
    {20000037, {{863, 17}, {863, 17}, {863, 17}, {863, 17}}, {}},
    {20030121, {{1033, 87}, {1033, 87}, {1033, 87}, {1033, 87}}, {}},
    {20000040, {{400, 400}, {400, 400}, {400, 400}, {400, 400}}, {}},
    {20001800, {{122, 87}, {122, 87}, {122, 87}, {122, 87}}, {}},
    {70753101, {{0, 50}, {0, 50}, {0, 50}, {224, 184}}, {}},
    {10147000, {{937, 417}, {937, 417}, {794, 611}, {937, 417}}, {false, false, true, false}},
    {120215500, {{600, 400}, {600, 400}, {600, 400}, {600, 400}}, {}},
    {10114000, {{400, 400}, {400, 400}, {400, 400}, {400, 400}}, {}},
    {120210000, {{400, 400}, {400, 400}, {400, 400}, {400, 400}}, {}},
    {120200000, {{400, 400}, {400, 400}, {400, 400}, {400, 400}}, {}},
    {10100275, {{451, 91}, {18, 85}, {451, 91}, {18, 85}}, {false, true, false, false}},
    {13, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {}},
    {10003078, {{308, 173}, {308, 173}, {234, 611}, {308, 173}}, {false, false, true, false}},
    {15, {{1319, 23}, {1319, 23}, {1319, 23}, {1319, 23}}, {true, true, true, true}},
    {10003002, {{526, 54}, {526, 54}, {526, 54}, {526, 54}}, {}},
    {10141002, {{100, 100}, {100, 100}, {100, 100}, {100, 100}}, {}},
    {10003400, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {}},
    {120215001, {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {}},
    {120237000, {{927, 131}, {927, 131}, {927, 131}, {927, 131}}, {}},
    {70001, {{190, 90}, {267, 767}, {4, 66}, {1745, 409}}, {false, true, true, true}},
    {8, {{16, 88}, {18, 767}, {18, 765}, {18, 767}}, {false, true, true, true}},
    {20000050, {{58, 108}, {58, 108}, {58, 108}, {142, 124}}, {true, false, false, true}},
    {20003000, {{1322, 108}, {535, 184}, {535, 184}, {535, 184}}, {true, false, false, false}},
};

// The order in which each layout lists the panels: the last one shown ends in front.
constexpr int built_in_order[4][25] = {
    {10100221, 10113001, 20000037, 20030121, 20000040, 20001800, 70753101, 10147000, 120215500,
     10114000, 120210000, 120200000, 10100275, 13, 10003078, 15, 10003002, 10141002, 10003400,
     120215001, 120237000, 70001, 8, 20000050, 20003000},
    {10100221, 10113001, 20000037, 20030121, 20000040, 20001800, 70753101, 120215500, 10114000,
     120210000, 120200000, 13, 15, 10003002, 10141002, 10003400, 120215001, 120237000, 20003000,
     20000050, 10003078, 10147000, 10100275, 70001, 8},
    {10100221, 10113001, 20000037, 20000040, 20001800, 70753101, 120215500, 10114000, 120210000,
     120200000, 13, 15, 10003002, 10141002, 10003400, 120215001, 120237000, 20000050, 20003000,
     70001, 20030121, 10100275, 10003078, 10147000, 8},
    {10100221, 10113001, 20000037, 20000040, 20001800, 120215500, 10114000, 120210000, 120200000,
     13, 15, 10003002, 10141002, 10003400, 120215001, 120237000, 20003000, 10003078, 10147000,
     20030121, 8, 10100275, 20000050, 70753101, 70001},
};

std::string built_in_text(int layout)
{
    std::ostringstream os;
    os << "<kglui_workspace> ";
    for (int id : built_in_order[layout]) {
        for (const auto& p : built_in_panels) {
            if (p.id != id)
                continue;
            os << "<widget_pos> " << id << ' ' << p.position[layout].x << ' ' << p.position[layout].y
               << " </widget_pos> <widget_visibility> " << id << ' ' << (p.shown[layout] ? 1 : 0)
               << " </widget_visibility>  <widget_mini> " << id << " 0  </widget_mini> ";
        }
    }
    os << "</kglui_workspace>";
    return os.str();
}

// Reads `count` numbers; false (the stream failed) when one is missing.
bool read_numbers(std::istream& is, double* out, int count)
{
    for (int i = 0; i < count; ++i)
        if (!xml::read_double(is, out[i]))
            return false;
    return true;
}

// An id as written: a whole number inside the int range.
bool whole_id(double v, int& id)
{
    if (!std::isfinite(v) || v != std::trunc(v) || v < -2147483648.0 || v > 2147483647.0)
        return false;
    id = static_cast<int>(v);
    return id != invalid_id;
}

} // namespace

const std::array<std::string, 5>& default_workspaces()
{
    static const std::array<std::string, 5> texts = {
        "<kglui_workspace> </kglui_workspace>", built_in_text(0), built_in_text(1), built_in_text(2),
        built_in_text(3)};
    return texts;
}

void kglui_interface::reset_workspaces()
{
    workspaces_ = default_workspaces();
}

bool kglui_interface::store_workspace(int slot)
{
    if (slot < 0 || slot > 4)
        return false;
    std::ostringstream os;
    os << "<kglui_workspace> ";
    for (const container* c : widgets_) {
        const int id = c->get_id();
        if (id == invalid_id)
            continue;
        const point size = c->get_size();
        os << "<widget_pos> " << id << ' ' << c->position_.x << ' ' << c->position_.y << ' ' << "</widget_pos> ";
        os << "<widget_size> " << id << ' ' << size.x << ' ' << size.y << ' ' << "</widget_size> ";
        os << "<widget_visibility> " << id << ' ' << (c->visible_ ? 1 : 0) << ' ' << "</widget_visibility> ";
        if (c->foldable_)
            os << " <widget_fold> " << id << ' ' << (c->folded_ ? 1 : 0) << ' ' << " </widget_fold> ";
        os << " <widget_mini> " << id << ' ' << (c->minimized_ ? 1 : 0) << ' ' << " </widget_mini> ";
        os << " <widget_maxi> " << id << ' ' << (c->maximized_ ? 1 : 0) << ' ' << " </widget_maxi> ";
    }
    os << "</kglui_workspace> ";
    workspaces_[static_cast<std::size_t>(slot)] = os.str();
    return true;
}

bool kglui_interface::apply_workspace(int slot)
{
    if (slot < 0 || slot > 4)
        return false;
    const auto index = static_cast<std::size_t>(slot);
    std::istringstream is(workspaces_[index]);
    std::string token = xml::next_token(is);
    if (token != "<kglui_workspace>") {
        is = std::istringstream(default_workspaces()[index]);
        token = xml::next_token(is);
        if (token != "<kglui_workspace>")
            return false;
    }
    // The front-most panel with the id: later entries of the list win.
    auto panel = [&](int id) -> container* {
        for (auto w = widgets_.rbegin(); w != widgets_.rend(); ++w)
            if ((*w)->get_id() == id)
                return *w;
        return nullptr;
    };
    auto close = [&](const char* tag) { xml::expect_close(is, token, tag, source); };
    while (is.good() && token != "</kglui_workspace>") {
        token = xml::next_token(is);
        double v[3] = {};
        int id = 0;
        if (token == "<widget_pos>") {
            if (!read_numbers(is, v, 3))
                break;
            close("</widget_pos>");
            // A position that is not a number is refused; others saturate.
            if (!whole_id(v[0], id) || std::isnan(v[1]) || std::isnan(v[2]))
                continue;
            container* c = panel(id);
            if (!c) {
                auto* page = dynamic_cast<widget*>(get_item(id, 9));
                if (page && page->tab_owner())
                    page->tab_owner()->toggle_page_docking(id);
                c = page;
            }
            if (c) {
                c->position_ = {xml::saturate_int(v[1], -xml::max_coordinate, xml::max_coordinate, 0),
                                xml::saturate_int(v[2], -xml::max_coordinate, xml::max_coordinate, 0)};
                c->placement_ = 0;
            }
        } else if (token == "<widget_size>") {
            if (!read_numbers(is, v, 3))
                break;
            close("</widget_size>");
            if (!whole_id(v[0], id) || std::isnan(v[1]) || std::isnan(v[2]))
                continue;
            container* c = panel(id);
            if (!c || (c->get_auto_size() && !c->maximize_button_))
                continue;
            const bool auto_size = c->get_auto_size();
            c->set_size(xml::saturate_int(v[1], 0, xml::max_extent, 0), xml::saturate_int(v[2], 0, xml::max_extent, 0));
            c->emit_event(event_types::resized);
            // The flag alone: setting it through the setter would refit the
            // panel and undo the size just applied.
            c->auto_size_ = auto_size;
        } else if (token == "<widget_visibility>" || token == "<widget_fold>" || token == "<widget_mini>" ||
                   token == "<widget_maxi>") {
            const std::string tag = token;
            if (!read_numbers(is, v, 2))
                break;
            close(("</" + tag.substr(1)).c_str());
            container* c = whole_id(v[0], id) ? panel(id) : nullptr;
            if (!c || std::isnan(v[1]))
                continue;
            const bool on = v[1] != 0;
            if (tag == "<widget_visibility>")
                c->set_visible(on);
            else if (tag == "<widget_fold>") {
                if (c->foldable_ && c->folded_ != on)
                    c->toggle_fold();
            } else if (tag == "<widget_mini>") {
                if (on)
                    c->minimize();
                else
                    c->restore();
            } else {
                c->maximized_ = on;
            }
        }
    }
    if (!xml::check_close(token, "</kglui_workspace>", source))
        return false;
    execute_queued_events();
    return true;
}

} // namespace kesa::kglui
