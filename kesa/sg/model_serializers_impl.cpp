#include "kesa/sg/model_serializers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "kesa/kesa_utils.h"
#include "kesa/log_stream.h"
#include "kesa/sg/model_3d.h"
#include "kesa/xml_token_stream.h"

namespace kesa::sg {

const char* const xyz_id_file_name = "venue_points_id.xyz";

namespace {

void report_missing_file(const std::string& path)
{
    std::cerr << "error: " << '\n' << "unable to find file : " << path << std::endl;
}

// The files come from Windows tools; reading them in text mode there drops
// the carriage return before each line feed, which is done here by hand.
bool read_text_line(std::istream& is, std::string& line) { return xml_utils::read_line(is, line); }

// Opens a file to read; a file that cannot be opened is reported.
bool open_input(std::ifstream& is, const std::string& path, std::ios::openmode mode = std::ios::in)
{
    is.open(path, mode);
    if (is)
        return true;
    report_missing_file(path);
    return false;
}

bool contains(const std::string& text, const char* what) { return text.find(what) != std::string::npos; }

// The integer at the start of a line; 0 when it holds none.
long long leading_int(const std::string& line)
{
    std::istringstream is(line);
    long long value = 0;
    if (!(is >> value))
        return 0;
    return value;
}

// Reads `count` numbers, each but the last followed by a one-character
// separator (the files put commas there).
bool read_separated(std::istream& is, double* values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!(is >> values[i]))
            return false;
        char separator = 0;
        if (i + 1 < count && !(is >> separator))
            return false;
    }
    return true;
}

// Integers each followed by one separator character, as many as asked for
// or as the line holds.
std::vector<long long> read_index_line(const std::string& line, long long count)
{
    std::istringstream is(line);
    std::vector<long long> values;
    for (long long i = 0; i < count; ++i) {
        long long v = 0;
        if (!(is >> v))
            break;
        values.push_back(v);
        char separator = 0;
        is >> separator;
    }
    return values;
}

bool in_list(long long index, std::size_t size) { return index >= 0 && static_cast<std::uint64_t>(index) < size; }

// Adds a face of file vertex indices; an index outside the vertex list
// refuses the face so that nothing ever points past the list.
std::int32_t add_checked_face(model_3d& model, const std::vector<long long>& indices)
{
    std::vector<std::int32_t> corners;
    for (long long v : indices) {
        if (!in_list(v, static_cast<std::size_t>(model.vertex_count()))) {
            log_error() << "XSI reader : a face refers to vertex " << v << " of " << model.vertex_count()
                        << "; the face is dropped";
            return -1;
        }
        corners.push_back(static_cast<std::int32_t>(v));
    }
    return model.add_face(corners);
}

enum class corner_list { normal, tex_coord };

// Stores one index per corner of face f, in ring order. Indices outside
// their list leave the face's corners unset (-1) for that list.
void store_corner_indices(model_3d& model, std::int32_t f, const std::vector<long long>& values, corner_list which)
{
    if (f < 0 || model.face_corner_count(f) == 0)
        return; // a broken ring: its line is read and dropped
    const auto ring = model.face_halfedges(f);
    const std::size_t size = which == corner_list::normal ? model.normals_.size() : model.tex_coords_.size();
    for (std::size_t i = 0; i < ring.size() && i < values.size(); ++i) {
        if (values[i] != -1 && !in_list(values[i], size)) {
            log_error() << "XSI reader : face " << f << " refers to " << (which == corner_list::normal ? "normal " : "texture coordinate ")
                        << values[i] << " of " << size << "; its indices are left unset";
            return;
        }
    }
    for (std::size_t i = 0; i < ring.size() && i < values.size(); ++i) {
        const auto v = static_cast<std::int32_t>(values[i]);
        if (which == corner_list::normal)
            model.normal_index(ring[i]) = v;
        else
            model.tex_coord_index(ring[i]) = v;
    }
}

// The faces an index section speaks of: every face the model held before
// the list, then one entry per face of the list, -1 where the list's face
// was refused (its line is read and dropped, so the lines stay in step).
std::vector<std::int32_t> section_faces(std::int32_t before, const std::vector<std::int32_t>& added)
{
    std::vector<std::int32_t> faces;
    for (std::int32_t f = 0; f < before; ++f)
        faces.push_back(f);
    faces.insert(faces.end(), added.begin(), added.end());
    return faces;
}

