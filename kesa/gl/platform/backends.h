// Constructors of the window-system back ends (private to the GL layer).
#pragma once

#include <memory>

#include "kesa/gl/platform/gl_platform.h"

namespace kesa::gl::platform {

std::unique_ptr<gl_platform> make_sdl_platform();
std::unique_ptr<gl_platform> make_egl_platform();

} // namespace kesa::gl::platform
