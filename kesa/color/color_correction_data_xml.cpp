// The colour-correction record's own element "ccd" and its curve element "ccc".
#include <cmath>
#include <cstdlib>
#include <istream>
#include <ostream>

#include "kesa/color/color_correction_data.h"
#include "kesa/show/element_reader.h"
#include "kesa/show/show_xml.h"

namespace kesa {

namespace {

constexpr const char* source = "kesa/color_correction_interface_impl";

struct double_field {
    const char* name;
    double color_correction_data::*member;
};

constexpr double_field double_fields[] = {
    {"shadows_hue", &color_correction_data::shadows_hue},
    {"shadows_gain", &color_correction_data::shadows_gain},
    {"midtones_hue", &color_correction_data::midtones_hue},
    {"midtones_gain", &color_correction_data::midtones_gain},
    {"highlights_hue", &color_correction_data::highlights_hue},
    {"highlights_gain", &color_correction_data::highlights_gain},
    {"hue", &color_correction_data::hue},
    {"saturation", &color_correction_data::saturation},
    {"lightness", &color_correction_data::lightness},
    {"brightness", &color_correction_data::brightness},
    {"contrast", &color_correction_data::contrast},
    {"gamma_r", &color_correction_data::gamma_r},
    {"gamma_g", &color_correction_data::gamma_g},
    {"gamma_b", &color_correction_data::gamma_b},
    {"gain_r", &color_correction_data::gain_r},
    {"gain_g", &color_correction_data::gain_g},
    {"gain_b", &color_correction_data::gain_b},
};

struct bool_field {
    const char* name;
    bool color_correction_data::*member;
};

constexpr bool_field bool_fields[] = {
    {"invert_r", &color_correction_data::invert_r},
    {"invert_g", &color_correction_data::invert_g},
    {"invert_b", &color_correction_data::invert_b},
};

constexpr double_field level_fields[] = {
    {"output_black_level", &color_correction_data::output_black_level},
    {"output_white_level", &color_correction_data::output_white_level},
    {"input_black_level", &color_correction_data::input_black_level},
    {"input_white_level", &color_correction_data::input_white_level},
};

template <class T>
void write_field(std::ostream& os, const char* tag, const T& value)
{
    os << "\n<" << tag << ">\n" << value << "\n</" << tag << '>';
}

double finite_or_zero(double v)
{
    return std::isfinite(v) ? v : 0.0;
}

bool is_tag(const std::string& token, const char* name)
{
    return token.size() == std::char_traits<char>::length(name) + 2 && token.front() == '<' &&
           token.back() == '>' && token.compare(1, token.size() - 2, name) == 0;
}

std::string close_of(const char* name)
{
    return std::string("</") + name + '>';
}

} // namespace

std::ostream& operator<<(std::ostream& os, const color_correction_data& cc)
{
    os << "<ccd>\n";
    write_field(os, "id", cc.id);
    write_field(os, "name", cc.name);
    write_field(os, "target", cc.target);
    for (const auto& f : double_fields)
        write_field(os, f.name, cc.*f.member);
    for (const auto& f : bool_fields)
        write_field(os, f.name, cc.*f.member);
    for (const auto& f : level_fields)
        write_field(os, f.name, cc.*f.member);
    os << "\n<curve>\n<ccc>\n<ctrl_pts>\n";
    for (const auto& list : cc.curve.ctrl_pts) {
        os << list.size() << ' ';
        for (const auto& p : list)
            os << finite_or_zero(p[0]) << ' ' << finite_or_zero(p[1]) << ' ';
    }
    os << "\n</ctrl_pts>\n\n</ccc>\n\n</curve>\n</ccd>";
    return os;
}

std::istream& operator>>(std::istream& is, curve_points& curves)
{
    show::xml::element_reader r(is, source);
    if (!r.open("<ccc>"))
        return is;
    for (auto& list : curves.ctrl_pts)
        list.clear();
    while (r.next() && !r.is("</ccc>")) {
        if (!r.is("<ctrl_pts>"))
            continue;
        r.next();
        for (auto& list : curves.ctrl_pts) {
            if (!is || r.is("</ctrl_pts>"))
                break;
            const long long n = std::atoll(r.token().c_str());
            for (long long i = 0; i < n; ++i) {
                double x = 0.0;
                double y = 0.0;
                if (!r.extract(x) || !r.extract(y))
                    break;
                list.push_back({x, y});
            }
            r.next();
        }
        r.check("</ctrl_pts>");
    }
    r.check("</ccc>");
    curves.update();
    return is;
}

std::istream& operator>>(std::istream& is, color_correction_data& cc)
{
    show::xml::element_reader r(is, source);
    if (!r.open("<ccd>"))
        return is;
    std::int32_t id = -1;
    while (r.next() && !r.is("</ccd>")) {
        const std::string t = r.token();
        if (t == "<id>") {
            r.value(id, "</id>");
        } else if (t == "<name>") {
            r.line_text(cc.name, "</name>");
        } else if (t == "<target>") {
            r.value(cc.target, "</target>");
        } else if (t == "<curve>") {
            is >> cc.curve;
            r.expect("</curve>");
        } else {
            for (const auto& f : double_fields)
                if (is_tag(t, f.name))
                    r.value(cc.*f.member, close_of(f.name));
            for (const auto& f : level_fields)
                if (is_tag(t, f.name))
                    r.value(cc.*f.member, close_of(f.name));
            for (const auto& f : bool_fields)
                if (is_tag(t, f.name))
                    r.flag(cc.*f.member, close_of(f.name));
        }
    }
    r.check("</ccd>");
    cc.id = id;
    cc.curve.update();
    return is;
}

} // namespace kesa