// One line per face, while lines remain.
void read_index_section(std::istream& is, model_3d& model, const std::vector<std::int32_t>& faces, corner_list which)
{
    std::string line;
    for (std::int32_t f : faces) {
        if (!read_text_line(is, line))
            return;
        store_corner_indices(model, f, read_index_line(line, f < 0 ? 0 : model.face_corner_count(f)), which);
    }
}

void skip_lines(std::istream& is, int count)
{
    std::string line;
    for (int i = 0; i < count && read_text_line(is, line); ++i) {
    }
}

void read_triangle_list(std::istream& is, model_3d& model, long long count)
{
    skip_lines(is, 3);
    const std::int32_t before = model.face_count();
    std::vector<std::int32_t> added;
    std::string line;
    for (long long i = 0; i < count && read_text_line(is, line); ++i)
        added.push_back(add_checked_face(model, read_index_line(line, 3)));
    const auto faces = section_faces(before, added);
    skip_lines(is, 1);
    read_index_section(is, model, faces, corner_list::normal);
    skip_lines(is, 1);
    read_index_section(is, model, faces, corner_list::tex_coord);
}

void read_polygon_list(std::istream& is, model_3d& model, long long count)
{
    skip_lines(is, 3);
    std::string line;
    std::vector<long long> sizes;
    for (long long i = 0; i < count && read_text_line(is, line); ++i)
        sizes.push_back(leading_int(line));
    skip_lines(is, 1);
    const std::int32_t before = model.face_count();
    std::vector<std::int32_t> added;
    for (long long size : sizes) {
        if (!read_text_line(is, line))
            break;
        added.push_back(add_checked_face(model, read_index_line(line, size)));
    }
    const auto faces = section_faces(before, added);
    skip_lines(is, 1);
    read_index_section(is, model, faces, corner_list::normal);
    skip_lines(is, 1);
    read_index_section(is, model, faces, corner_list::tex_coord);
}

// Strip values run over line ends: an integer and the one character after it.
std::vector<long long> read_strip_values(std::istream& is, long long count)
{
    std::vector<long long> values;
    for (long long i = 0; i < count; ++i) {
        long long v = 0;
        if (!(is >> v))
            break;
        values.push_back(v);
        is.get();
    }
    return values;
}

bool skip_past_line_with(std::istream& is, const char* what)
{
    std::string line;
    while (read_text_line(is, line))
        if (contains(line, what))
            return true;
    return false;
}

void read_strip_list(std::istream& is, model_3d& model, long long count)
{
    for (long long s = 0; s < count; ++s) {
        if (!skip_past_line_with(is, "SI_TriStrip"))
            return;
        std::string line;
        if (!read_text_line(is, line))
            return;
        const long long n = leading_int(line);
        const std::int32_t f = add_checked_face(model, read_strip_values(is, n));
        const auto normals = read_strip_values(is, n);
        const auto tex_coords = read_strip_values(is, n);
        if (!is)
            return;
        store_corner_indices(model, f, normals, corner_list::normal);
        store_corner_indices(model, f, tex_coords, corner_list::tex_coord);
        if (!skip_past_line_with(is, "}"))
            return;
    }
}

} // namespace

std::string read_xsi_block(std::istream& is)
{
    std::string line;
    if (!read_text_line(is, line) || !contains(line, "{"))
        return {};
    std::string text = line + '\n';
    int depth = 1;
    while (is.good() && depth > 0) {
        if (!read_text_line(is, line))
            break;
        text += line;
        text += '\n';
        if (contains(line, "{"))
            ++depth;
        if (contains(line, "}"))
            --depth;
    }
    if (depth > 0 && is.eof())
        log_error() << "XSI parsing error";
    return text;
}

void read_xsi_transform(const std::string& block, std::vector<vec3>& translations)
{
    std::istringstream is(block);
    std::string line;
    while (read_text_line(is, line)) {
        if (!contains(line, "SI_Transform"))
            continue;
        double values[9] = {};
        int read = 0;
        for (; read < 9 && read_text_line(is, line); ++read) {
            std::istringstream number(line);
            if (!(number >> values[read]))
                values[read] = 0.0;
        }
        if (read == 9)
            translations.push_back(vec3{values[6], values[7], values[8]});
    }
}

