#include "kesa/gl/splines/warp_xml.h"

#include <istream>
#include <ostream>

#include "kesa/gl/splines/warp.h"
#include "kesa/log_stream.h"
#include "kesa/xml_token_stream.h"

namespace kesa::gl::splines {

namespace {

// The counts of inner control points; the grid has two more per axis.
constexpr std::int32_t max_control_points = 256;

void read_point_data(xml_utils::token_reader& r, warp& grid)
{
    std::int64_t row = -1;
    while (r.next("</data>")) {
        if (r.token() != "<row>")
            continue;
        ++row;
        std::int64_t column = -1;
        while (r.next("</row>")) {
            if (r.token() != "<elem>")
                continue;
            ++column;
            // Points outside the grid are read and dropped.
            const bool inside = row < static_cast<std::int64_t>(grid.rows()) &&
                                column < static_cast<std::int64_t>(grid.columns());
            warp::point dropped{0.0, 0.0};
            warp::point& p = inside ? grid.points()[static_cast<std::size_t>(row) * grid.columns() +
                                                    static_cast<std::size_t>(column)]
                                    : dropped;
            while (r.next("</elem>")) {
                if (r.token() == "<x>") {
                    r.value(p[0], "</x>", __LINE__);
                } else if (r.token() == "<y>") {
                    r.value(p[1], "</y>", __LINE__);
                } else if (r.token() == "<sel>") {
                    bool selected = false;
                    r.value(selected, "</sel>", __LINE__);
                }
            }
            r.check("</elem>", __LINE__);
        }
        r.check("</row>", __LINE__);
    }
    r.check("</data>", __LINE__);
}

void read_control_points(xml_utils::token_reader& r, warp& grid)
{
    while (r.next("</control_points>")) {
        const std::string& t = r.token();
        if (t == "<x_axis_control_points>" || t == "<y_axis_control_points>") {
            const bool x = t == "<x_axis_control_points>";
            std::int32_t count = 0;
            if (r.value(count, x ? "</x_axis_control_points>" : "</y_axis_control_points>", __LINE__)) {
                if (count < 2 || count > max_control_points) {
                    log_error("warp") << "warp : a control-point count of " << count << " is refused";
                    continue;
                }
                const std::size_t n = static_cast<std::size_t>(count) + 2;
                grid.resize(x ? n : grid.columns(), x ? grid.rows() : n, false);
            }
        } else if (t == "<cp_data>") {
            if (r.open("<data>"))
                read_point_data(r, grid);
            r.expect("</cp_data>", __LINE__);
        }
    }
    r.check("</control_points>", __LINE__);
}

} // namespace

void write_warp_element(std::ostream& os, const warp& grid)
{
    xml_utils::token_writer w(os);
    w.put(" <warp>  <control_points> ");
    w.put(" <x_axis_control_points>\n").number(static_cast<std::int64_t>(grid.columns()) - 2);
    w.put("\n</x_axis_control_points> ");
    w.put(" <y_axis_control_points>\n").number(static_cast<std::int64_t>(grid.rows()) - 2);
    w.put("\n</y_axis_control_points> ");
    w.put(" <cp_data>  <data> ");
    for (std::size_t row = 0; row < grid.rows(); ++row) {
        w.put(" <row> ");
        for (std::size_t column = 0; column < grid.columns(); ++column) {
            const warp::point& p = grid.points()[row * grid.columns() + column];
            w.put(" <elem>  <x>\n").number(p[0]).put("\n</x>  <y>\n").number(p[1]);
            w.put("\n</y>  <sel>\n0\n</sel>  </elem> ");
        }
        w.put(" </row> ");
    }
    w.put(" </data>  </cp_data> </control_points> ");
    w.put(" <is_active> 0 </is_active> <sel_p_index> -1 </sel_p_index> <sel_lx_index> -1 </sel_lx_index> ");
    w.put("<sel_ly_index> -1 </sel_ly_index> </warp> ");
}

void read_warp_element(std::istream& is, warp& grid)
{
    xml_utils::token_reader r(is, "kesa/gl/splines/warp");
    if (!r.open("<warp>"))
        return;
    while (r.next("</warp>")) {
        if (r.token() == "<control_points>")
            read_control_points(r, grid);
    }
    r.check("</warp>", __LINE__);
}

} // namespace kesa::gl::splines
