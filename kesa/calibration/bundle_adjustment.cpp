#include "kesa/calibration/bundle_adjustment.h"

namespace kesa::calibration {

void bundle_adjustment::copy_inputs(const priors& p, const model_map& models, const point_map& reconstruction)
{
    if (&p != &priors_)
        priors_ = p;
    if (&models != &models_)
        models_ = models;
    if (&reconstruction != &reconstruction_)
        reconstruction_ = reconstruction;
}

void bundle_adjustment::finish()
{
    normalize_negative_focal_lengths(models_);
    if (options_.progress)
        options_.progress(1.0);
}

void normalize_negative_focal_lengths(model_map& models)
{
    for (auto& [id, m] : models) {
        if (!(m.focal_length() < 0.0))
            continue;
        m.set_focal_length(-m.focal_length());
        mat3 r = m.rotation();
        for (int i = 0; i < 6; ++i)
            r[i] = -r[i];
        m.set_rotation(r);
        vec3 t = m.translation();
        t[0] = -t[0];
        t[1] = -t[1];
        m.set_translation(t);
    }
}

} // namespace kesa::calibration
