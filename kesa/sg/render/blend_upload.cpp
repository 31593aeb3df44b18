// The upload of an object's dynamic-blending points of view into the
// projector output program, in the layout its blend computation reads.
#include <algorithm>
#include <vector>

#include "kesa/sg/mask_blending.h"
#include "kesa/sg/render/renderer_programs.h"
#include "kesa/sg/render/scene_shaders.h"
#include "kesa/sg/sg_renderer.h"

namespace kesa::sg {

void sg_renderer::set_shader_object_parameters(const blend_object_entry& entry, std::int32_t projector_id)
{
    // Parameter ids follow the declaration order of projector_render_fp.
    enum {
        blend_params_3_id = 11,
        pov_center_id = 13,
        povs_id = 14,
        povs_modelview_id = 15,
        povs_projection_id = 16,
        povs_radial_params_id = 17,
    };
    const std::size_t count = std::min<std::size_t>(entry.records.size(), render::max_povs);
    std::vector<float> centres(render::max_povs * 4, 0.0f);
    std::vector<float> radial(render::max_povs * 4, 0.0f);
    std::vector<double> view_projections(render::max_povs * 16, 0.0);
    std::vector<double> modelviews(render::max_povs * 16, 0.0);
    std::vector<double> projections(render::max_povs * 16, 0.0);
    int local = -1;
    bool all_usable = true;
    for (std::size_t i = 0; i < count; ++i) {
        const pov_record& r = entry.records[i];
        if (local < 0 && r.projector_id == projector_id)
            local = static_cast<int>(i);
        all_usable = all_usable && r.usable;
        for (std::size_t k = 0; k < 3; ++k)
            centres[i * 4 + k] = static_cast<float>(r.position[k]);
        centres[i * 4 + 3] = static_cast<float>(r.weight);
        radial[i * 4 + 0] = r.distortion ? 1.0f : 0.0f;
        radial[i * 4 + 1] = r.fisheye ? 1.0f : 0.0f;
        radial[i * 4 + 2] = static_cast<float>(r.k1);
        radial[i * 4 + 3] = static_cast<float>(r.k2);
        std::copy(r.view_projection.data(), r.view_projection.data() + 16, view_projections.begin() + long(i * 16));
        // The program transposes these two: they go up in the GL order the
        // calibration keeps them in.
        std::copy(r.modelview.data(), r.modelview.data() + 16, modelviews.begin() + long(i * 16));
        std::copy(r.projection.data(), r.projection.data() + 16, projections.begin() + long(i * 16));
    }
    gl::fragment_program& fp = programs_->projector_fp;
    // A fragment behind a point of view projects mirrored: the depth check
    // keeps it out.
    fp.set_parameter4(blend_params_3_id, static_cast<float>(local), all_usable ? 1.0f : 0.0f,
                      static_cast<float>(count), 1.0f);
    fp.set_parameter_array4(pov_center_id, 0, render::max_povs, centres.data());
    fp.set_matrix_array(povs_id, 0, render::max_povs, view_projections.data());
    fp.set_matrix_array(povs_modelview_id, 0, render::max_povs, modelviews.data());
    fp.set_matrix_array(povs_projection_id, 0, render::max_povs, projections.data());
    fp.set_parameter_array4(povs_radial_params_id, 0, render::max_povs, radial.data());
}

} // namespace kesa::sg
