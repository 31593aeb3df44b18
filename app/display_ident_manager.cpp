#include "app/display_ident_manager.h"

#include <algorithm>
#include <array>

#include "app/sivrel_data.h"
#include "kesa/gl/gfx.h"

namespace kesa::display_ident {

void display_ident_renderer::ident_color(std::int32_t output_id, float rgb[3])
{
    static constexpr std::array<std::array<float, 3>, 6> colors = {{{1.0f, 0.0f, 0.0f},
                                                                    {0.0f, 1.0f, 0.0f},
                                                                    {0.0f, 0.0f, 1.0f},
                                                                    {1.0f, 1.0f, 0.0f},
                                                                    {0.0f, 1.0f, 1.0f},
                                                                    {1.0f, 0.0f, 1.0f}}};
    const auto index = static_cast<std::size_t>(output_id < 0 ? -static_cast<std::int64_t>(output_id)
                                                              : static_cast<std::int64_t>(output_id)) %
                       colors.size();
    std::copy(colors[index].begin(), colors[index].end(), rgb);
}

void display_ident_renderer::render_output(const sivrel_output& output, const std::string& /*name*/,
                                           double intensity, std::int32_t /*reference_width*/,
                                           std::int32_t /*reference_height*/, std::int32_t /*width*/,
                                           std::int32_t /*height*/)
{
    float rgb[3];
    ident_color(output.id, rgb);
    // NaN and negative intensities draw black.
    const auto level = static_cast<float>(intensity > 0.0 ? std::min(intensity, 1.0) : 0.0);
    auto& gfx = gl::GFX::instance();
    gfx.set_color(rgb[0] * level, rgb[1] * level, rgb[2] * level, 1.0f);
    gfx.fill_rect(0.0f, 0.0f, 1.0f, 1.0f);
}

} // namespace kesa::display_ident
