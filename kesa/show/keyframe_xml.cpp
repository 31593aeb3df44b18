// The clip keyframe element and the composer element.
#include <cmath>
#include <istream>
#include <ostream>

#include "kesa/log_stream.h"
#include "kesa/show/element_reader.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/show_xml.h"

namespace kesa::show {

namespace {

constexpr const char* keyframe_source = "layer_container_impl";
constexpr const char* composer_source = "composer_impl";

/// More sources than any screen has layers: an announced count above it is
/// taken as damage and not used to size the list.
constexpr std::int32_t max_composer_sources = 4096;

double finite_or_zero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

void write_ease(std::ostream& os, const char* tag, const std::array<double, 2>& e)
{
    os << "\n<" << tag << ">\n" << finite_or_zero(e[0]) << ' ' << finite_or_zero(e[1]) << "\n</" << tag << ">\n";
}

void read_ease(xml::element_reader& r, container_keyframe& k, bool in, std::string_view close)
{
    std::array<double, 2> e{};
    if (r.extract(e[0]) && r.extract(e[1])) {
        if (in)
            k.set_ease_in(e);
        else
            k.set_ease_out(e);
    }
    r.expect(close);
}

} // namespace

std::ostream& operator<<(std::ostream& os, const container_keyframe& k)
{
    os << "<ck2>\n<ti> " << k.time.to_frame() << " </ti> ";
    const std::streamsize old = os.precision(12);
    os << "<dv> " << k.value << " </dv> ";
    os.precision(old);
    os << "\n<sv>\n" << k.text_value << "\n</sv>";
    os << "\n<pn>\n" << k.parameter_id << "\n</pn>\n";
    write_ease(os, "ei", k.ease_in);
    write_ease(os, "eo", k.ease_out);
    os << "\n<it>\n" << k.interpolation << "\n</it>\n";
    os << "</ck2>\n";
    return os;
}

std::istream& operator>>(std::istream& is, container_keyframe& k)
{
    xml::element_reader r(is, keyframe_source);
    const int form = r.open({"<ck2>", "<container_keyframe>"});
    if (form < 0)
        return is;
    const bool old = form == 1;
    const std::string_view close = old ? "</container_keyframe>" : "</ck2>";
    while (r.next() && !r.is(close)) {
        if (r.is(old ? "<time>" : "<ti>")) {
            std::int64_t frame = 0;
            if (r.extract(frame)) {
                timing::time t = k.time;
                t.from_frame(frame);
                k.set_time(t);
            }
            r.expect(old ? "</time>" : "</ti>");
        } else if (r.is(old ? "<d_value>" : "<dv>")) {
            double v = 0.0;
            if (r.extract(v) && !(v == k.value)) {
                k.value = v;
                k.changed_ = true;
            }
            r.expect(old ? "</d_value>" : "</dv>");
        } else if (r.is(old ? "<s_value>" : "<sv>")) {
            std::string text;
            r.token_text(text, old ? "</s_value>" : "</sv>");
            k.set_text_value(text);
        } else if (r.is(old ? "<parameter_name_i>" : "<pn>")) {
            std::int64_t id = 0;
            if (r.extract(id))
                k.set_parameter_id(id);
            r.expect(old ? "</parameter_name_i>" : "</pn>");
        } else if (old && r.is("<parameter_name>")) {
            std::string name;
            r.line_text(name, "</parameter_name>");
            if (!name.empty())
                k.set_parameter_id(find_parameter_id(name));
        } else if (r.is(old ? "<ease_in>" : "<ei>")) {
            read_ease(r, k, true, old ? "</ease_in>" : "</ei>");
        } else if (r.is(old ? "<ease_out>" : "<eo>")) {
            read_ease(r, k, false, old ? "</ease_out>" : "</eo>");
        } else if (r.is(old ? "<parameter_visible>" : "<pv>")) {
            bool ignored = false;
            r.flag(ignored, old ? "</parameter_visible>" : "</pv>");
        } else if (r.is(old ? "<interpolation_type>" : "<it>")) {
            std::int32_t v = 0;
            if (r.extract(v))
                k.set_interpolation(v);
            r.expect(old ? "</interpolation_type>" : "</it>");
        }
    }
    r.check(close);
    return is;
}

std::ostream& operator<<(std::ostream& os, const composer& c)
{
    os << "<composer>\n<source_ids_size>\n" << c.sources.size() << "\n</source_ids_size>\n";
    for (const layer_parameters& p : c.sources) {
        os << "<composer_source_iter_v2>\n<layer_parameters>\n";
        os << "<id> " << p.id << " </id>\n";
        os << "<blend_mode> " << p.blend_mode << " </blend_mode>\n";
        os << "<alpha> " << p.alpha << " </alpha>\n";
        os << "</layer_parameters>\n\n</composer_source_iter_v2>\n";
    }
    os << "<use_source_alpha> " << c.use_source_alpha << " </use_source_alpha>\n";
    os << "<use_custom_resolution> " << c.use_custom_resolution << " </use_custom_resolution>\n";
    os << "<width> " << c.width << " </width>\n";
    os << "<height> " << c.height << " </height>\n";
    os << "</composer>\n";
    return os;
}

std::istream& operator>>(std::istream& is, layer_parameters& p)
{
    xml::element_reader r(is, composer_source);
    if (!r.open("<layer_parameters>"))
        return is;
    while (r.next() && !r.is("</layer_parameters>")) {
        if (r.is("<id>")) {
            r.value(p.id, "</id>");
        } else if (r.is("<blend_mode>")) {
            if (!r.extract(p.blend_mode))
                p.blend_mode = 0;
            r.expect("</blend_mode>");
        } else if (r.is("<alpha>")) {
            r.value(p.alpha, "</alpha>");
        }
    }
    r.check("</layer_parameters>");
    return is;
}

std::istream& operator>>(std::istream& is, composer& c)
{
    xml::element_reader r(is, composer_source);
    if (!r.open("<composer>"))
        return is;
    std::int32_t count = -1;
    std::size_t index = 0;
    while (r.next() && !r.is("</composer>")) {
        if (r.is("<source_ids_size>")) {
            std::int32_t n = count;
            if (r.extract(n)) {
                if (n < 0 || n > max_composer_sources) {
                    log_warning("show") << "composer: source count " << n << " ignored";
                } else {
                    count = n;
                    const auto want = static_cast<std::size_t>(n);
                    if (c.sources.size() > want)
                        c.sources.erase(c.sources.begin(),
                                        c.sources.begin() + static_cast<std::ptrdiff_t>(c.sources.size() - want));
                    c.sources.resize(want);
                }
            }
            r.expect("</source_ids_size>");
        } else if (r.is("<composer_source_iter_v2>")) {
            if (index < c.sources.size()) {
                is >> c.sources[index];
                r.next();
                ++index;
            }
            r.check("</composer_source_iter_v2>");
        } else if (r.is("<composer_source_iter>")) {
            if (index < c.sources.size()) {
                std::int32_t id = c.sources[index].id;
                if (r.extract(id))
                    c.sources[index].id = id;
                r.next();
                ++index;
            }
            r.check("</composer_source_iter>");
        } else if (r.is("<use_source_alpha>")) {
            r.flag(c.use_source_alpha, "</use_source_alpha>");
        } else if (r.is("<use_custom_resolution>")) {
            r.flag(c.use_custom_resolution, "</use_custom_resolution>");
        } else if (r.is("<width>")) {
            r.value(c.width, "</width>");
        } else if (r.is("<height>")) {
            r.value(c.height, "</height>");
        }
    }
    if (count < 0 || index != static_cast<std::size_t>(count))
        xml::report(composer_source, "iter == source_ids_size");
    r.check("</composer>");
    return is;
}

} // namespace kesa::show
