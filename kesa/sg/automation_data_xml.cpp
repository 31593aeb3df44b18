// `<automation_data>`: one axis binding of a primitive, with its response
// curve; the older `<curve_interpolation>` held bare control points.
#include <istream>
#include <ostream>

#include "kesa/sg/automation_data.h"
#include "kesa/sg/sg_nested_xml.h"
#include "kesa/sg/xml_inline_values.h"
#include "kesa/xml_token_stream.h"

namespace kesa::sg {

namespace {

constexpr const char* source = "kesa/sg/automation_data_impl";

// The older curve: `<ctrl_pts>` with a count and that many pairs. Only the
// pairs actually read are added, so a damaged count neither loops on a
// failed stream nor sizes anything.
void read_older_curve(xml_utils::token_reader& r, gl::splines::curve_interface& curve)
{
    curve.clear();
    std::istream& is = r.stream();
    while (r.next("</curve_interpolation>")) {
        if (r.token() != "<ctrl_pts>")
            continue;
        std::int32_t n = 0;
        if (!r.read(n))
            break;
        for (std::int32_t i = 0; i < n && is.good(); ++i) {
            double x = 0.0;
            double y = 0.0;
            if (!r.read(x) || !r.read(y))
                break;
            curve.add_point({x, y});
        }
        r.expect("</ctrl_pts>", __LINE__);
    }
    r.check("</curve_interpolation>", __LINE__);
}

} // namespace

void save_automation_data(std::ostream& os, const automation_data& record)
{
    {
        xml_utils::token_writer w(os);
        w.put("<automation_data>\n");
        write_inline_value(w, "id", static_cast<std::int64_t>(record.id_));
        write_inline_value(w, "axis", static_cast<std::int64_t>(record.axis_));
        write_inline_value(w, "src_v1", record.src_v1_);
        write_inline_value(w, "src_v2", record.src_v2_);
        write_inline_value(w, "axis_v1", record.axis_v1_);
        write_inline_value(w, "axis_v2", record.axis_v2_);
        write_inline_value(w, "active", record.active_);
        write_inline_value(w, "ad_id", static_cast<std::int64_t>(record.ad_id_));
        write_inline_value(w, "clamp_enable", record.clamp_enable_);
        write_inline_value(w, "curve_interpolation_enable", record.curve_interpolation_enable_);
        w.put("<curve_interpolation_v2> ");
    }
    record.curve_interpolation_v2_.write_xml(os);
    os << " </curve_interpolation_v2>\n</automation_data>\n";
}

void load_automation_data(std::istream& is, automation_data& record)
{
    xml_utils::token_reader r(is, source);
    if (!r.open("<automation_data>"))
        return;
    while (r.next("</automation_data>")) {
        const std::string& t = r.token();
        if (t == "<id>") {
            r.value(record.id_, "</id>", __LINE__);
        } else if (t == "<axis>") {
            r.value(record.axis_, "</axis>", __LINE__);
        } else if (t == "<ad_id>") {
            r.value(record.ad_id_, "</ad_id>", __LINE__);
        } else if (t == "<src_v1>") {
            r.value(record.src_v1_, "</src_v1>", __LINE__);
        } else if (t == "<src_v2>") {
            r.value(record.src_v2_, "</src_v2>", __LINE__);
        } else if (t == "<axis_v1>") {
            r.value(record.axis_v1_, "</axis_v1>", __LINE__);
        } else if (t == "<axis_v2>") {
            r.value(record.axis_v2_, "</axis_v2>", __LINE__);
        } else if (t == "<active>") {
            r.read_int_bool(record.active_);
            r.expect("</active>", __LINE__);
        } else if (t == "<clamp_enable>") {
            r.read_int_bool(record.clamp_enable_);
            r.expect("</clamp_enable>", __LINE__);
        } else if (t == "<curve_interpolation_enable>") {
            r.value(record.curve_interpolation_enable_, "</curve_interpolation_enable>", __LINE__);
        } else if (t == "<curve_interpolation_v2>") {
            record.curve_interpolation_v2_.read_xml(is);
            r.expect("</curve_interpolation_v2>", __LINE__);
        } else if (t == "<curve_interpolation>") {
            read_older_curve(r, record.curve_interpolation_v2_);
        }
    }
    r.check("</automation_data>", __LINE__);
}

} // namespace kesa::sg
