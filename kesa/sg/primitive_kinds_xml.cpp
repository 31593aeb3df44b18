// The elements of the smaller primitive kinds: the tracking fixture (and its
// older `<trk_object>`), the automation primitive, the curve, the depth
// sensor and its mesher, the LED processor and the measurement. Each wraps
// the base primitive element (the projector's or the object's for the depth
// sensor kinds) and adds its own fields.
#include <cstdint>
#include <initializer_list>
#include <istream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>

#include "kesa/kesa_utils.h"
#include "kesa/sg/curve_primitive.h"
#include "kesa/sg/led_processor.h"
#include "kesa/sg/measurement_primitive.h"
#include "kesa/sg/model_3d.h"
#include "kesa/sg/model_library.h"
#include "kesa/sg/projector.h"
#include "kesa/sg/scene_kinds.h"
#include "kesa/sg/xml_inline_values.h"
#include "kesa/xml_stream.h"
#include "kesa/xml_token_stream.h"

namespace kesa::sg {

namespace {

using xml_utils::token_reader;
using xml_utils::token_writer;

void unsigned_value(token_reader& r, std::uint32_t& target, std::string_view close, unsigned line)
{
    read_unsigned_value(r.stream(), target);
    r.expect(close, line);
}

// The closing-tag check of the readers that word it with a string
// construction.
void check_constructed(const token_reader& r, std::string_view close, const char* source, unsigned line)
{
    if (r.token() == close)
        return;
    std::string expression = "token == ::std::string( \"";
    expression.append(close).append("\" )");
    report_assertion(false, expression.c_str(), source, line);
}

// One value child of a reader with string-construction checks.
struct constructed_child {
    const char* open;
    const char* close;
    std::variant<std::int32_t*, double*, bool*> target;
};

// An element of such a reader: `<base>` holds the base element, which
// `read_base` reads; the value children come from the table. False when the
// stream did not stand on the element.
template <class F>
bool read_constructed_element(std::istream& is, const char* source, std::string_view open, std::string_view close,
                              F&& read_base, std::initializer_list<constructed_child> children)
{
    token_reader r(is, source);
    if (!r.open(open))
        return false;
    while (r.next(close)) {
        const std::string& t = r.token();
        if (t == "<base>") {
            read_base();
            r.read_token();
            check_constructed(r, "</base>", source, __LINE__);
            continue;
        }
        for (const auto& child : children) {
            if (t != child.open)
                continue;
            std::visit([&](auto* target) { r.read(*target); }, child.target);
            r.read_token();
            check_constructed(r, child.close, source, __LINE__);
            break;
        }
    }
    check_constructed(r, close, source, __LINE__);
    return true;
}

// ---------------------------------------------------------------- tracking fixture

constexpr const char* dravel_source = "kesa/sg/dravel_primitive_impl";

// The library's mesh of the fixture's model holds one vertex per tracker point.
void rebuild_tracker_mesh(primitive& p)
{
    auto mesh = model_library::instance().find_model(p.get_model_name());
    if (!mesh)
        return;
    mesh->clear();
    for (const ps_item& point : p.ps_items_)
        mesh->add_vertex(point.position);
}

} // namespace

void dravel_primitive::load(std::istream& is)
{
    token_reader r(is, dravel_source);
    const std::streampos start = is.tellg();
    const int form = r.open("<trk_object>", "<dravel_primitive>");
    if (form == 0)
        return;
    if (form == 2) {
        while (r.next("</dravel_primitive>")) {
            const std::string& t = r.token();
            if (t == "<base>") {
                primitive::load(is);
                r.expect("</base>", __LINE__);
            } else if (t == "<grid_opacity>") {
                r.value(grid_opacity_, "</grid_opacity>", __LINE__);
            } else if (t == "<grid_resolution>") {
                unsigned_value(r, grid_resolution_, "</grid_resolution>", __LINE__);
            } else if (t == "<hide_rigid_points>") {
                r.value(hide_rigid_points_, "</hide_rigid_points>", __LINE__);
            } else if (t == "<show_trackers_ids>") {
                r.value(show_trackers_ids_, "</show_trackers_ids>", __LINE__);
            } else if (t == "<use_dynamic_rigid_points>") {
                r.value(use_dynamic_rigid_points_, "</use_dynamic_rigid_points>", __LINE__);
            } else if (t == "<lfi>") {
                r.value(lfi_, "</lfi>", __LINE__);
            }
        }
        r.check("</dravel_primitive>", __LINE__);
    } else {
        // The older element held the base fields directly: it is read as a
        // base element that nests it.
        while (r.next("</trk_object>")) {
        }
        r.check("</trk_object>", __LINE__);
        if (is.good() && start != std::streampos(-1)) {
            const std::streampos end = is.tellg();
            if (end == std::streampos(-1) || end < start) {
                rebuild_tracker_mesh(*this);
                return;
            }
            std::string copy(static_cast<std::size_t>(end - start), '\0');
            is.seekg(start);
            is.read(copy.data(), static_cast<std::streamsize>(copy.size()));
            std::istringstream old_text(copy);
            const auto old_tree = xml_stream::make_shared(old_text, true);
            const auto wrapper = xml_stream::make("primitive");
            wrapper->add_child(old_tree);
            std::istringstream converted(wrapper->to_string());
            primitive::load(converted);
        }
    }
    rebuild_tracker_mesh(*this);
}

void dravel_primitive::save(std::ostream& os, bool with_children)
{
    token_writer w(os);
    w.put("<dravel_primitive>\n<base>\n");
    primitive::save(w.stream(), with_children);
    w.put("</base>\n");
    w.value("grid_opacity", grid_opacity_);
    w.open_line("grid_resolution").number(static_cast<std::int64_t>(grid_resolution_)).close_line("grid_resolution");
    w.value("hide_rigid_points", hide_rigid_points_);
    w.value("show_trackers_ids", show_trackers_ids_);
    w.value("use_dynamic_rigid_points", use_dynamic_rigid_points_);
    w.value("lfi", lfi_);
    w.put("\n</dravel_primitive>\n");
}

// ---------------------------------------------------------------- automation primitive

void automation_primitive::load(std::istream& is)
{
    token_reader r(is, "kesa/sg/automation_primitive_impl");
    if (!r.open("<automation_primitive>"))
        return;
    while (r.next("</automation_primitive>")) {
        if (r.token() == "<base>") {
            primitive::load(is);
            r.expect("</base>", __LINE__);
        }
    }
    r.check("</automation_primitive>", __LINE__);
}

void automation_primitive::save(std::ostream& os, bool with_children)
{
    token_writer w(os);
    w.put("<automation_primitive>\n<base>\n");
    primitive::save(w.stream(), with_children);
    w.put("</base>\n\n</automation_primitive>\n");
}

// ---------------------------------------------------------------- curve

void curve_primitive::load(std::istream& is)
{
    read_constructed_element(is, "kesa/sg/curve_primitive_impl", "<curve_primitive>", "</curve_primitive>",
                             [&] { primitive::load(is); }, {{"<ct>", "</ct>", &ct_}, {"<da>", "</da>", &da_}});
}

void curve_primitive::save(std::ostream& os, bool with_children)
{
    token_writer w(os);
    w.put("<curve_primitive>\n<base>\n");
    primitive::save(w.stream(), with_children);
    w.put("</base>\n");
    w.value("ct", ct_).value("da", da_);
    w.put("\n</curve_primitive>\n");
}

// ---------------------------------------------------------------- depth sensor

void depth_sensor_primitive::load(std::istream& is)
{
    const bool read = read_constructed_element(
        is, "kesa/sg/depth_sensor_primitive_impl", "<depth_sensor_primitive>", "</depth_sensor_primitive>",
        [&] { projector::load(is); },
        {{"<ps_id>", "</ps_id>", &ps_id_},
         {"<rps>", "</rps>", &rps_},
         {"<at>", "</at>", &at_},
         {"<tmi>", "</tmi>", &tmi_},
         {"<tldt>", "</tldt>", &tldt_},
         {"<tid>", "</tid>", &tid_},
         {"<ir>", "</ir>", &ir_},
         {"<ia>", "</ia>", &ia_}});
    if (read)
        sync_transform_from_view();
}

void depth_sensor_primitive::save(std::ostream& os, bool with_children)
{
    token_writer w(os);
    w.put("<depth_sensor_primitive>\n<base>\n");
    projector::save(w.stream(), with_children);
    w.put("</base>\n");
    w.value("ps_id", ps_id_).value("rps", rps_).value("at", at_).value("tmi", tmi_);
    w.value("tldt", tldt_).value("tid", tid_).value("ir", ir_).value("ia", ia_);
    w.put("\n</depth_sensor_primitive>\n");
}

void depth_sensor_mesher::load(std::istream& is)
{
    read_constructed_element(is, "kesa/sg/depth_sensor_mesher_impl", "<depth_sensor_mesher>", "</depth_sensor_mesher>",
                             [&] { object::load(is); },
                             {{"<rps>", "</rps>", &rps_},
                              {"<mintl>", "</mintl>", &mintl_},
                              {"<maxtl>", "</maxtl>", &maxtl_},
                              {"<minvn>", "</minvn>", &minvn_},
                              {"<mre>", "</mre>", &mre_},
                              {"<urm>", "</urm>", &urm_},
                              {"<urb>", "</urb>", &urb_},
                              {"<psb>", "</psb>", &psb_},
                              {"<mrpi>", "</mrpi>", &mrpi_},
                              {"<umci>", "</umci>", &umci_}});
}

void depth_sensor_mesher::save(std::ostream& os, bool with_children)
{
    token_writer w(os);
    w.put("<depth_sensor_mesher>\n<base>\n");
    object::save(w.stream(), with_children);
    w.put("</base>\n");
    w.value("rps", rps_).value("mintl", mintl_).value("maxtl", maxtl_).value("minvn", minvn_);
    w.value("mre", mre_).value("urm", urm_).value("urb", urb_).value("psb", psb_);
    w.value("mrpi", mrpi_).value("umci", umci_);
    w.put("\n</depth_sensor_mesher>\n");
}

// ---------------------------------------------------------------- LED processor

void led_processor::load(std::istream& is)
{
    token_reader r(is, "kesa/sg/led_processor_impl");
    if (!r.open("<led_processor>"))
        return;
    while (r.next("</led_processor>")) {
        const std::string& t = r.token();
        if (t == "<vc_object>") {
            primitive::load(is);
            r.expect("</vc_object>", __LINE__);
        } else if (t == "<out_w>") {
            r.value(out_w_, "</out_w>", __LINE__);
        } else if (t == "<out_h>") {
            r.value(out_h_, "</out_h>", __LINE__);
        } else if (t == "<w_off>") {
            r.value(w_off_, "</w_off>", __LINE__);
        } else if (t == "<h_off>") {
            r.value(h_off_, "</h_off>", __LINE__);
        } else if (t == "<calib_view>") {
            r.value(calib_view_, "</calib_view>", __LINE__);
        } else if (t == "<brightness>") {
            r.value(brightness_, "</brightness>", __LINE__);
        } else if (t == "<contrast>") {
            r.value(contrast_, "</contrast>", __LINE__);
        } else if (t == "<output_dmx>") {
            r.value(output_dmx_, "</output_dmx>", __LINE__);
        }
    }
    r.check("</led_processor>", __LINE__);
}

void led_processor::save(std::ostream& os, bool with_children)
{
    token_writer w(os);
    w.put("<led_processor>\n<vc_object>\n");
    primitive::save(w.stream(), with_children);
    w.put("</vc_object>\n");
    write_inline_value(w, "out_w", out_w_);
    write_inline_value(w, "out_h", out_h_);
    write_inline_value(w, "w_off", w_off_);
    write_inline_value(w, "h_off", h_off_);
    w.value("calib_view", calib_view_).value("brightness", brightness_).value("contrast", contrast_);
    w.value("output_dmx", output_dmx_);
    w.put("\n</led_processor>\n");
}

// ---------------------------------------------------------------- measurement

namespace {

constexpr const char* measure_names[3] = {"start", "final", "angle"};

std::string tag_of(const char* point, const char* suffix) { return std::string(point) + "_position" + suffix; }

// One `<x_position_info>` block: its two values go to the point once the
// block ends, also when reading stopped inside it.
void read_measure_info(token_reader& r, measure_point& point, const char* name)
{
    const std::string close = "</" + tag_of(name, "_info") + ">";
    const std::string linked_open = "<" + tag_of(name, "_linked_id") + ">";
    const std::string linked_close = "</" + tag_of(name, "_linked_id") + ">";
    const std::string vertex_open = "<" + tag_of(name, "_vertex_index") + ">";
    const std::string vertex_close = "</" + tag_of(name, "_vertex_index") + ">";
    std::int32_t linked_id = point.linked_id;
    std::uint32_t vertex_index = point.vertex_index;
    while (r.next(close)) {
        if (r.token() == linked_open)
            r.value(linked_id, linked_close, __LINE__);
        else if (r.token() == vertex_open)
            unsigned_value(r, vertex_index, vertex_close, __LINE__);
    }
    point.linked_id = linked_id;
    point.vertex_index = vertex_index;
    r.check(close, __LINE__);
}

} // namespace

void measurement_primitive::load(std::istream& is)
{
    token_reader r(is, "kesa/sg/measurement_primitive_impl");
    if (!r.open("<measurement_primitive>"))
        return;
    while (r.next("</measurement_primitive>")) {
        const std::string& t = r.token();
        if (t == "<base>") {
            primitive::load(is);
            r.expect("</base>", __LINE__);
            continue;
        }
        if (t == "<unit_system>") {
            std::int32_t units = get_unit_system();
            if (r.value(units, "</unit_system>", __LINE__))
                set_unit_system(units);
            continue;
        }
        if (t == "<line_broken>") {
            r.value(line_broken_, "</line_broken>", __LINE__);
            continue;
        }
        if (t == "<render>") {
            r.value(render_, "</render>", __LINE__);
            continue;
        }
        for (std::size_t i = 0; i < 3; ++i) {
            const char* name = measure_names[i];
            if (t == "<" + tag_of(name, "") + ">") {
                r.value(positions_[i].position, "</" + tag_of(name, "") + ">", __LINE__);
                break;
            }
            if (t == "<" + tag_of(name, "_info") + ">") {
                read_measure_info(r, positions_[i], name);
                break;
            }
        }
    }
    r.check("</measurement_primitive>", __LINE__);
}

void measurement_primitive::save(std::ostream& os, bool with_children)
{
    token_writer w(os);
    w.put("<measurement_primitive>\n<base>\n");
    primitive::save(w.stream(), with_children);
    w.put("</base>\n");
    w.value("unit_system", get_unit_system());
    for (std::size_t i = 0; i < 3; ++i) {
        const char* name = measure_names[i];
        const measure_point& point = positions_[i];
        w.value(tag_of(name, ""), point.position);
        w.open_line(tag_of(name, "_info"));
        w.value(tag_of(name, "_linked_id"), point.linked_id);
        w.open_line(tag_of(name, "_vertex_index"))
            .number(static_cast<std::int64_t>(point.vertex_index))
            .close_line(tag_of(name, "_vertex_index"));
        w.close_line(tag_of(name, "_info"));
    }
    w.value("line_broken", line_broken_).value("render", render_);
    w.put("\n</measurement_primitive>\n");
}

} // namespace kesa::sg