void read_xsi_mesh(const std::string& block, model_3d& model)
{
    std::istringstream is(block);
    std::string line, previous;
    while (read_text_line(is, line)) {
        if (contains(line, "\"POSITION\"") || contains(line, "\"NORMAL\"")) {
            const bool positions = contains(line, "\"POSITION\"");
            const long long count = leading_int(previous);
            for (long long i = 0; i < count && read_text_line(is, line); ++i) {
                std::istringstream values(line);
                double p[3] = {};
                read_separated(values, p, 3);
                if (positions)
                    model.add_vertex(vec3{p[0], p[1], p[2]});
                else
                    model.normals_.push_back(vec3{p[0], p[1], p[2]});
            }
        } else if (contains(line, "\"TEX_COORD_UV0\"")) {
            const long long count = leading_int(previous);
            read_text_line(is, line); // the projection name
            for (long long i = 0; i < count && read_text_line(is, line); ++i) {
                std::istringstream values(line);
                double uv[2] = {};
                read_separated(values, uv, 2);
                model.tex_coords_.push_back(vec3{uv[0], uv[1], 0.0});
            }
        } else if (contains(line, "SI_TriangleList") || contains(line, "SI_PolygonList") ||
                   contains(line, "SI_TriStripList")) {
            const std::string header = line;
            if (!read_text_line(is, line))
                break;
            const long long count = leading_int(line);
            if (contains(header, "SI_TriangleList"))
                read_triangle_list(is, model, count);
            else if (contains(header, "SI_PolygonList"))
                read_polygon_list(is, model, count);
            else
                read_strip_list(is, model, count);
            line.clear(); // the sections consumed their lines; the count line is behind
        }
        previous = line;
    }
}

bool import_xsi_file(const std::string& path, model_3d& model)
{
    std::ifstream is;
    if (!open_input(is, path, std::ios::in | std::ios::binary))
        return false;
    std::string line;
    if (!std::getline(is, line) || !contains(line, "xsi 0360txt 0032")) {
        log_error() << "An error has occured during loading. XSI version is not 3.6";
        return false;
    }
    std::vector<vec3> translations;
    while (is.good()) {
        const auto position = is.tellg();
        if (!std::getline(is, line))
            break;
        if (!contains(line, "SI_Model"))
            continue;
        is.seekg(position);
        const std::string block = read_xsi_block(is);
        const bool has_mesh = contains(block, "SI_Mesh");
        const bool has_list = contains(block, "SI_TriangleList") || contains(block, "SI_PolygonList");
        if (has_mesh && (has_list || contains(block, "SI_TriStripList")))
            read_xsi_mesh(block, model);
        else if (!has_mesh && !has_list && contains(block, "SI_Transform"))
            read_xsi_transform(block, translations);
    }
    for (const vec3& t : translations)
        model.add_vertex(t);
    return true;
}

// ----------------------------------------------------------------------------
// Point lists

bool import_idx_file(const std::string& path, model_3d& model)
{
    std::ifstream is;
    if (!open_input(is, path))
        return false;
    std::string line;
    while (read_text_line(is, line)) {
        if (line != "DATABASE")
            continue;
        read_text_line(is, line);
        if (!read_text_line(is, line))
            break;
        while (is.good() && !line.empty() && !contains(line, "THEMINFO")) {
            std::istringstream fields(line);
            double number = 0.0, a = 0.0, b = 0.0, c = 0.0;
            std::string word;
            fields >> number >> word >> word >> a >> word >> b >> word >> c;
            model.add_vertex(vec3{a, c, -b});
            if (!read_text_line(is, line))
                break;
        }
    }
    return true;
}

