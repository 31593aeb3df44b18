// The primitive through which the renderer draws the stack effects marked
// volumetric; it owns their render target.
#pragma once

#include <array>

#include "kesa/sg/primitive.h"

namespace kesa::sg {

class volumetric_model : public primitive {
public:
    explicit volumetric_model(const std::string& model_name);
    /// The copy shares the volume texture with the source.
    volumetric_model(const volumetric_model&) = default;
    ~volumetric_model() override;

    std::int32_t type() const override { return volumetric_model_type; }
    bool is_type_of(int type) const override { return type == volumetric_model_type; }
    void render(const render_params* params) override;
    bool casts_shadow() const override { return false; }
    void load(std::istream& is) override;
    void save(std::ostream& os, bool with_children) override;

    /// The viewport origin of the view a volumetric model is compositing into
    /// while its effects render; (0, 0) otherwise.
    static std::array<std::int32_t, 2> get_viewport_origin();

    /// The view as it was before the effects drew (the capture texture).
    gl::texture_rectangle volume_texture_{true};
};

} // namespace kesa::sg
