#include "kesa/gl/ui/kglui/skin_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string_view>

#include "kesa/gl/ui/kglui/skin.h"
#include "kesa/log_stream.h"
#include "kesa/picture/png_file.h"

namespace kesa::kglui {

namespace {

using rgba = std::array<std::uint8_t, 4>;

/// Digits 0-9 in a 3 x 5 grid, one row per 3 bits (top row first).
constexpr std::uint16_t digit_rows[10] = {
    0b111101101101111, 0b010110010010111, 0b111001111100111, 0b111001111001111, 0b101101111001001,
    0b111100111001111, 0b111100111101111, 0b111001001001001, 0b111101111101111, 0b111101111001111,
};

/// A well spread hue per type so that neighbouring types look different.
rgba type_colour(int type, int state)
{
    const double hue = std::fmod(type * 0.61803398875, 1.0) * 6.0;
    const int sector = static_cast<int>(hue);
    const double f = hue - sector;
    const double lo = 0.25, hi = 0.75;
    const double up = lo + (hi - lo) * f, down = hi - (hi - lo) * f;
    double r = lo, g = lo, b = lo;
    switch (sector) {
    case 0: r = hi, g = up; break;
    case 1: r = down, g = hi; break;
    case 2: g = hi, b = up; break;
    case 3: g = down, b = hi; break;
    case 4: r = up, b = hi; break;
    default: r = hi, b = down; break;
    }
    // Hover is lighter, selected lighter still.
    const double lift = state == 2 ? 0.15 : state == 3 ? 0.25 : 0.0;
    auto channel = [lift](double v) { return static_cast<std::uint8_t>(std::min(1.0, v + lift) * 255.0 + 0.5); };
    return {channel(r), channel(g), channel(b), 255};
}

class canvas {
public:
    explicit canvas(int side) : picture_(side, side), side_(side) { fill(0, 0, side, side, {0, 0, 0, 0}); }

    /// (x, y) counted from the top left, as the file shows it.
    void put(int x, int y, const rgba& c)
    {
        if (x < 0 || y < 0 || x >= side_ || y >= side_)
            return;
        picture_.set_pixel(x, side_ - 1 - y, c);
    }
    void fill(int x0, int y0, int x1, int y1, const rgba& c)
    {
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                put(x, y, c);
    }
    void number(int value, int cell, const rgba& c)
    {
        const std::string text = std::to_string(value);
        const int width = static_cast<int>(text.size()) * 4 * cell - cell;
        int x = (side_ - width) / 2;
        const int y = (side_ - 5 * cell) / 2;
        for (char ch : text) {
            const std::uint16_t rows = digit_rows[ch - '0'];
            for (int row = 0; row < 5; ++row)
                for (int col = 0; col < 3; ++col)
                    if (rows & (1u << (14 - row * 3 - col)))
                        fill(x + col * cell, y + row * cell, x + (col + 1) * cell, y + (row + 1) * cell, c);
            x += 4 * cell;
        }
    }
    const picture_rgba8& picture() const { return picture_; }

private:
    picture_rgba8 picture_;
    int side_;
};

picture_rgba8 draw_picture(const skin_entry& row)
{
    const std::string_view name = row.file;
    if (name == "grid_color.png") {
        // Sampled as a colour: one flat grey.
        canvas c(16);
        c.fill(0, 0, 16, 16, {128, 128, 128, 255});
        return c.picture();
    }
    const int side = default_skin_picture_side;
    canvas c(side);
    if (name == "transparent.png")
        return c.picture();
    const rgba face = type_colour(row.type, row.state);
    const rgba edge = row.state == 3 ? rgba{255, 255, 255, 255} : rgba{24, 24, 24, 255};
    const int border = 3;
    c.fill(0, 0, side, side, edge);
    c.fill(border, border, side - border, side - border, face);
    c.number(row.type, row.type >= 100 ? 4 : 5, {255, 255, 255, 255});
    return c.picture();
}

} // namespace

int write_default_skin(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        log_error("kglui") << "default skin : cannot create the folder " << folder << ": " << error.message();
        return 0;
    }
    // A file registered under several keys is drawn from its first row.
    std::set<std::string_view> written;
    int count = 0;
    for (const skin_entry& row : skin_table()) {
        if (!written.insert(row.file).second)
            continue;
        const std::string path = skin::join(folder, row.file);
        if (!save_png_rgba(path, draw_picture(row))) {
            log_error("kglui") << "default skin : cannot write " << path;
            continue;
        }
        ++count;
    }
    return count;
}

} // namespace kesa::kglui