bool import_igs_file(const std::string& path, model_3d& model)
{
    std::ifstream is;
    if (!open_input(is, path))
        return false;
    skip_lines(is, 3);
    std::cout << "Loading file : " << path << std::endl;
    std::string line;
    std::uint64_t entities = 0;
    while (read_text_line(is, line)) {
        if (!contains(line, "116,"))
            continue;
        double v[3] = {};
        const char* start = line.c_str() + 4;
        for (double& value : v) {
            char* end = nullptr;
            value = std::strtod(start, &end);
            // Stop at the end of the text instead of stepping past it.
            start = *end == '\0' ? end : end + 1;
        }
        if (v[0] != 0.0 || v[1] != 0.0 || v[2] != 0.0)
            model.add_vertex(vec3{v[0], v[2], -v[1]});
        if (++entities % 1000 == 0)
            std::cout << "." << std::flush;
    }
    return true;
}

bool import_led_file(const std::string& path, model_3d& model)
{
    std::ifstream is;
    if (!open_input(is, path))
        return false;
    std::string line;
    if (!read_text_line(is, line) || line != "LED_XYZUV")
        return true;
    long long n = 0;
    if (!(is >> n))
        return true;
    for (long long i = 0; i <= n; ++i) {
        double x = 0.0, y = 0.0, z = 0.0, u = 0.0, v = 0.0;
        if (!(is >> x >> y >> z >> u >> v))
            break;
        model.add_vertex(vec3{x, y, z});
        model.tex_coords_.push_back(vec3{u, v, 0.0});
    }
    return true;
}

bool import_cgpoints_file(const std::string& path, model_3d& model)
{
    std::ifstream is;
    if (!open_input(is, path))
        return false;
    std::string line;
    while (read_text_line(is, line) && !contains(line, "<CgPoints>")) {
    }
    while (read_text_line(is, line) && !contains(line, "</CgPoints>")) {
        if (!contains(line, "<CgPoint") || !contains(line, "</CgPoint>"))
            continue;
        std::size_t pos_start = line.find("<CgPoint");
        if (!KESA_ASSERT(pos_start != ::std::string::npos))
            break;
        pos_start = line.find('>', pos_start);
        if (!KESA_ASSERT(pos_start != ::std::string::npos))
            break;
        const std::size_t pos_end = line.find("</CgPoint>", pos_start);
        if (!KESA_ASSERT(pos_end != ::std::string::npos))
            break;
        std::istringstream values(line.substr(pos_start + 1, pos_end - pos_start - 1));
        double a = 0.0, b = 0.0, c = 0.0;
        values >> a >> b >> c;
        model.add_vertex(vec3{-a, c, -b});
    }
    return true;
}

namespace {

constexpr std::uint64_t xyz_chunk_size = 0x500000;
constexpr std::uint64_t xyz_sampling_size = 0xC800000;
// Counts chunks across every XYZ file this process reads, for the dots;
// meshes may load on more than one thread.
std::atomic<std::uint64_t> xyz_chunks_read{0};

void add_xyz_point(model_3d& model, const std::string& line, bool with_ids)
{
    std::istringstream is(line);
    long long id = 0;
    if (with_ids)
        is >> id >> id;
    double a = 0.0, b = 0.0, c = 0.0, r = 0.0, g = 0.0, b2 = 0.0;
    if (!(is >> a >> b >> c >> r >> g >> b2))
        return; // a blank or broken line adds no point
    const std::int32_t v = model.add_vertex(vec3{a, c, b});
    if (!model.vertex_colors_.array)
        model.vertex_colors_ = model.vertices_.add_property(vec3{0.0, 0.0, 0.0});
    model.vertex_colors_[static_cast<std::size_t>(v)] = vec3{r, g, b2};
    const double two_pi = 6.283185307179586;
    const double x = a, y = c, z = b;
    model.tex_coords_.push_back(
        vec3{std::atan2(x, z) / two_pi + 0.5, std::atan2(y, std::sqrt(x * x + z * z)) / two_pi + 0.5, 0.0});
}

} // namespace

