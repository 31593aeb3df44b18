#include "kesa/sg/sg_display_options.h"

#include <istream>
#include <ostream>

#include "kesa/kesa_utils.h"
#include "kesa/xml_token_stream.h"
#include "kesa/xml_utils.h"

namespace kesa::sg {

const std::string cdo_keys::display_ident_text = "display_ident_text";
const std::string cdo_keys::display_ident_dot = "display_ident_dot";
const std::string cdo_keys::gradient_show_positions = "gradient_show_positions";
const std::string cdo_keys::gradient_fuzzyness = "gradient_fuzzyness";
const std::string cdo_keys::solid_color = "solid_color";
const std::string cdo_keys::gradient_src_color = "gradient_src_color";
const std::string cdo_keys::gradient_src_pos = "gradient_src_pos";
const std::string cdo_keys::gradient_dst_color = "gradient_dst_color";
const std::string cdo_keys::gradient_dst_pos = "gradient_dst_pos";
const std::string cdo_keys::output_type = "output_type";
const std::string cdo_keys::test_pattern = "test_pattern";
const std::string cdo_keys::gradient_type = "gradient_type";

namespace {

constexpr const char* source = "kesa/sg/sg_ui";

// The fields named by fixed tags, in the element's order.
template <class Options, class F>
void for_each_fixed(Options& o, F&& f)
{
    f("xray_mode", o.xray_mode);
    f("display_grid", o.display_grid);
    f("display_ident", o.display_ident);
    f("display_zoom", o.display_zoom);
    f("display_preview", o.display_preview);
    f("p3d_size", o.p3d_size);
    f("p2d_size", o.p2d_size);
    f("line_width", o.line_width);
    f("window_zoom", o.window_zoom);
    f("display_calib_cross", o.display_calib_cross);
    f("display_calib_line", o.display_calib_line);
    f("lock_control", o.lock_control);
    f("bg_color", o.bg_color);
    f("mesh_color", o.mesh_color);
    f("cross_color", o.cross_color);
    f("sel_cross_color", o.sel_cross_color);
}

// The fields named by the process-wide keys, in the element's order.
template <class Options, class F>
void for_each_keyed(Options& o, F&& f)
{
    f(cdo_keys::display_ident_text, o.display_ident_text);
    f(cdo_keys::display_ident_dot, o.display_ident_dot);
    f(cdo_keys::gradient_show_positions, o.gradient_show_positions);
    f(cdo_keys::gradient_fuzzyness, o.gradient_fuzzyness);
    f(cdo_keys::solid_color, o.solid_color);
    f(cdo_keys::gradient_src_color, o.gradient_src_color);
    f(cdo_keys::gradient_src_pos, o.gradient_src_pos);
    f(cdo_keys::gradient_dst_color, o.gradient_dst_color);
    f(cdo_keys::gradient_dst_pos, o.gradient_dst_pos);
    f(cdo_keys::output_type, o.output_type);
    f(cdo_keys::test_pattern, o.test_pattern);
    f(cdo_keys::gradient_type, o.gradient_type);
}

} // namespace

void write_cdo(std::ostream& os, const sg_display_options& options)
{
    xml_utils::token_writer w(os);
    w.put("<cdo>\n");
    for_each_fixed(options, [&](std::string_view tag, const auto& v) { w.value(tag, v); });
    for_each_keyed(options, [&](const std::string& key, const auto& v) { w.value(key, v); });
    w.put("</cdo>\n");
}

void read_cdo(std::istream& is, sg_display_options& options)
{
    xml_utils::token_reader r(is, source);
    if (!r.open("<cdo>"))
        return;
    while (r.next("</cdo>")) {
        const std::string& t = r.token();
        bool known = false;
        for_each_fixed(options, [&](std::string_view tag, auto& v) {
            if (known || t.size() != tag.size() + 2 || t.compare(1, tag.size(), tag) != 0 || t.front() != '<')
                return;
            known = true;
            r.value(v, "</" + std::string(tag) + ">", __LINE__);
        });
        if (known)
            continue;
        for_each_keyed(options, [&](const std::string& key, auto& v) {
            if (known || t != "<" + key + ">")
                return;
            known = true;
            r.read(v);
            const std::string closing_tag = r.read_token();
            report_assertion(xml_utils::get_close_tag(key) == closing_tag, "get_close_tag( tag) == closing_tag",
                             "kesa/xml_utils", __LINE__);
        });
    }
    r.check("</cdo>", __LINE__);
}

void write_pss(std::ostream& os, const projection_study_settings& settings)
{
    os << "<pss>\n<pss>\n<mode> " << settings.mode << " </mode>\n<lmin> " << settings.lmin << " </lmin>\n<lmax> "
       << settings.lmax << " </lmax>\n</pss>\n\n</pss>\n";
}

void read_pss(std::istream& is, projection_study_settings& settings)
{
    xml_utils::token_reader r(is, source);
    if (!r.open("<pss>"))
        return;
    while (r.next("</pss>")) {
        const std::string& t = r.token();
        if (t == "<mode>")
            r.value(settings.mode, "</mode>", __LINE__);
        else if (t == "<lmin>")
            r.value(settings.lmin, "</lmin>", __LINE__);
        else if (t == "<lmax>")
            r.value(settings.lmax, "</lmax>", __LINE__);
    }
    r.check("</pss>", __LINE__);
}

} // namespace kesa::sg
