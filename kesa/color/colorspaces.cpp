#include "kesa/color/colorspaces.h"

#include <cmath>
#include <iterator>
#include <sstream>
#include <string>

#include <array>

#include "kesa/kesa_utils.h"

namespace kesa {

chromaticities make_chromaticities(const chromaticity& red, const chromaticity& green, const chromaticity& blue,
                                   const chromaticity& white)
{
    return {red, green, blue, white};
}

chromaticities default_chromaticities()
{
    return color_correction::primaries_chromaticities(0);
}

namespace color_correction {

namespace {

chromaticities make(float rx, float ry, float gx, float gy, float bx, float by, float wx, float wy)
{
    return {{rx, ry}, {gx, gy}, {bx, by}, {wx, wy}};
}

// Built once, on first use, and only read afterwards.
const std::array<chromaticities, 12>& table()
{
    static const std::array<chromaticities, 12> entries = [] {
        std::array<chromaticities, 12> t;
        t[0] = make(0.64f, 0.33f, 0.30f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f);
        t[1] = make(0.64f, 0.33f, 0.29f, 0.60f, 0.15f, 0.06f, 0.3127f, 0.3290f);
        t[2] = make(0.630f, 0.340f, 0.310f, 0.595f, 0.155f, 0.070f, 0.3127f, 0.3290f);
        t[3] = make(0.7347f, 0.2653f, 0.0f, 1.0f, 0.0001f, -0.077f, 0.32168f, 0.33767f);
        t[4] = make(0.713f, 0.293f, 0.165f, 0.830f, 0.128f, 0.044f, 0.32168f, 0.33767f);
        t[5] = make(1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f / 3.0f, 1.0f / 3.0f);
        t[6] = make(0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.314f, 0.351f);
        t[7] = make(0.680f, 0.320f, 0.265f, 0.690f, 0.150f, 0.060f, 0.3127f, 0.3290f);
        t[8] = make(0.708f, 0.292f, 0.170f, 0.797f, 0.131f, 0.046f, 0.3127f, 0.3290f);
        t[9] = make(0.64f, 0.33f, 0.21f, 0.71f, 0.15f, 0.06f, 0.3127f, 0.3290f);
        t[10] = t[8];
        t[11] = t[0];
        return t;
    }();
    return entries;
}

} // namespace

const chromaticities& primaries_chromaticities(std::int32_t P)
{
    static const chromaticities none(4);
    if (!KESA_ASSERT(( P >= primaries::begin && P < primaries::end ), "Unknown primaries"))
        return none;
    return table()[static_cast<std::size_t>(P)];
}

std::int32_t find_standard_primaries(const chromaticities& c)
{
    for (std::int32_t p = primaries::begin; p < primaries::end; ++p) {
        const chromaticities& standard = table()[static_cast<std::size_t>(p)];
        if (c.size() != standard.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < c.size() && same; ++i)
            same = c[i][0] == standard[i][0] && c[i][1] == standard[i][1];
        if (same)
            return p;
    }
    return -1;
}

namespace {
constexpr const char* names[] = {"Rec-709",  "Rec-601_625", "Rec-601_525", "ACES-AP0", "ACES-AP1",
                                  "CIE-XYZ",  "P3-DCI",      "P3-D65",      "Rec-2020", "AdobeRGB"};
} // namespace

std::string primaries_name(std::int32_t P)
{
    if (P < 0 || P >= static_cast<std::int32_t>(std::size(names)))
        return "Unknown";
    return names[P];
}

std::int32_t primaries_from_name(const std::string& name)
{
    for (std::int32_t p = 0; p < static_cast<std::int32_t>(std::size(names)); ++p)
        if (name == names[p])
            return p;
    return -1;
}

} // namespace color_correction

void write_chromaticities(const chromaticities& value, std::ostream& os)
{
    std::ostringstream text;
    text << "<chromaticities>\n";
    const char* tags[] = {"r", "g", "b", "w"};
    for (std::size_t i = 0; i < 4; ++i) {
        float x = 0.f, y = 0.f;
        if (i < value.size()) {
            x = std::isfinite(value[i][0]) ? value[i][0] : 0.f;
            y = std::isfinite(value[i][1]) ? value[i][1] : 0.f;
        }
        text << "<" << tags[i] << ">\n" << x << " " << y << "\n</" << tags[i] << ">\n";
    }
    text << "</chromaticities>\n";
    os << text.str();
}

bool read_chromaticities(chromaticities& value, std::istream& is)
{
    const auto start = is.tellg();
    std::string token;
    if (!(is >> token) || token != "<chromaticities>") {
        is.clear();
        is.seekg(start);
        return false;
    }
    chromaticities read = value.size() == 4 ? value : default_chromaticities();
    const char* tags[] = {"<r>", "<g>", "<b>", "<w>"};
    while (is >> token && token != "</chromaticities>") {
        for (std::size_t i = 0; i < 4; ++i) {
            if (token != tags[i])
                continue;
            float x = 0.f, y = 0.f;
            is >> x >> y >> token;
            read[i] = chromaticity{x, y};
            KESA_ASSERT(token == std::string("</") + (tags[i] + 1), "Invalid closing tag!");
        }
    }
    KESA_ASSERT(token == "</chromaticities>", "Invalid closing tag!");
    value = read;
    return true;
}

} // namespace kesa
