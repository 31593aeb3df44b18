#include "kesa/media/media_file_type.h"

#include <array>
#include <utility>

#include "kesa/string_utils.h"

namespace kesa::media {

namespace {

constexpr std::array<std::pair<const char*, std::int32_t>, 34> table = {{
    {".vci", 1},   {".mov", 3},   {".avi", 4},   {".mp4", 5},   {".m4v", 6},  {".mpg", 7},   {".m2v", 8},
    {".mkv", 9},   {".wmv", 10},  {".ts", 11},   {".exr", 13},  {".jpg", 14}, {".jpeg", 14}, {".png", 15},
    {".tga", 16},  {".tif", 17},  {".tiff", 17}, {".seq", 19},  {".mp3", 22}, {".m4a", 23},  {".aiff", 24},
    {".aif", 24},  {".wav", 25},  {".obj", 27},  {".fbx", 28},  {".xsi", 29}, {".idx", 30},  {".3ds", 31},
    {".xml", 32},  {".dxf", 33},  {".blend", 34}, {".apk", 36}, {".edl", 38}, {".cube", 41},
}};

} // namespace

std::int32_t media_file_type_from_extension(const std::string& extension)
{
    if (extension.empty())
        return -1;
    const std::string key = string_utils::to_lower(extension);
    for (const auto& [ext, code] : table)
        if (key == ext)
            return code;
    return -1;
}

std::string media_file_type_extension(std::int32_t code)
{
    for (const auto& [ext, c] : table)
        if (c == code && code >= 0)
            return ext;
    return {};
}

std::int32_t media_file_type_of_path(const std::string& path)
{
    const std::size_t dot = path.find_last_of('.');
    const std::size_t sep = path.find_last_of("/\\");
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return -1;
    return media_file_type_from_extension(path.substr(dot));
}

} // namespace kesa::media
