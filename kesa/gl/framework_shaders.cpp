// Entry point lists and selection for the framework's program libraries.
#include "kesa/gl/framework_shaders.h"

namespace kesa::gl::framework_shaders {

const std::vector<std::string> yuv_to_rgb_entry_points = {
    "bgra_2_rgba_fp",     "uyvy_2_rgb_fp",      "uyvy_2_rgb_tex2d_fp",       "uyva_2_rgba_fp",
    "yv12_2_rgb_fp",      "yv12_2_rgb_fp_pack", "yv12_2_rgb_fp_pack_single", "ya14_2_rgb_fp",
    "ya14_2_rgb_fp_2",    "ya14_2_rgb_fp_pack", "ya16_2_rgb_fp_pack",        "p016_2_rgb_fp_pack",
};

const std::vector<std::string> pixel_packing_entry_points = {
    "conversion_vs",
    "no_conversion_fp",
    "conversion_32_to_30_fp",
    "conversion_32_to_30_be_fp",
    "conversion_30_to_32_fp",
    "conversion_30_be_to_32_fp",
    "pack_RGB_to_RGB_8b_be_fp",
    "unpack_RGB_8b_be_to_RGB_fp",
    "pack_RGB_to_RGB_10b_be_fp",
    "unpack_RGB_10b_be_to_RGB_fp",
    "pack_RGB_to_RGB_12b_be_fp",
    "pack_RGB_to_YCbCr444_8b_be_fp",
    "unpack_YCbCr444_8b_be_to_RGB_fp",
    "pack_RGB_to_YCbCr444_10b_be_fp",
    "unpack_YCbCr444_10b_be_to_RGB_fp",
    "pack_RGB_to_YCbCr422_8b_be_fp",
    "unpack_YCbCr422_8b_be_to_RGB_fp",
    "pack_RGB_to_YCbCr422_10b_be_fp",
    "unpack_YCbCr422_10b_be_to_RGB_fp",
};

std::string select_entry_point(const std::string& library, const std::string& entry_point)
{
    const std::size_t line_end = library.find('\n');
    const std::string define = "#define " + entry_point + "\n";
    if (line_end == std::string::npos)
        return library + "\n" + define;
    return library.substr(0, line_end + 1) + define + library.substr(line_end + 1);
}

} // namespace kesa::gl::framework_shaders
