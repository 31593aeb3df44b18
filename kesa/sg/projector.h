// Projector-like primitives: the projector and the moving light, both also
// of the virtual camera's type. The projector issues fill in their models.
#pragma once

#include "kesa/sg/virtual_camera.h"

namespace kesa::sg {

class projector : public virtual_camera {
public:
    using virtual_camera::virtual_camera;
    std::int32_t type() const override { return projector_type; }
    bool is_type_of(int type) const override { return type == projector_type || type == virtual_camera_type; }
    std::array<double, 4> get_projection_color() const override { return {0.2, 1.0, 0.2, 1.0}; }
};

class moving_light : public virtual_camera {
public:
    using virtual_camera::virtual_camera;
    std::int32_t type() const override { return moving_light_type; }
    bool is_type_of(int type) const override { return type == moving_light_type || type == virtual_camera_type; }
    std::array<double, 4> get_projection_color() const override { return {1.0, 0.5, 0.2, 1.0}; }
};

} // namespace kesa::sg
