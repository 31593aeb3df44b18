#include "kesa/gl/splines/curve_file.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <sstream>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/system/durable_file.h"
#include "kesa/xml_utils.h"

namespace kesa::gl::splines {

namespace {

bool next_token(std::istream& is, std::string& token)
{
    token.clear();
    return static_cast<bool>(is >> token);
}

// Two numbers; false when one does not read (the stream has failed then).
// A non-finite pair reads but is reported through `finite`.
bool read_pair(std::istream& is, vec2& target, bool& finite)
{
    double x = 0.0;
    double y = 0.0;
    if (!xml_utils::read_number(is, x) || !xml_utils::read_number(is, y))
        return false;
    finite = std::isfinite(x) && std::isfinite(y);
    if (finite)
        target = {x, y};
    else
        log_warning() << "curve_editor_interface::on_import : a non-finite coordinate is refused";
    return true;
}

control_point file_point()
{
    control_point p = control_point::blank();
    p.interpolation_type = 1;
    return p;
}

bool room_for(const std::vector<control_point>& points)
{
    if (points.size() < static_cast<std::size_t>(curve_interface::max_points))
        return true;
    log_warning() << "curve_editor_interface::on_import : more than " << curve_interface::max_points
                  << " points, the rest is not read";
    return false;
}

void read_basic(std::istream& is, std::vector<control_point>& points, std::string& token)
{
    while (is) {
        const auto mark = is.tellg();
        if (!next_token(is, token))
            break;
        if (token == "</curve>")
            break;
        is.seekg(mark);
        control_point p = file_point();
        bool finite = false;
        if (!read_pair(is, p.position, finite))
            break;
        if (!finite)
            continue;
        if (!room_for(points))
            break;
        points.push_back(p);
    }
}

// `token` holds the first token of the layout when the type line was
// missing; it is then taken as the layout's own first token.
void read_points(std::istream& is, std::vector<control_point>& points, bool& has_handles, std::string& token,
                 bool token_pending)
{
    while (is) {
        if (!token_pending && !next_token(is, token))
            break;
        token_pending = false;
        if (token == "</curve>")
            break;
        if (token != "<point>")
            continue;
        control_point p = file_point();
        bool finite = true;
        bool complete = true;
        while (next_token(is, token) && token != "</point>") {
            vec2* target = nullptr;
            const char* close = nullptr;
            if (token == "<position>") {
                target = &p.position;
                close = "</position>";
            } else if (token == "<ease_in>") {
                target = &p.ease_in;
                close = "</ease_in>";
            } else if (token == "<ease_out>") {
                target = &p.ease_out;
                close = "</ease_out>";
            } else {
                continue;
            }
            if (target != &p.position)
                has_handles = true;
            bool pair_finite = false;
            if (!read_pair(is, *target, pair_finite)) {
                complete = false;
                break;
            }
            finite = finite && pair_finite;
            next_token(is, token);
            if (std::string_view(close) == "</position>")
                KESA_ASSERT(token == "</position>");
            else if (std::string_view(close) == "</ease_in>")
                KESA_ASSERT(token == "</ease_in>");
            else
                KESA_ASSERT(token == "</ease_out>");
        }
        if (!complete)
            break;
        KESA_ASSERT(token == "</point>");
        if (!finite)
            continue;
        if (!room_for(points))
            break;
        points.push_back(p);
    }
}

double normalised(double v, double lo, double hi) { return lo != hi ? (v - lo) / (hi - lo) : v; }

} // namespace

bool read_crv(std::istream& is, crv_content& out)
{
    std::string token;
    if (!next_token(is, token) || token != "<curve>") {
        log_warning() << "curve_editor_interface::on_import : invalid curve file format";
        return false;
    }
    std::vector<control_point> points;
    bool has_handles = false;
    bool basic = false;
    bool pending = false;
    if (next_token(is, token)) {
        if (token == "<type>") {
            std::string type;
            next_token(is, type);
            next_token(is, token);
            KESA_ASSERT(token == "</type>");
            basic = type == "basic";
        } else {
            // No type line: the token is the point layout's first.
            pending = true;
        }
    }
    if (basic)
        read_basic(is, points, token);
    else
        read_points(is, points, has_handles, token, pending);
    KESA_ASSERT(token == "</curve>");
    if (points.empty()) {
        log_warning() << "curve_editor_interface::on_import : empty curve file";
        return false;
    }

    constexpr double inf = std::numeric_limits<double>::infinity();
    double lo[2] = {inf, inf};
    double hi[2] = {-inf, -inf};
    for (const control_point& p : points)
        for (int a = 0; a < 2; ++a) {
            lo[a] = std::min(lo[a], p.position[static_cast<std::size_t>(a)]);
            hi[a] = std::max(hi[a], p.position[static_cast<std::size_t>(a)]);
        }
    // Handles read from the file are in its coordinates too: normalised with the points.
    for (control_point& p : points)
        for (vec2* v : {&p.position, &p.ease_in, &p.ease_out})
            *v = {normalised((*v)[0], lo[0], hi[0]), normalised((*v)[1], lo[1], hi[1])};
    std::stable_sort(points.begin(), points.end(),
                     [](const control_point& a, const control_point& b) { return a.position[0] < b.position[0]; });
    if (!has_handles) {
        for (std::size_t i = 0; i < points.size(); ++i) {
            const vec2& p = points[i].position;
            if (i > 0) {
                const vec2& q = points[i - 1].position;
                points[i].ease_in = {p[0] - (p[0] - q[0]) / 3.0, p[1] - (p[1] - q[1]) / 3.0};
            }
            if (i + 1 < points.size()) {
                const vec2& q = points[i + 1].position;
                points[i].ease_out = {p[0] + (q[0] - p[0]) / 3.0, p[1] + (q[1] - p[1]) / 3.0};
            }
        }
    }
    out.points = std::move(points);
    out.min_x = lo[0];
    out.max_x = hi[0];
    out.min_y = lo[1];
    out.max_y = hi[1];
    out.has_handles = has_handles;
    return true;
}

void write_crv(std::ostream& os, const std::vector<control_point>& points)
{
    os << "<curve>\n<type> xml </type>\n";
    for (const control_point& p : points) {
        os << "\n<point>\n";
        os << "<position> " << p.position[0] << ' ' << p.position[1] << " </position>\n";
        os << "<ease_in> " << p.ease_in[0] << ' ' << p.ease_in[1] << " </ease_in>\n";
        os << "<ease_out> " << p.ease_out[0] << ' ' << p.ease_out[1] << " </ease_out>\n";
        os << "</point>\n";
    }
    os << "\n</curve>\n";
}

std::string crv_path(const std::string& path)
{
    return path.find(".crv") != std::string::npos ? path : path + ".crv";
}

bool export_crv(const std::string& path, const std::vector<control_point>& points)
{
    const std::string target = crv_path(path);
    std::ostringstream text;
    write_crv(text, points);
    // The old file is replaced only by a complete new one.
    const std::string temporary = target + ".tmp" + std::to_string(::getpid());
    std::string error;
    if (!system::write_file_synced(temporary, text.str(), error) ||
        !system::replace_file_synced(temporary, target, error)) {
        ::unlink(temporary.c_str());
        std::cout << "Error: " << '\n' << "unable to open curve file : " << target << std::endl;
        log_warning() << "curve_editor_interface::on_export : " << target << " : " << error;
        return false;
    }
    return true;
}

} // namespace kesa::gl::splines
