#include "kesa/media/video_format.h"

#include <array>
#include <utility>

namespace kesa::media {

std::string video_format_name(std::int32_t code)
{
    static constexpr std::array<std::pair<std::int32_t, const char*>, 27> names = {{
        {0, "Auto"},    {1, "BGR"},      {2, "YV12"},     {3, "UYVY"},    {4, "YUYV"},    {5, "YVYU"},
        {6, "YUY2"},    {7, "YVU9"},     {8, "BGRA"},     {9, "RGB"},     {10, "YA14"},   {11, "UYVYT"},
        {12, "RGBA"},   {13, "ARGB"},    {16, "YA16"},    {17, "UYVA"},   {30, "BGRA64"}, {31, "ARGB64"},
        {32, "BGR48"},  {33, "P016"},    {34, "BGR32"},   {35, "RGB32"},  {36, "V210"},   {37, "RGBA64F"},
        {38, "RGB48F"}, {39, "YA16F"},   {40, "RGB30"},
    }};
    for (const auto& [c, name] : names)
        if (c == code)
            return name;
    return "-";
}

bool video_format_has_alpha(std::int32_t code)
{
    switch (code) {
    case 8: case 10: case 12: case 13: case 16: case 17: case 30: case 31: case 37: case 39:
        return true;
    default:
        return false;
    }
}

bool is_packed_422(std::int32_t code)
{
    return code == 3 || code == 4 || code == 5 || code == 6 || code == 11 || code == 15;
}

} // namespace kesa::media
