// A path through the primitive's children, evaluated by the renderer.
#pragma once

#include <vector>

#include "kesa/sg/primitive.h"

namespace kesa::sg {

class curve_primitive : public primitive {
public:
    explicit curve_primitive(const std::string& model_name) : primitive(model_name) {}
    curve_primitive(const curve_primitive&) = default;

    std::int32_t type() const override { return curve_primitive_type; }
    bool is_type_of(int type) const override { return type == curve_primitive_type; }
    /// The path through its points, the point at `ct_` and its frame.
    void render(const render_params* params) override;
    /// The point at fraction `t` of the path's length, the frame there
    /// (columns tangent, up, side; turned by the axis mode) and the segment
    /// index. With fewer than two points: the single point (or the origin)
    /// and the identity.
    void path_frame(double t, vec3& point, matrix3& frame, std::int32_t& segment) const;
    /// Each curve point's world position and its two handles' (the point
    /// itself where a handle is missing), with the selection mark.
    struct control_record {
        vec3 point;
        vec3 in_handle;
        vec3 out_handle;
        bool selected = false;
    };
    std::vector<control_record> control_records() const;
    bool casts_shadow() const override { return false; }
    void load(std::istream& is) override;
    void save(std::ostream& os, bool with_children) override;

    double ct_ = 0.0; ///< position along the curve, a fraction of its length
    std::int32_t da_ = 0;
};

} // namespace kesa::sg
