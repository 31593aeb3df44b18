// Camera-like primitives: the virtual camera and the virtual projector,
// which reports the camera's type. The scene graph issues fill in their
// projection and XML.
#pragma once

#include <array>

#include "kesa/sg/primitive.h"

namespace kesa::sg {

class virtual_camera : public primitive {
public:
    explicit virtual_camera(const std::string& model_name) : primitive(model_name) {}

    std::int32_t type() const override { return virtual_camera_type; }
    bool is_type_of(int type) const override { return type == virtual_camera_type; }
    void render() override {}
    bool casts_shadow() const override { return false; }
    void read_xml(std::istream&) override {}
    void save(std::ostream&, bool) override {}

    /// The colour its projection is drawn with: red, green, blue, alpha.
    virtual std::array<double, 4> get_projection_color() const { return {1.0, 1.0, 1.0, 1.0}; }
};

class virtual_projector : public virtual_camera {
public:
    using virtual_camera::virtual_camera;
    std::array<double, 4> get_projection_color() const override { return {1.0, 1.0, 0.2, 1.0}; }
};

} // namespace kesa::sg
