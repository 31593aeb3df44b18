// The clip state element: "<cs2>" written, "<cs2>" and the long form
// "<container_state>" read. Passwords stay out of the element: the writer
// leaves "pa" empty and keeps the password in the user's credential store
// under the clip's host name, so that copies, imports and renumbered clips
// find it again; a password read in clear from an older file moves there.
#include <istream>
#include <ostream>

#include "kesa/color/color_correction_data.h"
#include "kesa/shadow/shadow_engine.h"
#include "kesa/show/container_state.h"
#include "kesa/show/element_reader.h"
#include "kesa/show/show_xml.h"
#include "kesa/system/credential_store.h"

namespace kesa::show {

namespace {

constexpr const char* source = "layer_container_impl";

std::string password_key(const std::string& hostname)
{
    return "clip_password:" + hostname;
}

template <class T>
void layout_a(std::ostream& os, const char* tag, const T& v)
{
    os << '<' << tag << "> " << v << " </" << tag << "> ";
}

template <class T>
void layout_b(std::ostream& os, const char* tag, const T& v)
{
    os << ' ';
    layout_a(os, tag, v);
}

template <class T>
void layout_c(std::ostream& os, const char* tag, const T& v)
{
    os << "\n<" << tag << ">\n" << v << "\n</" << tag << ">\n";
}

template <class T>
void layout_d(std::ostream& os, const char* tag, const T& v)
{
    os << "\n<" << tag << ">\n" << v << "\n</" << tag << "> ";
}

/// Layout C around whatever `body` writes.
template <class F>
void layout_c_block(std::ostream& os, const char* tag, F&& body)
{
    os << "\n<" << tag << ">\n";
    body();
    os << "\n</" << tag << ">\n";
}

void write_time_b(std::ostream& os, const char* tag, const timing::time& t)
{
    os << " <" << tag << "> ";
    t.write_xml(os);
    os << " </" << tag << "> ";
}

bool has_extension(const std::string& name)
{
    const auto dot = name.rfind('.');
    return dot != std::string::npos && dot + 1 < name.size();
}

void read_time(xml::element_reader& r, timing::time& t, std::string_view close)
{
    timing::time::read_xml(r.stream(), t);
    r.expect(close);
}

/// The fields both forms share; false when the token is none of them.
bool read_common(xml::element_reader& r, container_state& s, bool long_form, std::string& password,
                 bool& name_from_mn2)
{
    const auto is = [&](const char* short_tag, const char* long_tag) {
        return r.is(long_form ? long_tag : short_tag);
    };
    const auto close = [&](const char* short_tag, const char* long_tag) {
        return std::string("</") + (long_form ? long_tag : short_tag) + '>';
    };
#define KESA_CS_TAG(s, l) is("<" s ">", "<" l ">")
#define KESA_CS_CLOSE(s, l) close(s, l)
    if (KESA_CS_TAG("mm", "media_mode")) {
        std::int32_t kind = s.media_mode;
        if (r.extract(kind))
            s.set_media_mode(kind);
        r.expect(KESA_CS_CLOSE("mm", "media_mode"));
    } else if (KESA_CS_TAG("pt", "preload")) {
        r.value(s.preload, KESA_CS_CLOSE("pt", "preload"));
    } else if (KESA_CS_TAG("cd", "cmix")) {
        r.value(s.cmix, KESA_CS_CLOSE("cd", "cmix"));
    } else if (KESA_CS_TAG("ad", "auto_scroll")) {
        r.value(s.auto_scroll, KESA_CS_CLOSE("ad", "auto_scroll"));
    } else if (KESA_CS_TAG("fi", "fade_in")) {
        r.value(s.fade_in, KESA_CS_CLOSE("fi", "fade_in"));
    } else if (KESA_CS_TAG("fo", "fade_out")) {
        r.value(s.fade_out, KESA_CS_CLOSE("fo", "fade_out"));
    } else if (KESA_CS_TAG("mn", "media_name")) {
        r.line_text(s.media_name, KESA_CS_CLOSE("mn", "media_name"));
    } else if (!long_form && r.is("<mn2>")) {
        r.multiline_text(s.media_name, "</mn2>");
        name_from_mn2 = true;
    } else if (KESA_CS_TAG("fe", "file_extension")) {
        r.line_text(s.file_extension, KESA_CS_CLOSE("fe", "file_extension"));
    } else if (KESA_CS_TAG("fs1", "fx_src_1")) {
        r.value(s.fx_src_1, KESA_CS_CLOSE("fs1", "fx_src_1"));
    } else if (KESA_CS_TAG("fs2", "fx_src_2")) {
        r.value(s.fx_src_2, KESA_CS_CLOSE("fs2", "fx_src_2"));
        if (s.fx_src_2 < 0)
            s.fx_src_2 = s.fx_src_1;
    } else if (KESA_CS_TAG("ci", "cue_id")) {
        r.value(s.cue_id, KESA_CS_CLOSE("ci", "cue_id"));
    } else if (KESA_CS_TAG("si", "sequence_id")) {
        r.value(s.sequence_id, KESA_CS_CLOSE("si", "sequence_id"));
    } else if (KESA_CS_TAG("ii", "input_id")) {
        r.value(s.input_id, KESA_CS_CLOSE("ii", "input_id"));
    } else if (r.is("<vri>")) {
        r.value(s.virtual_projector_id, "</vri>");
    } else if (r.is("<vrs>")) {
        r.flag(s.virtual_projector_shadows, "</vrs>");
    } else if (r.is("<vra>")) {
        r.value(s.virtual_projector_normal_shading, "</vra>");
    } else if (KESA_CS_TAG("os", "offset_start")) {
        read_time(r, s.offset_start, KESA_CS_CLOSE("os", "offset_start"));
    } else if (KESA_CS_TAG("oe", "offset_end")) {
        read_time(r, s.offset_end, KESA_CS_CLOSE("oe", "offset_end"));
    } else if (KESA_CS_TAG("ho", "hostname")) {
        r.line_text(s.hostname, KESA_CS_CLOSE("ho", "hostname"));
    } else if (KESA_CS_TAG("pa", "password")) {
        r.line_text(password, KESA_CS_CLOSE("pa", "password"));
    } else if (KESA_CS_TAG("pd", "proxy_draw_only_in_composer")) {
        r.flag(s.proxy_draw_only_in_composer, KESA_CS_CLOSE("pd", "proxy_draw_only_in_composer"));
    } else {
        return false;
    }
#undef KESA_CS_TAG
#undef KESA_CS_CLOSE
    return true;
}

/// The tags of the short form only; false when the token is none of them.
bool read_short(xml::element_reader& r, container_state& s, curve_points& legacy, bool& cc_read)
{
    std::istream& is = r.stream();
    if (r.is("<psoi>")) {
        r.value(s.proxy_source_output_index, "</psoi>");
    } else if (r.is("<mlp>")) {
        r.flag(s.mlp, "</mlp>");
    } else if (r.is("<vrif>")) {
        r.value(s.virtual_projector_inner_fade, "</vrif>");
    } else if (r.is("<vrof>")) {
        r.value(s.virtual_projector_outer_fade, "</vrof>");
    } else if (r.is("<vcvcd>")) {
        r.value(s.virtual_projector_vertex_clipping, "</vcvcd>");
    } else if (r.is("<pid>")) {
        r.value(s.pid, "</pid>");
    } else if (r.is("<cc_v2>")) {
        double c[3] = {s.cc_v2[0], s.cc_v2[1], s.cc_v2[2]};
        if (r.extract(c[0]) && r.extract(c[1]) && r.extract(c[2]))
            for (int i = 0; i < 3; ++i)
                s.cc_v2[static_cast<std::size_t>(i)] = c[i];
        r.expect("</cc_v2>");
    } else if (r.is("<fxs>")) {
        read_stack_fx_block(is, s.fxs);
        r.expect("</fxs>");
    } else if (r.is("<fxts>")) {
        is >> s.fxts;
        r.expect("</fxts>");
    } else if (r.is("<gv2s>")) {
        r.expect("</gv2s>");
    } else if (r.is("<pss>")) {
        is >> s.pss;
        r.expect("</pss>");
    } else if (r.is("<cats>")) {
        is >> s.cats;
        r.expect("</cats>");
    } else if (r.is("<cccs>")) {
        read_color_correction(is, s.cccs);
        cc_read = true;
        r.expect("</cccs>");
    } else if (r.is("<ccccs>")) {
        read_legacy_curves(is, legacy);
        r.expect("</ccccs>");
    } else if (r.is("<comst>")) {
        is >> s.comst;
        r.expect("</comst>");
    } else if (r.is("<apst>")) {
        is >> s.apst;
        r.expect("</apst>");
    } else if (r.is("<sss>")) {
        is >> s.sss;
        r.expect("</sss>");
    } else if (r.is("<ms>")) {
        is >> s.ms;
        r.expect("</ms>");
    } else if (r.is("<scs>")) {
        read_scheduler_state(is, s.playlist_id);
        r.expect("</scs>");
    } else if (r.is("<lip>")) {
        r.flag(s.lock_in_point, "</lip>");
    } else if (r.is("<lop>")) {
        r.flag(s.lock_out_point, "</lop>");
    } else if (r.is("<lfi>")) {
        r.value(s.linked_fixture_id, "</lfi>");
    } else if (r.is("<ld>")) {
        r.flag(s.lock_duration, "</ld>");
    } else {
        return false;
    }
    return true;
}

} // namespace

std::ostream& operator<<(std::ostream& os, const container_state& s)
{
    if (!s.password.empty())
        system::credential_store::instance().put(password_key(s.hostname), s.password);
    os << "<cs2>\n";
    layout_a(os, "mm", s.media_mode);
    layout_a(os, "pt", 0);
    layout_a(os, "cd", s.cmix);
    layout_a(os, "ad", s.auto_scroll);
    layout_b(os, "fi", s.fade_in);
    layout_b(os, "fo", s.fade_out);
    layout_c(os, "mn2", s.media_name);
    layout_c(os, "fe", s.file_extension);
    layout_a(os, "fs1", s.fx_src_1);
    layout_b(os, "fs2", s.fx_src_2);
    layout_b(os, "psoi", s.proxy_source_output_index);
    layout_b(os, "ci", s.cue_id);
    layout_b(os, "si", s.sequence_id);
    layout_b(os, "ii", s.input_id);
    layout_d(os, "vri", s.virtual_projector_id);
    layout_d(os, "vrs", s.virtual_projector_shadows);
    layout_d(os, "vra", s.virtual_projector_normal_shading);
    layout_d(os, "vrif", s.virtual_projector_inner_fade);
    layout_d(os, "vrof", s.virtual_projector_outer_fade);
    layout_d(os, "vcvcd", s.virtual_projector_vertex_clipping);
    write_time_b(os, "os", s.offset_start);
    write_time_b(os, "oe", s.offset_end);
    layout_c(os, "ho", s.hostname);
    layout_c(os, "pa", "");
    layout_b(os, "pd", s.proxy_draw_only_in_composer);
    layout_b(os, "mlp", s.mlp);
    layout_c(os, "pid", s.pid);
    layout_c_block(os, "cc_v2", [&] { os << s.cc_v2[0] << ' ' << s.cc_v2[1] << ' ' << s.cc_v2[2]; });
    layout_c_block(os, "fxs", [&] { write_stack_fx_block(os, s.fxs); });
    layout_c_block(os, "fxts", [&] { os << s.fxts; });
    layout_c(os, "gv2s", "");
    layout_c_block(os, "pss", [&] { os << s.pss; });
    layout_c_block(os, "cats", [&] { os << s.cats; });
    layout_c_block(os, "cccs", [&] { write_color_correction(os, s.cccs); });
    layout_c_block(os, "comst", [&] { write_composition_state(os, s.comst); });
    layout_c_block(os, "apst", [&] { write_audio_config(os, s.apst); });
    layout_c_block(os, "sss", [&] { os << s.sss; });
    layout_c_block(os, "ms", [&] { os << s.ms; });
    layout_c_block(os, "scs", [&] { write_scheduler_state(os, s.playlist_id); });
    layout_c(os, "lip", s.lock_in_point);
    layout_c(os, "lop", s.lock_out_point);
    layout_c(os, "lfi", s.linked_fixture_id);
    layout_c(os, "ld", s.lock_duration);
    os << "\n</cs2>\n";
    return os;
}

std::istream& operator>>(std::istream& is, container_state& s)
{
    xml::element_reader r(is, source);
    const int form = r.open({"<cs2>", "<container_state>"});
    if (form < 0)
        return is;
    const bool long_form = form == 1;
    const std::string_view close = long_form ? "</container_state>" : "</cs2>";
    s.offset_end.from_frame(0);
    curve_points legacy;
    bool cc_read = false;
    bool name_from_mn2 = false;
    std::string password;
    while (r.next() && !r.is(close)) {
        if (read_common(r, s, long_form, password, name_from_mn2))
            continue;
        if (!long_form)
            read_short(r, s, legacy, cc_read);
    }
    r.check(close);
    if (!name_from_mn2 && s.media_mode == clip_kind::media && !has_extension(s.media_name))
        s.media_name += ".vci";
    if (!long_form && !cc_read && s.cccs) {
        s.cccs->curve.ctrl_pts = legacy.ctrl_pts;
        s.cccs->curve.update();
    }
    auto& store = system::credential_store::instance();
    if (!password.empty()) {
        store.put(password_key(s.hostname), password);
        s.password = password;
    } else if (std::string stored = store.get(password_key(s.hostname)); !stored.empty()) {
        s.password = std::move(stored);
    }
    return is;
}

} // namespace kesa::show
