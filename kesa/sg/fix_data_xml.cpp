// The blending records (an output's blending parameters, the scene's
// blending options inside `<bi>`) and the fixture preset `<fix_data>` with
// its visibility entries.
#include <istream>
#include <ostream>

#include "kesa/sg/dmx_fixture_interface.h"
#include "kesa/sg/fix_data.h"
#include "kesa/sg/mask_blending.h"
#include "kesa/sg/sg_nested_xml.h"
#include "kesa/xml_token_stream.h"

namespace kesa::sg {

// ---------------------------------------------------------------- blending

void save_blending_parameters(std::ostream& os, const blending_parameters_data& p)
{
    xml_utils::token_writer w(os);
    w.put("<blending_parameters_data>\n<brightness> ").number(p.brightness);
    w.put(" </brightness> <contrast> ").number(p.contrast);
    w.put(" </contrast> <proj_gamma_new> ").number(p.proj_gamma_new).put("</proj_gamma_new>\n");
    w.put("<alpha_brightness> ").number(p.alpha_brightness);
    w.put(" </alpha_brightness> <alpha_contrast> ").number(p.alpha_contrast);
    w.put(" </alpha_contrast> <alpha_gamma_new> ").number(p.alpha_gamma_new);
    w.put(" </alpha_gamma_new> <alpha_blend_1> ").number(p.alpha_blend_1).put(" </alpha_blend_1> ");
    w.put(" <black_level> ").number(p.black_level).put(" </black_level> ");
    w.put(" <alpha_offset_x> ").number(p.alpha_offset_x).put(" </alpha_offset_x> ");
    w.put(" <alpha_offset_y> ").number(p.alpha_offset_y).put(" </alpha_offset_y> ");
    w.put(" <black_level_gamma> ").number(p.black_level_gamma).put(" </black_level_gamma> ");
    w.put("</blending_parameters_data>\n");
}

void load_blending_parameters(std::istream& is, blending_parameters_data& p)
{
    xml_utils::token_reader r(is, "kesa/blending/blending_parameters_data");
    if (!r.open("<blending_parameters_data>"))
        return;
    // An older gamma held the reciprocal; zero or below changes nothing.
    const auto reciprocal = [&](double& target, std::string_view close, std::string_view other_close) {
        double v = 0.0;
        const bool ok = r.read(v);
        r.read_token();
        if (other_close.empty())
            r.check(close, __LINE__);
        else
            r.check_either(close, other_close, __LINE__);
        if (ok && v > 0.0)
            target = 1.0 / v;
    };
    while (r.next("</blending_parameters_data>")) {
        const std::string& t = r.token();
        if (t == "<brightness>")
            r.value(p.brightness, "</brightness>", __LINE__);
        else if (t == "<contrast>")
            r.value(p.contrast, "</contrast>", __LINE__);
        else if (t == "<proj_gamma_new>")
            r.value(p.proj_gamma_new, "</proj_gamma_new>", __LINE__);
        else if (t == "<proj_gamma>")
            reciprocal(p.proj_gamma_new, "</proj_gamma>", {});
        else if (t == "<alpha_brightness>")
            r.value(p.alpha_brightness, "</alpha_brightness>", __LINE__);
        else if (t == "<alpha_contrast>")
            r.value(p.alpha_contrast, "</alpha_contrast>", __LINE__);
        else if (t == "<alpha_gamma_new>")
            r.value(p.alpha_gamma_new, "</alpha_gamma_new>", __LINE__);
        else if (t == "<alpha_gamma>" || t == "<gamma>")
            reciprocal(p.alpha_gamma_new, "</alpha_gamma>", "</gamma>");
        else if (t == "<alpha_blend_1>")
            r.value(p.alpha_blend_1, "</alpha_blend_1>", __LINE__);
        else if (t == "<black_level>")
            r.value(p.black_level, "</black_level>", __LINE__);
        else if (t == "<black_level_gamma>")
            r.value(p.black_level_gamma, "</black_level_gamma>", __LINE__);
        else if (t == "<alpha_offset_x>")
            r.value(p.alpha_offset_x, "</alpha_offset_x>", __LINE__);
        else if (t == "<alpha_offset_y>")
            r.value(p.alpha_offset_y, "</alpha_offset_y>", __LINE__);
    }
    r.check("</blending_parameters_data>", __LINE__);
}

void save_blending_interface(std::ostream& os, const mask_blending& b)
{
    xml_utils::token_writer w(os);
    w.put("<bi>\n<bo>\n<blending_options>\n");
    w.put("<preset_mix_time> ").number(b.preset_mix_time).put(" </preset_mix_time>\n");
    w.put("<mask_width> ").number(static_cast<std::int64_t>(b.mask_width)).put(" </mask_width>\n");
    w.put("<mask_height> ").number(static_cast<std::int64_t>(b.mask_height)).put(" </mask_height>\n");
    w.put(" <blending_blur> ").number(b.blending_blur).put(" </blending_blur>\n");
    w.put(" <blending_zone_size> ").number(b.blending_zone_size).put(" </blending_zone_size>\n");
    w.put(" <enable_blending> ").number(b.enable_blending).put(" </enable_blending>\n");
    w.put("<blending_type> ").number(static_cast<std::int64_t>(b.mode)).put(" </blending_type>\n");
    w.put("<show_blending_debug> ").number(b.show_blending_debug).put(" </show_blending_debug>\n");
    w.put("</blending_options>\n</bo>\n\n</bi>\n");
}

void load_blending_interface(std::istream& is, mask_blending& b)
{
    xml_utils::token_reader r(is, "kesa/blending/blending_interface_impl");
    if (!r.open("<bi>"))
        return;
    b.mask_records.clear();
    while (r.next("</bi>")) {
        if (r.token() == "<bo>") {
            load_blending_options(is, b);
            r.expect("</bo>", __LINE__);
        }
    }
    r.check("</bi>", __LINE__);
}

void load_blending_options(std::istream& is, mask_blending& b)
{
    xml_utils::token_reader r(is, "kesa/blending/blending_tools");
    if (!r.open("<blending_options>"))
        return;
    while (r.next("</blending_options>")) {
        const std::string& t = r.token();
        if (t == "<preset_mix_time>")
            r.value(b.preset_mix_time, "</preset_mix_time>", __LINE__);
        else if (t == "<blending_blur>")
            r.value(b.blending_blur, "</blending_blur>", __LINE__);
        else if (t == "<blending_zone_size>")
            r.value(b.blending_zone_size, "</blending_zone_size>", __LINE__);
        else if (t == "<mask_width>")
            r.value(b.mask_width, "</mask_width>", __LINE__);
        else if (t == "<mask_height>")
            r.value(b.mask_height, "</mask_height>", __LINE__);
        else if (t == "<blending_type>")
            r.value(b.mode, "</blending_type>", __LINE__);
        else if (t == "<enable_blending>")
            r.value(b.enable_blending, "</enable_blending>", __LINE__);
        else if (t == "<show_blending_debug>")
            r.value(b.show_blending_debug, "</show_blending_debug>", __LINE__);
    }
    r.check("</blending_options>", __LINE__);
}

std::string blending_type_name(int type)
{
    static constexpr const char* names[] = {
        "original",         "m-zone",           "m-zone v3",          "m-zone v3.1",     "m-zone v3.2",
        "m-zone v3.3 (GPU)", "m-zone v3.4 (GPU)", "Real-Time Blending", "Static Blending",
    };
    if (type < 0 || type >= static_cast<int>(std::size(names)))
        return {};
    return names[type];
}

// ---------------------------------------------------------------- fix_data

void save_fix_data(std::ostream& os, const fix_data& f)
{
    xml_utils::token_writer w(os);
    w.put("<fix_data>\n\n");
    w.text("name", f.name);
    w.put("\n<id>\n").number(static_cast<std::int64_t>(f.id)).put("\n</id>\n");
    w.put("\n<pan>\n").number(f.pan).put("\n</pan>\n");
    w.put("\n<tilt_v2>\n").number(f.tilt_v2).put("\n</tilt_v2>\n");
    w.put("<pee>\n").number(f.pee).put("</pee>\n");
    w.put("<pe>\n").numbers(f.pe).put("</pe>\n");
    w.put("<bpd>\n");
    save_blending_parameters(w.stream(), f.bpd);
    w.put("\n</bpd>\n");
    for (const visibility_entry& e : f.vis) {
        w.put("<vis_iter_v2>\n<vs>\n\n<id>\n").number(static_cast<std::int64_t>(e.id));
        w.put("\n</id>\n\n<blocker>\n").number(e.blocker).put("\n</blocker>\n</vs>\n\n</vis_iter_v2>\n");
    }
    w.put("</fix_data>\n");
}

namespace {

// An older tilt was stored without the minimum of the fixture's pan range.
double older_tilt(double tilt, std::int32_t fixture_id)
{
    dmx_fixture_interface* dmx = dmx_fixture_interface::get();
    double pan[2] = {0.0, 65535.0};
    double tilt_range[2] = {0.0, 65535.0};
    if (!dmx || !dmx->get_fixture_pan_tilt_range(fixture_id, pan, tilt_range))
        return tilt;
    return tilt + pan[0];
}

} // namespace

void load_fix_data(std::istream& is, fix_data& f)
{
    xml_utils::token_reader r(is, "kesa/sg/fix_data");
    if (!r.open("<fix_data>"))
        return;
    f.vis.clear();
    while (r.next("</fix_data>")) {
        const std::string& t = r.token();
        if (t == "<name>") {
            r.text(f.name, "</name>", "no name", __LINE__);
        } else if (t == "<id>") {
            r.value(f.id, "</id>", __LINE__);
        } else if (t == "<pan>") {
            r.value(f.pan, "</pan>", __LINE__);
        } else if (t == "<tilt>") {
            double v = 0.0;
            if (r.value(v, "</tilt>", __LINE__))
                f.tilt_v2 = older_tilt(v, f.id);
        } else if (t == "<tilt_v2>") {
            r.value(f.tilt_v2, "</tilt_v2>", __LINE__);
        } else if (t == "<pee>") {
            r.value(f.pee, "</pee>", __LINE__);
        } else if (t == "<pe>") {
            r.value(f.pe, "</pe>", __LINE__);
        } else if (t == "<bpd>") {
            load_blending_parameters(is, f.bpd);
            r.expect("</bpd>", __LINE__);
        } else if (t == "<vis_iter>") {
            std::int32_t id = -1;
            if (r.value(id, "</vis_iter>", __LINE__))
                f.vis.push_back({id, false});
        } else if (t == "<vis_iter_v2>") {
            visibility_entry entry;
            load_visibility_entry(is, entry);
            f.vis.push_back(entry);
            r.expect("</vis_iter_v2>", __LINE__);
        }
    }
    r.check("</fix_data>", __LINE__);
}

void load_visibility_entry(std::istream& is, visibility_entry& e)
{
    xml_utils::token_reader r(is, "kesa/sg/fix_data");
    if (!r.open("<vs>"))
        return;
    while (r.next("</vs>")) {
        if (r.token() == "<id>")
            r.value(e.id, "</id>", __LINE__);
        else if (r.token() == "<blocker>")
            r.value(e.blocker, "</blocker>", __LINE__);
    }
    r.check("</vs>", __LINE__);
}

} // namespace kesa::sg
