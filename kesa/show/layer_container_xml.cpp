// The clip element: "<lc_v4>" written; lc_v4, lc_v3, lc2 and the oldest
// "<layer_container>" / "<layer_keyframe>" read.
#include <istream>
#include <ostream>
#include <sstream>

#include "kesa/color/color_correction_data.h"
#include "kesa/kesa_utils.h"
#include "kesa/media/fx/stack_fx.h"
#include "kesa/show/element_reader.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/show_xml.h"

namespace kesa::show {

namespace {

constexpr const char* source = "layer_container_impl";
constexpr const char* stack_fx_name = "stack fx";

enum class generation { oldest, lc2, lc_v3, lc_v4 };

/// The tag names that differ between the oldest form and the newer ones.
struct clip_tags {
    const char* start;
    const char* duration;
    const char* state;
    const char* name;
    const char* keyframes;
    const char* default_entry;
    const char* timed_entry;
    const char* composer;
};

constexpr clip_tags oldest_tags{"time",
                                "duration",
                                "container_state",
                                "name",
                                "container_keyframes_list",
                                "default_container_keyframes_list_iter",
                                "container_keyframes_list_iter",
                                "container_composer"};
constexpr clip_tags newer_tags{"ti", "du", "cs", "na", "kl", "dk", "ki", "co"};

std::string open_tag(const char* name)
{
    return std::string("<") + name + '>';
}

std::string close_tag(const char* name)
{
    return std::string("</") + name + '>';
}

void report(const char* expression, const char* message = nullptr)
{
    report_assertion(false, expression, source, 0, message);
}

/// Gives every parameter of every effect in the stack a default keyframe
/// where it has none. The parameters of `read_fx`, whose stored text was just
/// read, take the effect's value: the keyframes are all that is saved of an
/// effect's settings, so the default would lose the text's at the next save.
void add_missing_fx_default_keyframes(layer_container& c, const media::fx::light_fx* read_fx = nullptr)
{
    if (!c.state_.fxs)
        return;
    for (const auto& entry : c.state_.fxs->entries) {
        if (!entry.fx)
            continue;
        for (std::size_t i = 0; i < entry.fx->parameters_.size(); ++i) {
            const std::int64_t pid = entry.fx_base_id + static_cast<std::int64_t>(i);
            if (c.find_parameter_entry(pid))
                continue;
            c.add_fx_default_keyframe(pid);
            if (parameter_entry* added = c.find_parameter_entry(pid); added && entry.fx.get() == read_fx)
                added->default_keyframe.set_value(entry.fx->parameters_[i].value);
        }
    }
}

/// A keyframe holding effect parameters as text: no clip keeps it as a
/// keyframe; older files carried the effect's settings that way.
void apply_fx_text(layer_container& c, const container_keyframe& k, generation g)
{
    container_keyframe* added = c.paste_keyframe(k);
    if (added)
        report("new_ck == 0", "layer_container operator << : Should not be able to add a fx_parameters keyframe.");
    container_state& s = c.state_;
    std::istringstream text(k.text_value);
    if (s.fx_name != stack_fx_name) {
        if (g == generation::lc_v3 || g == generation::lc_v4) {
            report("0");
            return;
        }
        const std::string old_name = s.fx_name;
        s.set_fx_name(stack_fx_name);
        if (s.fxs && !old_name.empty()) {
            media::fx::stack_fx& fx = *s.fxs;
            // Through the registry, so the effect brings its parameters; a
            // name it does not know still keeps its place in the stack.
            const media::fx::light_fx* read_fx = nullptr;
            if (media::fx::stack_entry* e = fx.add_fx(old_name)) {
                read_fx = e->fx.get();
                if (!e->fx->read_xml(text))
                    report("fx->read_xml( text )",
                           ("The stored settings of effect " + old_name + " could not be read; it keeps its defaults.")
                               .c_str());
            } else {
                fx.entries.push_back({old_name, fx.next_fx_base_id, true, nullptr});
                fx.next_fx_base_id += media::fx::stack_fx::base_id_step;
            }
            add_missing_fx_default_keyframes(c, read_fx);
        }
        return;
    }
    if (s.fxs && media::fx::read_stack_fx(text, *s.fxs))
        add_missing_fx_default_keyframes(c);
}

void read_keyframe_list(xml::element_reader& r, layer_container& c, generation g, const clip_tags& tags)
{
    std::istream& is = r.stream();
    const bool older = g == generation::oldest || g == generation::lc2;
    const std::string list_close = close_tag(tags.keyframes);
    const std::string default_open = open_tag(tags.default_entry);
    const std::string timed_open = open_tag(tags.timed_entry);
    c.clear_keyframes(no_parameter);
    container_keyframe scratch;
    while (r.next() && !r.is(list_close)) {
        const bool is_default = r.is(default_open);
        const bool is_timed = r.is(timed_open);
        if (is_default || is_timed) {
            is >> scratch;
            const std::int64_t pid = scratch.parameter_id;
            if (pid >= 20 && pid <= 119) {
                if (older)
                    scratch.set_parameter_id(pid + 500);
                else
                    report("0");
            }
            if (is_default && scratch.parameter_id == 6 && !scratch.text_value.empty()) {
                apply_fx_text(c, scratch, g);
            } else if (container_keyframe* added = c.paste_keyframe(scratch); added && older && is_timed) {
                c.set_keyframes_enabled(scratch.parameter_id, true);
                const container_keyframe* dkf = c.find_default_keyframe(scratch.parameter_id);
                if (dkf)
                    added->set_interpolation(dkf->interpolation);
                else
                    report("dkf != 0");
            }
            r.next();
            const std::string close = close_tag(is_default ? tags.default_entry : tags.timed_entry);
            if (g == generation::oldest) {
                if (!r.is(close))
                    report(is_default ? "token == ::std::string( \"</default_container_keyframes_list_iter>\" )"
                                      : "token == ::std::string( \"</container_keyframes_list_iter>\" )");
            } else {
                r.check(close);
            }
        } else if (!older && r.is("<epn>")) {
            c.set_keyframes_enabled(no_parameter, false);
            while (r.next() && !r.is("</epn>")) {
                if (!r.is("<pn>"))
                    continue;
                std::int64_t pid = no_parameter;
                if (r.extract(pid))
                    c.set_keyframes_enabled(pid, true);
                r.expect("</pn>");
            }
            r.check("</epn>");
        }
    }
    r.check(list_close);
}

void read_frame_time(xml::element_reader& r, timing::time& t, const std::string& close)
{
    std::int64_t frame = 0;
    if (r.extract(frame))
        t.from_frame(frame);
    r.expect(close);
}

} // namespace

std::ostream& operator<<(std::ostream& os, const layer_container& c)
{
    os << "<lc_v4>\n<ti> " << c.ti.to_frame() << " </ti> <du> " << c.du.to_frame() << " </du> ";
    os << "\n<cs>\n" << c.state_ << "\n</cs>\n";
    os << "\n<na>\n" << c.na << "\n</na>\n";
    os << "\n<id>\n" << c.id << "\n</id>\n";
    os << "<kl>\n";
    for (const auto& [pid, entry] : c.parameters_)
        os << "<dk>\n" << entry.default_keyframe << "\n</dk>\n";
    for (const auto& [pid, list] : c.keyframes_)
        for (const auto& k : list)
            os << "<ki>\n" << *k << "\n</ki>\n";
    os << "<epn>\n";
    for (std::int64_t pid : c.enabled_parameters())
        os << "<pn> " << pid << " </pn>\n";
    os << "\n</epn>\n</kl>\n";
    os << "<co>\n" << c.composer_ << "</co>\n";
    for (const auto& [pid, display] : c.adi)
        os << "<adi>\n" << pid << ' ' << display.first << ' ' << (display.second ? 1 : 0) << "\n</adi>\n";
    os << "</lc_v4>\n";
    return os;
}

std::istream& operator>>(std::istream& is, layer_container& c)
{
    xml::element_reader r(is, source);
    const int opened = r.open({"<layer_container>", "<layer_keyframe>", "<lc2>", "<lc_v3>", "<lc_v4>"});
    if (opened < 0)
        return is;
    const generation g = opened < 2 ? generation::oldest : static_cast<generation>(opened - 1);
    const clip_tags& tags = g == generation::oldest ? oldest_tags : newer_tags;
    const auto is_close = [&] {
        switch (g) {
        case generation::oldest: return r.is("</layer_container>") || r.is("</layer_keyframe>");
        case generation::lc2: return r.is("</lc2>");
        default: return r.is("</lc_v3>") || r.is("</lc_v4>");
        }
    };
    const std::string start_open = open_tag(tags.start);
    const std::string duration_open = open_tag(tags.duration);
    const std::string state_open = open_tag(tags.state);
    const std::string name_open = open_tag(tags.name);
    const std::string list_open = open_tag(tags.keyframes);
    const std::string composer_open = open_tag(tags.composer);
    while (r.next() && !is_close()) {
        if (r.is(start_open)) {
            read_frame_time(r, c.ti, close_tag(tags.start));
        } else if (r.is(duration_open)) {
            read_frame_time(r, c.du, close_tag(tags.duration));
        } else if (r.is(state_open)) {
            is >> c.state_;
            c.reset_parameters_for_kind();
            r.expect(close_tag(tags.state));
        } else if (r.is(name_open)) {
            c.na.clear();
            r.line_text(c.na, close_tag(tags.name));
        } else if (r.is("<id>")) {
            r.value(c.id, "</id>");
        } else if (r.is(list_open)) {
            read_keyframe_list(r, c, g, tags);
        } else if (r.is(composer_open)) {
            is >> c.composer_;
            r.expect(close_tag(tags.composer));
        } else if (g >= generation::lc_v3 && r.is("<adi>")) {
            std::int64_t pid = 0;
            std::int32_t value = 0;
            bool flag = false;
            if (r.extract(pid) && r.extract(value) && r.extract(flag))
                c.set_keyframe_display(pid, value, flag);
            r.expect("</adi>");
        }
    }
    switch (g) {
    case generation::oldest:
        if (!is_close())
            report("token == \"</layer_container>\" || token == \"</layer_keyframe>\"");
        break;
    case generation::lc2: r.check("</lc2>"); break;
    case generation::lc_v3: r.check("</lc_v3>"); break;
    case generation::lc_v4: r.check("</lc_v4>"); break;
    }
    if (const auto& cc = c.state_.cccs) {
        if (g != generation::lc_v4) {
            cc->brightness = c.default_keyframe_value(126);
            cc->contrast = c.default_keyframe_value(127) - 1.0;
            const double gamma = c.default_keyframe_value(128);
            cc->gamma_r = cc->gamma_g = cc->gamma_b = gamma;
            cc->hue = c.default_keyframe_value(129);
            cc->gain_r = c.default_keyframe_value(131);
            cc->gain_g = c.default_keyframe_value(132);
            cc->gain_b = c.default_keyframe_value(133);
        }
        cc->set_clip_id(c.id);
    }
    if (c.media_mode() == clip_kind::fx_stack)
        add_missing_fx_default_keyframes(c);
    return is;
}

} // namespace kesa::show
