#include "kesa/math/color_space_matrices.h"

namespace kesa::math {

namespace {

matrix3f rows(float a, float b, float c, float d, float e, float f, float g, float h, float i)
{
    matrix3f m;
    const float v[9] = {a, b, c, d, e, f, g, h, i};
    for (int k = 0; k < 9; ++k)
        m[k] = v[k];
    return m;
}

color_space_matrices from_rgb_to_xyz(std::string_view name, const matrix3f& rgb_to_xyz)
{
    return {name, rgb_to_xyz, rgb_to_xyz.inverse()};
}

color_space_matrices from_xyz_to_rgb(std::string_view name, const matrix3f& xyz_to_rgb)
{
    return {name, xyz_to_rgb.inverse(), xyz_to_rgb};
}

std::vector<color_space_matrices> make_table()
{
    // Adobe RGB (1998), ACES 2065-1 (AP0), ACEScg (AP1), SMPTE 170M,
    // EBU Tech 3213, BT.709, Display P3, DCI-P3 and BT.2020.
    return {
        from_xyz_to_rgb("AdobeRGB", rows(2.04159f, -0.56501f, -0.34473f, -0.96924f, 1.87597f, 0.04156f, 0.01344f,
                                         -0.11836f, 1.01517f)),
        from_rgb_to_xyz("ACES-AP0", rows(0.9525524f, 0.0f, 0.0000936786f, 0.34396645f, 0.7281661f, -0.07213254f, 0.0f,
                                         0.0f, 1.0088252f)),
        from_rgb_to_xyz("ACES-AP1", rows(0.6624542f, 0.1340042f, 0.15618768f, 0.27222872f, 0.67408174f, 0.053689517f,
                                         -0.0055746497f, 0.0040607336f, 1.0103391f)),
        from_rgb_to_xyz("Rec-601_525", rows(0.393521f, 0.365258f, 0.191677f, 0.212376f, 0.70106f, 0.086564f,
                                            0.018739f, 0.111934f, 0.958385f)),
        from_rgb_to_xyz("Rec-601_625", rows(0.430554f, 0.34155f, 0.178352f, 0.222004f, 0.706655f, 0.071341f,
                                            0.020182f, 0.129553f, 0.939322f)),
        from_rgb_to_xyz("Rec-709", rows(0.412453f, 0.35758f, 0.180423f, 0.212671f, 0.71516f, 0.072169f, 0.019334f,
                                        0.119193f, 0.950227f)),
        from_xyz_to_rgb("P3-D65", rows(2.493497f, -0.931384f, -0.402711f, -0.829489f, 1.762664f, 0.023625f,
                                       0.035846f, -0.076172f, 0.956885f)),
        from_xyz_to_rgb("P3-DCI", rows(2.725394f, -1.018003f, -0.440163f, -0.795168f, 1.689732f, 0.022647f,
                                       0.041242f, -0.087639f, 1.100929f)),
        from_xyz_to_rgb("Rec-2020", rows(1.716651f, -0.355671f, -0.253366f, -0.666684f, 1.616481f, 0.015769f,
                                         0.01764f, -0.042771f, 0.942103f)),
    };
}

} // namespace

const std::vector<color_space_matrices>& color_space_table()
{
    static const std::vector<color_space_matrices> table = make_table();
    return table;
}

const color_space_matrices* find_color_space_matrices(std::string_view name)
{
    for (const auto& entry : color_space_table())
        if (entry.name == name)
            return &entry;
    return nullptr;
}

} // namespace kesa::math
