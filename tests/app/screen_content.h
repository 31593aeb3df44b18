// Puts a flat-coloured still picture on one screen of the show's current
// sequence, so that the scene object of that screen shows it once the show
// has rendered (its texture is the screen's picture).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/data.h"
#include "kesa/picture.h"
#include "kesa/picture/png_file.h"
#include "kesa/show/layer.h"
#include "kesa/show/layer_container.h"
#include "kesa/show/sequence.h"
#include "kesa/show/sequence_interface.h"
#include "kesa/show/show_interface.h"
#include "kesa/show/sub_sequence.h"

namespace kesa::test {

/// The picture is written as `png_path`; the show clock is set 1 s into a
/// 10 s clip. False when the screen or its layer could not be made.
inline bool show_colour_on_screen(data& project, std::int32_t screen_id, const std::string& png_path,
                                  std::uint8_t r, std::uint8_t g, std::uint8_t b)
{
    picture_rgb8 picture(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            picture.set_pixel(x, y, {r, g, b});
    if (!save_png(png_path, picture))
        return false;
    show::show_interface& show = project.get_show();
    show::sequence* current = show.get_show_data().sequence_interface_.current_sequence();
    if (!current)
        return false;
    current->update_data();
    show::sub_sequence* screen = current->find_sub_sequence(screen_id);
    if (!screen || screen->layers_.empty())
        return false;
    show::layer* layer = screen->add_layer(screen->layers_.back()->id, false);
    if (!layer)
        return false;
    auto clip = std::make_shared<show::layer_container>();
    clip->id = show::next_generate_container_id().take();
    clip->set_media_mode(show::clip_kind::media);
    clip->ti = timing::time(0.0);
    clip->du = timing::time(10e6);
    clip->state_.media_name = png_path;
    layer->add_container(clip);
    show.get_show_data().show_clock_.set_time(timing::time(1e6));
    return true;
}

} // namespace kesa::test
