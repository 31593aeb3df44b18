// The blocks nested in a clip state element: alpha transfer, audio routing,
// composition, effect sources, particle system, colour correction (with the
// legacy curve block), effect stack, shadow session with its engine, and
// the marker, scheduler and time region elements.
#include <istream>
#include <ostream>

#include "kesa/color/color_correction_data.h"
#include "kesa/log_stream.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/shadow/shadow_engine.h"
#include "kesa/show/container_state.h"
#include "kesa/show/element_reader.h"
#include "kesa/show/show_xml.h"
#include "kesa/show/sub_sequence.h"
#include "kesa/xml_utils.h"
#include "kesa/xml_value_element.h"

namespace kesa::show {

namespace {

using xml_utils::write_value_element;

constexpr const char* source = "layer_container_impl";

void write_e_pair(std::ostream& os, std::string_view tag, std::int32_t key, std::int32_t value)
{
    os << '<' << tag << ">\n" << key << ' ' << value << "\n</" << tag << ">\n";
}

/// Runs `body` on each token of a block until its closing tag; false (the
/// stream put back) when the next token is not the block tag.
template <class F>
bool read_block(std::istream& is, std::string_view open, std::string_view close, const char* src, F&& body)
{
    xml::element_reader r(is, src);
    if (!r.open(open))
        return false;
    while (r.next() && !r.is(close))
        body(r);
    r.check(close);
    return true;
}

/// A map entry of two ints, each -1 when it cannot be read.
void read_map_entry(xml::element_reader& r, std::map<std::int32_t, std::int32_t>& map, std::string_view close)
{
    std::int32_t key = -1;
    std::int32_t value = -1;
    if (!r.extract(key))
        key = -1;
    else if (!r.extract(value))
        value = -1;
    map[key] = value;
    r.expect(close);
}

} // namespace

std::ostream& operator<<(std::ostream& os, const alpha_transfer& a)
{
    os << "<ats>\n";
    write_value_element(os, "ab", a.brightness);
    write_value_element(os, "ac", a.contrast);
    write_value_element(os, "ag", a.gamma);
    write_value_element(os, "lsi", a.source_layer_id);
    write_value_element(os, "da", a.disable_alpha_transfer);
    write_value_element(os, "afi", a.alpha_from_intensity);
    write_value_element(os, "aiv", a.alpha_invert);
    write_value_element(os, "sa", a.show_alpha);
    os << "\n</ats>\n";
    return os;
}

std::istream& operator>>(std::istream& is, alpha_transfer& a)
{
    read_block(is, "<ats>", "</ats>", source, [&](xml::element_reader& r) {
        if (r.is("<ab>"))
            r.value(a.brightness, "</ab>");
        else if (r.is("<ac>"))
            r.value(a.contrast, "</ac>");
        else if (r.is("<ag>"))
            r.value(a.gamma, "</ag>");
        else if (r.is("<lsi>"))
            r.value(a.source_layer_id, "</lsi>");
        else if (r.is("<da>"))
            r.flag(a.disable_alpha_transfer, "</da>");
        else if (r.is("<afi>"))
            r.flag(a.alpha_from_intensity, "</afi>");
        else if (r.is("<aiv>"))
            r.flag(a.alpha_invert, "</aiv>");
        else if (r.is("<sa>"))
            r.flag(a.show_alpha, "</sa>");
    });
    return is;
}

void write_audio_config(std::ostream& os, const audio_config& a)
{
    os << "<ap_st>\n";
    write_value_element(os, "auto_chan", a.auto_chan);
    write_value_element(os, "device_idx", a.device_idx);
    for (const auto& [key, value] : a.channel_map)
        write_e_pair(os, "map_it", key, value);
    os << "\n</ap_st>\n";
}

std::istream& operator>>(std::istream& is, audio_config& a)
{
    xml::element_reader probe(is, source);
    if (!probe.open("<ap_st>"))
        return is;
    a.channel_map.clear();
    while (probe.next() && !probe.is("</ap_st>")) {
        if (probe.is("<auto_chan>"))
            probe.flag(a.auto_chan, "</auto_chan>");
        else if (probe.is("<device_idx>"))
            probe.value(a.device_idx, "</device_idx>");
        else if (probe.is("<map_it>"))
            read_map_entry(probe, a.channel_map, "</map_it>");
    }
    probe.check("</ap_st>");
    return is;
}

void write_composition_state(std::ostream& os, const composition_state& c)
{
    os << "<com_st>\n";
    write_value_element(os, "id", c.id);
    write_value_element(os, "custom", c.custom);
    write_value_element(os, "w", c.w);
    write_value_element(os, "h", c.h);
    write_value_element(os, "region", c.region);
    write_value_element(os, "tc_id", c.tc_id);
    write_value_element(os, "tc_enable", c.tc_enable);
    os << "\n</com_st>\n";
}

std::istream& operator>>(std::istream& is, composition_state& c)
{
    read_block(is, "<com_st>", "</com_st>", source, [&](xml::element_reader& r) {
        if (r.is("<id>"))
            r.value(c.id, "</id>");
        else if (r.is("<custom>"))
            r.flag(c.custom, "</custom>");
        else if (r.is("<w>"))
            r.value(c.w, "</w>");
        else if (r.is("<h>"))
            r.value(c.h, "</h>");
        else if (r.is("<region>"))
            r.value(c.region, "</region>");
        else if (r.is("<tc_id>"))
            r.value(c.tc_id, "</tc_id>");
        else if (r.is("<tc_enable>"))
            r.flag(c.tc_enable, "</tc_enable>");
    });
    return is;
}

std::ostream& operator<<(std::ostream& os, const fx_sources& f)
{
    os << "<fxts>\n";
    write_value_element(os, "fxtid", f.fxtid);
    os << "<fxtsrcs>\n";
    for (const auto& [key, value] : f.fxtsrcs)
        os << "<fxtsrc_iter>\n" << key << ' ' << value << "</fxtsrc_iter>\n";
    os << "\n</fxtsrcs>\n<unlinked_sources>\n";
    for (std::int64_t id : f.unlinked_sources)
        write_value_element(os, "unlinked_source", id);
    os << "\n</unlinked_sources>\n";
    os << "\n</fxts>\n";
    return os;
}

std::istream& operator>>(std::istream& is, fx_sources& f)
{
    xml::element_reader r(is, source);
    if (!r.open("<fxts>"))
        return is;
    f.fxtsrcs.clear();
    while (r.next() && !r.is("</fxts>")) {
        if (r.is("<fxtid>")) {
            r.value(f.fxtid, "</fxtid>");
        } else if (r.is("<fxtsrc_iter>")) {
            read_map_entry(r, f.fxtsrcs, "</fxtsrc_iter>");
        } else if (r.is("<unlinked_sources>")) {
            f.unlinked_sources.clear();
        } else if (r.is("<unlinked_source>")) {
            std::int32_t id = -1;
            if (!r.extract(id))
                id = -1;
            f.unlinked_sources.insert(id);
            r.expect("</unlinked_source>");
        }
    }
    r.check("</fxts>");
    return is;
}

std::ostream& operator<<(std::ostream& os, const particle_system_state& p)
{
    os << "<pss>\n";
    write_value_element(os, "psid", p.psid);
    write_value_element(os, "vcid", p.vcid);
    for (const auto& [key, value] : p.tsid)
        write_e_pair(os, "tsid", key, value);
    for (const auto& [key, value] : p.prim_src_id)
        write_e_pair(os, "prim_src_id", key, value);
    os << "\n</pss>\n";
    return os;
}

std::istream& operator>>(std::istream& is, particle_system_state& p)
{
    xml::element_reader r(is, source);
    if (!r.open("<pss>"))
        return is;
    p.tsid.clear();
    p.prim_src_id.clear();
    while (r.next() && !r.is("</pss>")) {
        if (r.is("<psid>"))
            r.value(p.psid, "</psid>");
        else if (r.is("<vcid>"))
            r.value(p.vcid, "</vcid>");
        else if (r.is("<tsid>"))
            read_map_entry(r, p.tsid, "</tsid>");
        else if (r.is("<prim_src_id>"))
            read_map_entry(r, p.prim_src_id, "</prim_src_id>");
    }
    r.check("</pss>");
    return is;
}

void write_color_correction(std::ostream& os, const std::shared_ptr<color_correction_data>& cc)
{
    os << "<ccs>\n";
    if (cc)
        write_value_element(os, "ccd", *cc);
    os << "\n</ccs>\n";
}

void read_color_correction(std::istream& is, const std::shared_ptr<color_correction_data>& cc)
{
    read_block(is, "<ccs>", "</ccs>", source, [&](xml::element_reader& r) {
        if (!r.is("<ccd>"))
            return;
        if (cc)
            is >> *cc;
        r.expect("</ccd>");
    });
}

void read_legacy_curves(std::istream& is, curve_points& curves)
{
    xml::element_reader r(is, source);
    if (!r.open("<cccs>"))
        return;
    for (auto& list : curves.ctrl_pts)
        list.clear();
    while (r.next() && !r.is("</cccs>")) {
        if (!r.is("<ctrl_pts>"))
            continue;
        std::size_t curve = 0;
        bool dropped = false;
        r.next();
        while (is && !r.is("</ctrl_pts>")) {
            const long long n = std::atoll(r.token().c_str());
            for (long long i = 0; i < n; ++i) {
                double x = 0.0;
                double y = 0.0;
                if (!r.extract(x) || !r.extract(y))
                    break;
                if (curve < curves.ctrl_pts.size())
                    curves.ctrl_pts[curve].push_back({x, y});
            }
            if (curve >= curves.ctrl_pts.size())
                dropped = true;
            ++curve;
            r.next();
        }
        if (dropped)
            log_warning("show") << "legacy curves: groups past the fourth dropped";
    }
    r.check("</cccs>");
    curves.update();
}

void write_stack_fx_block(std::ostream& os, const std::unique_ptr<media::fx::stack_fx>& fx)
{
    os << "<fxs>\n";
    if (fx) {
        os << "<stack_fx>\n";
        media::fx::write_stack_fx(os, *fx);
        os << "\n</stack_fx>\n";
    }
    os << "\n</fxs>\n";
}

void read_stack_fx_block(std::istream& is, std::unique_ptr<media::fx::stack_fx>& fx)
{
    xml::element_reader r(is, source);
    if (!r.open("<fxs>"))
        return;
    fx.reset();
    while (r.next() && !r.is("</fxs>")) {
        if (!r.is("<stack_fx>"))
            continue;
        fx = std::make_unique<media::fx::stack_fx>();
        fx->is_volumetric = false;
        media::fx::read_stack_fx(is, *fx);
        r.expect("</stack_fx>");
    }
    r.check("</fxs>");
}

std::ostream& operator<<(std::ostream& os, const shadow_session_state& s)
{
    os << "<s_st>\n";
    write_value_element(os, "s_id", s.s_id);
    os << "<s_se>\n";
    shadow::write_shadow_engine(os, *s.engine);
    os << "\n</s_se>\n";
    os << "<s_os>\n";
    s.s_os.write_xml(os);
    os << "\n</s_os>\n<s_oe>\n";
    s.s_oe.write_xml(os);
    os << "\n</s_oe>\n";
    os << "\n</s_st>\n";
    return os;
}

std::istream& operator>>(std::istream& is, shadow_session_state& s)
{
    read_block(is, "<s_st>", "</s_st>", source, [&](xml::element_reader& r) {
        if (r.is("<s_id>")) {
            r.value(s.s_id, "</s_id>");
        } else if (r.is("<s_os>")) {
            timing::time::read_xml(is, s.s_os);
            r.expect("</s_os>");
        } else if (r.is("<s_oe>")) {
            timing::time::read_xml(is, s.s_oe);
            r.expect("</s_oe>");
        } else if (r.is("<s_se>")) {
            is >> *s.engine;
            r.expect("</s_se>");
        }
    });
    return is;
}

std::ostream& operator<<(std::ostream& os, const marker_state& m)
{
    xml_utils::xml_writer w(os);
    w.write("marker_state", [&](xml_utils::xml_writer x) {
        x.write("id", m.id);
        x.write("sub_id", m.sub_id);
        x.write("notes", m.notes);
    });
    return os;
}

std::istream& operator>>(std::istream& is, marker_state& m)
{
    xml_utils::xml_reader r(is);
    r.read_element("marker_state", [&] { r.on("id", m.id).on("sub_id", m.sub_id).on("notes", m.notes); });
    return is;
}

void write_scheduler_state(std::ostream& os, std::int32_t playlist_id)
{
    xml_utils::xml_writer w(os);
    w.write("scheduler_state", [&](xml_utils::xml_writer x) { x.write("playlist_id", playlist_id); });
}

bool read_scheduler_state(std::istream& is, std::int32_t& playlist_id)
{
    xml_utils::xml_reader r(is);
    return r.read_element("scheduler_state", [&] { r.on("playlist_id", playlist_id); });
}

void write_time_region(std::ostream& os, const time_region& t)
{
    xml_utils::xml_writer w(os);
    w.begin("time_region");
    w.write("name", t.name);
    w.write("id", t.id);
    os << "<start>\n";
    t.start.write_xml(os);
    os << "\n</start>\n<duration>\n";
    t.duration.write_xml(os);
    os << "\n</duration>\n";
    w.write("is_looping", t.is_looping);
    w.write("num_loops", t.num_loops);
    w.write("loop_counter", t.loop_counter);
    w.write("auto_break", t.auto_break);
    w.write("auto_cue_id", t.auto_cue_id);
    w.end("time_region");
}

bool read_time_region(std::istream& is, time_region& t)
{
    xml_utils::xml_reader r(is);
    return r.read_element("time_region", [&] {
        r.on("name", t.name)
            .on("id", t.id)
            .on("start", [&] { timing::time::read_xml(r.stream(), t.start); })
            .on("duration", [&] { timing::time::read_xml(r.stream(), t.duration); })
            .on("is_looping", t.is_looping)
            .on("num_loops", t.num_loops)
            .on("loop_counter", t.loop_counter)
            .on("auto_break", t.auto_break)
            .on("auto_cue_id", t.auto_cue_id);
    });
}

} // namespace kesa::show

