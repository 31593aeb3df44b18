#include "kesa/sg/obj_file_data.h"

#include <cctype>
#include <istream>
#include <limits>
#include <string>

namespace kesa::sg {

namespace {

void skip_line(std::istream& is) { is.ignore(std::numeric_limits<std::streamsize>::max(), '\n'); }

// A 1-based index as written: positive as is, negative counted back from the
// `count` entries read so far (-1 the last). 0 stays 0, which no list
// answers; an index before the first entry becomes 0 too.
std::uint64_t resolve(long long index, std::size_t count)
{
    if (index >= 0)
        return static_cast<std::uint64_t>(index);
    const long long resolved = static_cast<long long>(count) + 1 + index;
    return resolved > 0 ? static_cast<std::uint64_t>(resolved) : 0;
}

bool in_range(const std::vector<std::uint64_t>& indices, std::size_t size)
{
    for (std::uint64_t i : indices)
        if (i < 1 || i > size)
            return false;
    return true;
}

} // namespace

void obj_file_data::parse_face(std::istream& is)
{
    obj_face face;
    auto store = [this](std::vector<std::uint64_t>& list, long long index, std::size_t count, bool given) {
        if (!given)
            return;
        const std::uint64_t resolved = resolve(index, count);
        if (resolved == 0)
            bad_index_ = true;
        else
            list.push_back(resolved);
    };
    while (is.good() && is.peek() != '\n') {
        long long v = 0, vt = 0, vn = 0;
        bool has_vt = false, has_vn = false;
        if (!(is >> v))
            break;
        if (is.peek() == '/') {
            is.get();
            if (is.peek() != '/') {
                is >> vt;
                has_vt = true;
            }
            if (is.peek() == '/') {
                is.get();
                is >> vn;
                has_vn = true;
            }
        }
        if (is.fail())
            break;
        store(face.vertex_indices, v, positions.size(), true);
        store(face.tex_coord_indices, vt, tex_coords.size(), has_vt);
        store(face.normal_indices, vn, normals.size(), has_vn);
        // Any white space but the line feed separates entries (tabs too).
        while (is.good()) {
            const int c = is.peek();
            if (c == '\n' || c == std::char_traits<char>::eof() || !std::isspace(c))
                break;
            is.get();
        }
    }
    faces.push_back(std::move(face));
}

bool obj_file_data::parse(std::istream& is)
{
    bad_index_ = false;
    std::string keyword;
    while (is >> keyword) {
        if (keyword == "v") {
            std::array<double, 3> p{};
            if (!(is >> p[0] >> p[1] >> p[2]))
                break;
            positions.push_back(p);
        } else if (keyword == "vt") {
            std::array<double, 2> t{};
            if (!(is >> t[0] >> t[1]))
                break;
            tex_coords.push_back(t);
            skip_line(is);
        } else if (keyword == "vn") {
            std::array<double, 3> n{};
            if (!(is >> n[0] >> n[1] >> n[2]))
                break;
            normals.push_back(n);
        } else if (keyword == "f") {
            parse_face(is);
        } else {
            skip_line(is);
        }
    }
    if (bad_index_)
        return false;
    for (const obj_face& face : faces)
        if (!in_range(face.vertex_indices, positions.size()) || !in_range(face.tex_coord_indices, tex_coords.size()) ||
            !in_range(face.normal_indices, normals.size()))
            return false;
    return true;
}

} // namespace kesa::sg