bool import_xyz_file(const std::string& path, model_3d& model)
{
    std::ifstream is;
    if (!open_input(is, path, std::ios::in | std::ios::binary))
        return false;
    // Clouds pass 4 GiB: the size and the offsets stay 64-bit.
    is.seekg(0, std::ios::end);
    const auto end = is.tellg();
    is.seekg(0, std::ios::beg);
    const std::uint64_t size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
    const bool with_ids = contains(path, xyz_id_file_name);
    if (with_ids)
        std::cout << "XYZ with ID" << std::endl;
    const bool sample = size > xyz_sampling_size;
    const std::size_t chunk = static_cast<std::size_t>(std::min(size, xyz_chunk_size));
    if (chunk == 0)
        return true;
    std::vector<char> buffer(chunk);
    std::string pending;
    while (is) {
        is.read(buffer.data(), static_cast<std::streamsize>(chunk));
        const auto got = static_cast<std::size_t>(is.gcount());
        if (got == 0)
            break;
        if (xyz_chunks_read++ % 100 == 0)
            std::cout << "." << std::flush;
        pending.append(buffer.data(), got);
        std::size_t start = 0;
        for (std::size_t lf = pending.find('\n'); lf != std::string::npos; lf = pending.find('\n', start)) {
            if (!sample || std::rand() % 100 == 0)
                add_xyz_point(model, pending.substr(start, lf - start), with_ids);
            start = lf + 1;
        }
        pending.erase(0, start);
        // No line of six numbers is that long: a file without line ends
        // must not be gathered whole.
        if (pending.size() > chunk) {
            log_error() << "XYZ reader : a line of more than " << chunk << " bytes in " << path << " is skipped";
            pending.clear();
        }
    }
    return true;
}

// ----------------------------------------------------------------------------
// DXF

