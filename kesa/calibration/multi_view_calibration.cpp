#include "kesa/calibration/multi_view_calibration.h"

#include <string>

#include "kesa/calibration/multi_view_calibration_xml.h"

namespace kesa::calibration {

point_map average_points(const std::map<std::uint64_t, std::vector<vec3>>& lists)
{
    point_map out;
    for (const auto& [id, list] : lists) {
        if (list.empty())
            continue;
        double s[3] = {0.0, 0.0, 0.0};
        for (const vec3& p : list)
            for (int k = 0; k < 3; ++k)
                s[k] += p[k];
        const double n = static_cast<double>(list.size());
        out[id] = vec3{s[0] / n, s[1] / n, s[2] / n};
    }
    return out;
}

multi_view_calibration::multi_view_calibration() : multi_view_calibration(options{}) {}

multi_view_calibration::multi_view_calibration(const options& o) : options_(o) {}

void multi_view_calibration::set_status(const std::string& text)
{
    status_ = text;
    report(0.0);
}

void multi_view_calibration::run(const priors& p, const model_map& models)
{
    priors_ = p;
    models_ = models;
    reconstruction_.clear();
    if (!models_.empty())
        initialize_from_models();
    else
        initialize_from_pairs();
    if (cancel_requested())
        return;
    align();
    place_reference_points();
    if (options_.refine)
        adjust();
    // A run stopped in its passes keeps the text of the stage it stopped in.
    if (cancel_requested())
        return;
    set_status("Completed");
}

void multi_view_calibration::place_reference_points()
{
    for (const auto& [id, prior] : priors_.reconstruction.positions) {
        for (const auto& [view, seen] : priors_.pixels) {
            if (seen.count(id) == 0 || models_.count(view) == 0)
                continue;
            reconstruction_[id] = prior.mean;
            break;
        }
    }
}

void multi_view_calibration::adjust()
{
    adjusting_ = true;
    for (int pass = 1; pass <= 4; ++pass) {
        set_status("Calibrating (" + std::to_string(pass) + "/4)");
        bundle_adjustment_options o = options_.adjustment;
        o.progress = options_.progress;
        o.cancelled = options_.cancelled;
        if (pass <= 2) {
            o.optimize_distortion = false;
            o.max_iterations = 1000;
        }
        if (pass <= 3)
            o.use_extrinsics_priors = false;
        bundle_adjustment* adjuster = nullptr;
        if (options_.adjuster == 0) {
            lbfgs_adjuster_ = bundle_adjustment_lbfgs(o);
            adjuster = &lbfgs_adjuster_;
        } else {
            ceres_adjuster_ = bundle_adjustment_ceres(o);
            adjuster = &ceres_adjuster_;
        }
        adjuster->solve(priors_, models_, reconstruction_);
        if (!adjuster->models().empty()) {
            models_ = adjuster->models();
            reconstruction_ = adjuster->reconstruction();
        }
        align();
        if (cancel_requested())
            break;
        if (options_.robust)
            prune_outliers();
    }
    adjusting_ = false;
}

void multi_view_calibration::refresh()
{
    if (adjusting_) {
        const bundle_adjustment& adjuster = options_.adjuster == 0
                                                ? static_cast<const bundle_adjustment&>(lbfgs_adjuster_)
                                                : static_cast<const bundle_adjustment&>(ceres_adjuster_);
        if (!adjuster.models().empty()) {
            models_ = adjuster.models();
            reconstruction_ = adjuster.reconstruction();
        }
    }
    align();
}

void multi_view_calibration::write_xml(std::ostream& os) const
{
    write_multi_view_calibration(os, priors_, models_, reconstruction_);
}

bool multi_view_calibration::read_xml(xml_utils::xml_reader& reader)
{
    return read_multi_view_calibration(reader, priors_, models_, reconstruction_);
}

} // namespace kesa::calibration