namespace kesa::shadow {

void write_shadow_engine(std::ostream& os, const shadow_engine& e)
{
    os << "<shadow_engine>\n";
    xml_utils::write_value_element(os, "pt", e.play_mask());
    xml_utils::write_value_element(os, "rt", e.record_mask());
    xml_utils::write_value_element(os, "pio", e.pio());
    xml_utils::write_value_element(os, "daf", e.dmx_address_filter());
    os << "\n</shadow_engine>\n";
}

std::istream& operator>>(std::istream& is, shadow_engine& e)
{
    show::read_block(is, "<shadow_engine>", "</shadow_engine>", "shadow", [&](show::xml::element_reader& r) {
        std::int64_t v = 0;
        if (r.is("<pt>")) {
            if (r.extract(v))
                e.update_pt(static_cast<std::uint32_t>(v), true, true);
            r.expect("</pt>");
        } else if (r.is("<rt>")) {
            if (r.extract(v))
                e.update_rt(static_cast<std::uint32_t>(v), true, true);
            r.expect("</rt>");
        } else if (r.is("<pio>")) {
            std::int32_t pio = 0;
            if (r.extract(pio))
                e.set_pio(pio);
            r.expect("</pio>");
        } else if (r.is("<daf>")) {
            std::string text = e.dmx_address_filter();
            r.line_text(text, "</daf>");
            e.set_dmx_address_filter(text);
        }
    });
    return is;
}

} // namespace kesa::shadow