namespace {

std::string trimmed(const std::string& text)
{
    const char* space = " \n\r\t\f\v";
    const auto first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool is_num(const std::string& token)
{
    return !token.empty() && token.find_first_not_of("0123456789") == std::string::npos;
}

// Drawings are Z-up, the scene Y-up: a quarter turn about x.
vec3 dxf_to_scene(double x, double y, double z)
{
    const double theta = -1.5707963267948966;
    const double c = std::cos(theta), s = std::sin(theta);
    return vec3{x, c * y - s * z, s * y + c * z};
}

void read_dxf_point(std::istream& is, model_3d& model)
{
    double p[3] = {};
    std::string code;
    while (read_text_line(is, code)) {
        code = trimmed(code);
        if (code == "10" || code == "20" || code == "30") {
            double& target = p[code[0] - '1'];
            if (!(is >> target))
                return;
            std::string rest;
            std::getline(is, rest);
            if (code == "30") {
                model.add_vertex(dxf_to_scene(p[0], p[1], p[2]));
                return;
            }
        } else if (code == "0") {
            return;
        } else {
            std::string value;
            read_text_line(is, value);
        }
    }
}

void read_dxf_face(std::istream& is, model_3d& model, double& x, double& y)
{
    skip_lines(is, 2);
    std::vector<std::int32_t> corners;
    std::string line;
    while (read_text_line(is, line)) {
        // Writers right-align group codes in three columns; the code is the
        // number whatever the padding.
        const std::string token = trimmed(line);
        if (!KESA_ASSERT(is_num(token)))
            return;
        const long code = token.size() > 9 ? 999 : std::strtol(token.c_str(), nullptr, 10);
        // Code 0 starts the next entity. Other codes outside the corners
        // (the handle, owner, subclass markers and layer that writers put
        // before the corners) carry a value that is passed over.
        if (code == 0) {
            model.add_face(corners);
            return;
        }
        if (!read_text_line(is, line))
            return;
        if (code < 10 || code > 83)
            continue;
        const double value = std::strtod(line.c_str(), nullptr);
        switch (code / 10) {
        case 1:
            x = value;
            break;
        case 2:
            y = value;
            break;
        case 3:
            corners.push_back(model.add_vertex(dxf_to_scene(x, y, value)));
            break;
        default:
            KESA_ASSERT(0);
            break;
        }
    }
}

} // namespace

bool import_dxf_file(const std::string& path, model_3d& model)
{
    std::ifstream is;
    if (!open_input(is, path))
        return false;
    double x = 0.0, y = 0.0;
    std::string line;
    while (is.good() && read_text_line(is, line)) {
        if (contains(line, "POINT"))
            read_dxf_point(is, model);
        else if (contains(line, "3DFACE"))
            read_dxf_face(is, model, x, y);
    }
    return true;
}

// ----------------------------------------------------------------------------
// Exports

namespace {

// The exchange files carry Windows line ends.
constexpr const char* line_end = "\r\n";

double finite_or_zero(double v) { return std::isfinite(v) ? v : 0.0; }

void write_triple(std::ostream& os, const char* tag, double x, double y, double z)
{
    os << tag << finite_or_zero(x) << ' ' << finite_or_zero(y) << ' ' << finite_or_zero(z) << line_end;
    os.flush();
}

std::string with_extension(const std::string& path, const char* ext)
{
    return contains(path, ext) ? path : path + ext;
}

} // namespace

bool export_obj_file(const std::string& path, const model_3d& model, const affine3x4& placement,
                     const std::vector<vec3>* positions)
{
    const std::string file = with_extension(path, ".obj");
    std::ofstream os(file);
    if (!os.good()) {
        log_error() << "OBJ export : cannot create " << file;
        return false;
    }
    math::matrix3 linear;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c)
            linear(r, c) = placement(r, c);
    const math::matrix3 inverse = linear.inverse();
    const bool replace = positions && positions->size() == static_cast<std::size_t>(model.vertex_count());
    const std::vector<vec3>& points = replace ? *positions : model.positions();
    for (std::int32_t v = 0; v < model.vertex_count(); ++v) {
        const vec3& p = points[static_cast<std::size_t>(v)];
        double out[3];
        for (std::size_t r = 0; r < 3; ++r)
            out[r] = placement(r, 0) * p[0] + placement(r, 1) * p[1] + placement(r, 2) * p[2] + placement(r, 3);
        write_triple(os, "v ", out[0], out[1], out[2]);
    }
    for (const vec3& t : model.tex_coords_)
        write_triple(os, "vt ", t[0], t[1], t[2]);
    for (const vec3& n : model.normals_) {
        // The normal matrix is the inverse transposed: row r of it is column r of the inverse.
        double out[3];
        for (std::size_t r = 0; r < 3; ++r)
            out[r] = inverse(0, r) * n[0] + inverse(1, r) * n[1] + inverse(2, r) * n[2];
        write_triple(os, "vn ", out[0], out[1], out[2]);
    }
    const std::size_t tex_count = model.tex_coords_.size(), normal_count = model.normals_.size();
    for (std::int32_t f = 0; f < model.face_count(); ++f) {
        os << "f ";
        if (model.face_corner_count(f) > 0) {
            for (std::int32_t h : model.face_halfedges(f)) {
                os << model.get_start_vertex(h) + 1;
                // An unset or stale index gets no reference: 0 is no index in OBJ.
                const std::int32_t t = model.tex_coord_index(h), n = model.normal_index(h);
                const bool has_t = in_list(t, tex_count);
                if (has_t)
                    os << '/' << t + 1;
                if (in_list(n, normal_count))
                    os << (has_t ? "/" : "//") << n + 1;
                os << ' ';
            }
        }
        os << line_end;
        os.flush();
    }
    if (!os.good()) {
        log_error() << "OBJ export : writing " << file << " failed";
        return false;
    }
    return true;
}

bool export_xsi_file(const std::string& path, const model_3d& model)
{
    const std::string file = with_extension(path, ".xsi");
    std::ofstream os(file);
    if (!os.good()) {
        report_missing_file(file);
        return false;
    }
    os << "xsi 0360txt 0032" << line_end << line_end;
    const auto& p = model.positions();
    for (std::int32_t i = 0; i < model.vertex_count(); ++i) {
        std::ostringstream block;
        block.setf(std::ios::fixed);
        block.precision(6);
        block << "SI_Model MDL-station_" << i << " {" << line_end;
        block << "    SI_Transform SRT-station_" << i << " {" << line_end;
        for (int k = 0; k < 3; ++k)
            block << "       1.000000," << line_end;
        for (int k = 0; k < 3; ++k)
            block << "       0.000000," << line_end;
        block.precision(4);
        for (int k = 0; k < 3; ++k)
            block << "       " << p[static_cast<std::size_t>(i)][static_cast<std::size_t>(k)] << ',' << line_end;
        block << "    }" << line_end << "}" << line_end << line_end;
        os << block.str();
    }
    if (!os.good()) {
        log_error() << "XSI export : writing " << file << " failed";
        return false;
    }
    return true;
}

} // namespace kesa::sg
