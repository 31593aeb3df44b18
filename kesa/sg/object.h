// A mesh object of the scene: the primitive that carries a model and the
// show's textures. The scene graph issues fill in its geometry and XML.
#pragma once

#include "kesa/sg/primitive.h"

namespace kesa::sg {

class object : public primitive {
public:
    explicit object(const std::string& model_name) : primitive(model_name) {}

    std::int32_t type() const override { return object_type; }
    bool is_type_of(int type) const override { return type == object_type; }
    void render() override {}
    bool casts_shadow() const override { return true; }
    void read_xml(std::istream&) override {}
    void save(std::ostream&, bool) override {}
};

} // namespace kesa::sg
