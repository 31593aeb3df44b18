#include "kesa/sg/primitive_data_xml.h"

#include <istream>
#include <ostream>

#include "kesa/kesa_utils.h"
#include "kesa/sg/animation_keys.h"
#include "kesa/sg/led_screen.h"
#include "kesa/sg/primitive.h"
#include "kesa/xml_token_stream.h"
#include "kesa/xml_utils.h"

namespace kesa::sg {

namespace {
constexpr const char* source = "kesa/sg/primitive_data";
} // namespace

std::istream& read_wi(std::istream& is, weight_info& w)
{
    xml_utils::token_reader r(is, source);
    if (!r.open("<wi>"))
        return is;
    while (r.next("</wi>")) {
        if (r.token() == "<psi>")
            r.value(w.psi, "</psi>", __LINE__);
        else if (r.token() == "<w>")
            r.value(w.w, "</w>", __LINE__);
        else if (r.token() == "<ti>")
            r.value(w.ti, "</ti>", __LINE__);
    }
    r.check("</wi>", __LINE__);
    return is;
}

std::istream& read_vi(std::istream& is, vertex_info& v)
{
    xml_utils::token_reader r(is, source);
    if (!r.open("<vi>"))
        return is;
    while (r.next("</vi>")) {
        if (r.token() == "<pos>") {
            r.value(v.pos, "</pos>", __LINE__);
        } else if (r.token() == "<wl>") {
            v.wl.clear();
            while (r.next("</wl>")) {
                if (r.token() != "<wl_iter>")
                    continue;
                weight_info entry;
                read_wi(is, entry);
                v.wl.push_back(entry);
                r.expect("</wl_iter>", __LINE__);
            }
            r.check("</wl>", __LINE__);
        }
    }
    r.check("</vi>", __LINE__);
    return is;
}

void write_vi(xml_utils::token_writer& w, const vertex_info& v)
{
    w.put("<vi>\n<pos>\n").numbers(v.pos).put("</pos>\n<wl>\n");
    for (const weight_info& entry : v.wl) {
        w.put("<wl_iter>\n<wi>\n<psi>\n").number(static_cast<std::int64_t>(entry.psi));
        w.put("</psi>\n<w>\n").number(entry.w);
        w.put("</w>\n<ti>\n").number(static_cast<std::int64_t>(entry.ti));
        w.put("</ti>\n</wi>\n\n</wl_iter>\n");
    }
    w.put("</wl>\n</vi>\n");
}

void write_quad(xml_utils::token_writer& w, const quad2d& q)
{
    w.number(static_cast<std::int64_t>(q.vertices().size()));
    for (const auto& p : q.vertices())
        w.put(' ').numbers(p);
    w.put(" \n");
}

std::ostream& write_quad(std::ostream& os, const quad2d& q)
{
    xml_utils::token_writer w(os);
    write_quad(w, q);
    return os;
}

std::istream& read_quad(std::istream& is, quad2d& q)
{
    xml_utils::token_reader r(is, source);
    const auto start = is.tellg();
    std::int32_t size = 0;
    if (!r.read(size))
        return is;
    if (!KESA_ASSERT(size == 4)) {
        is.clear();
        is.seekg(start);
        return is;
    }
    quad2d::point points[4];
    for (auto& p : points)
        if (!r.read(p))
            return is;
    q.vertices().assign(std::begin(points), std::end(points));
    return is;
}

int led_screen::current_quad_index() const
{
    for (std::size_t i = 0; i < quads.size(); ++i)
        if (quads[i].id == cur_q)
            return static_cast<int>(i);
    return -1;
}

} // namespace kesa::sg
