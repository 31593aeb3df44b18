#include "kesa/show/layer_snapshot.h"

#include <GL/glew.h>

#include "kesa/gl/framebuffer.h"
#include "kesa/gl/texture.h"
#include "kesa/log_stream.h"
#include "kesa/picture.h"
#include "kesa/picture/png_file.h"
#include "kesa/timing/date_time.h"

namespace kesa::show {

namespace {

std::string safe_file_part(const std::string& name)
{
    std::string out;
    for (char c : name) {
        const bool refused = c == '/' || c == '\\' || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' ||
                             c == '>' || c == '|' || static_cast<unsigned char>(c) < 32;
        out += refused ? '_' : c;
    }
    for (std::size_t at = out.find(".."); at != std::string::npos; at = out.find("..", at))
        out.replace(at, 2, "__");
    return out;
}

} // namespace

std::string snapshot_file_name(const std::string& layer_name, const timing::date_time& when)
{
    timing::date_time t = when;
    t.date_separator.clear();
    t.time_separator.clear();
    return "snapshot_" + safe_file_part(layer_name) + "_" + t.format_year() + "_" + t.format_hour() + ".png";
}

std::string save_layer_snapshot(const gl::texture& texture, const std::string& folder, const std::string& layer_name)
{
    if (!texture.is_valid() || texture.get_width() < 1 || texture.get_height() < 1)
        return {};
    picture_rgba8 pixels(texture.get_width(), texture.get_height());
    gl::framebuffer fb(0, false);
    fb.bind();
    fb.attach(texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, texture.get_width(), texture.get_height(), GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    fb.unbind();
    std::string path = folder;
    if (!path.empty() && path.back() != '/' && path.back() != '\\')
        path += '/';
    path += snapshot_file_name(layer_name, timing::date_time());
    if (!save_png_rgba(path, pixels)) {
        log_error("timeline") << "The snapshot could not be written to " << path;
        return {};
    }
    return path;
}

} // namespace kesa::show
