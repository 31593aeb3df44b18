// The multi-view calibration driver: from observations of the same points
// in several cameras and projectors, one projection model per view and a 3D
// reconstruction. A run initialises (from pairwise two-view geometry, or
// from the models it is given), aligns to the scene frame and optionally
// refines in four bundle-adjustment passes with outlier pruning between
// them. The driver is a value: callers copy it while a run goes on to show
// its progress.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kesa/calibration/bundle_adjustment_ceres.h"
#include "kesa/calibration/bundle_adjustment_lbfgs.h"
#include "kesa/calibration/map_triangulation.h"
#include "kesa/calibration/self_calibration.h"
#include "kesa/calibration/two_view.h"

namespace kesa::xml_utils {
class xml_reader;
}

namespace kesa::calibration {

using mat4 = math::matrix<4, 4, double>;

/// The mean of each point's list; a point with an empty list gets none.
point_map average_points(const std::map<std::uint64_t, std::vector<vec3>>& lists);

class multi_view_calibration {
public:
    /// The reserved point id of the reconstruction's centroid.
    static constexpr std::uint64_t centroid_id = ~std::uint64_t{0};

    struct options {
        /// Robust pairwise fits and outlier pruning after every pass.
        bool robust = false;
        /// Run the four bundle-adjustment passes.
        bool refine = false;
        /// Align to the scene frame.
        bool align = true;
        /// Largest mean symmetric epipolar error of an accepted fit and of an inlier.
        double inlier_threshold = 0.001;
        /// Views standing at one place; points seen only inside a group are
        /// not triangulable.
        std::set<std::set<std::uint64_t>> colocated_views;
        two_view_options two_view;
        self_calibration_options self_calibration;
        /// 0 the L-BFGS back end, any other value the Ceres one.
        std::int32_t adjuster = 0;
        bundle_adjustment_options adjustment;
        std::uint64_t min_points = 8;
        std::uint64_t min_inliers = 9;
        std::uint64_t max_iterations = 100;
        std::function<void(double)> progress;
        std::function<bool()> cancelled;
    };

    /// Default options, empty maps, not adjusting.
    multi_view_calibration();
    explicit multi_view_calibration(const options& o);

    /// The whole calibration from priors and, when not empty, given models.
    void run(const priors& p, const model_map& models);
    /// While adjusting, takes over the selected adjuster's current solution;
    /// then aligns. For copies of a running driver.
    void refresh();
    /// Stores the text and restarts the progress at 0.
    void set_status(const std::string& text);

    const options& settings() const { return options_; }
    const priors& get_priors() const { return priors_; }
    const model_map& models() const { return models_; }
    const point_map& reconstruction() const { return reconstruction_; }
    /// The working state, for callers that set up a stage on its own.
    priors& get_priors() { return priors_; }
    model_map& models() { return models_; }
    point_map& reconstruction() { return reconstruction_; }
    const std::string& status() const { return status_; }
    bool adjusting() const { return adjusting_; }
    const bundle_adjustment_lbfgs& lbfgs_adjuster() const { return lbfgs_adjuster_; }
    const bundle_adjustment_ceres& ceres_adjuster() const { return ceres_adjuster_; }

    /// The "multi_view_calibration" element: priors, models, reconstruction.
    void write_xml(std::ostream& os) const;
    /// Reads the element when it comes next; false otherwise.
    bool read_xml(xml_utils::xml_reader& reader);

    // The stages, callable on their own.

    /// Models and reconstruction from pairwise two-view geometry.
    void initialize_from_pairs();
    /// Observation means with the lens of each view's intrinsics prior removed.
    void undistort_pixels();
    /// The points both views saw that triangulate in front of both models.
    static point_map triangulate_pair(const std::map<std::uint64_t, pixel_prior>& a,
                                      const std::map<std::uint64_t, pixel_prior>& b, const projection_model& model_a,
                                      const projection_model& model_b);
    /// An accepted two-view fit of the pair and the ids that support it.
    bool estimate_two_view(const view_pair& pair, fundamental_matrix& model, std::vector<std::uint64_t>& inliers);
    /// One fit over `ids`; its mean error into `score`.
    bool fit_two_view(const view_pair& pair, const std::vector<std::uint64_t>& ids, fundamental_matrix& model,
                      double& score) const;
    /// Ids that both views observe, ascending.
    std::vector<std::uint64_t> common_points(const view_pair& pair) const;

    /// Triangulates with the given models, resects the others, triangulates again.
    void initialize_from_models();
    void triangulate_all();
    void resect_views();

    /// Drops observations beyond mean + 3 sigma of the reprojection errors,
    /// points too few views see and views left without observations.
    void prune_outliers();

    /// Moves models and reconstruction into the scene frame.
    void align();
    /// T = [[s R, t], [0 0 0 1]] with R (s a) + t ~ b over the common ids.
    static bool fit_similarity(const point_map& a, const point_map& b, mat4& t);
    point_map reference_positions() const;
    point_map model_positions() const;
    point_map prior_positions() const;
    /// Centres the bounding box and scales its half diagonal to 10 (inverse).
    static mat4 normalization_transform(const point_map& points);

private:
    void adjust();
    void place_reference_points();
    bool cancel_requested() const { return options_.cancelled && options_.cancelled(); }
    void report(double fraction) const
    {
        if (options_.progress)
            options_.progress(fraction);
    }
    void remove_view(std::uint64_t view);

    options options_;
    priors priors_;
    model_map models_;
    point_map reconstruction_;
    bundle_adjustment_lbfgs lbfgs_adjuster_{bundle_adjustment_options{}};
    bundle_adjustment_ceres ceres_adjuster_{bundle_adjustment_options{}};
    std::string status_;
    bool adjusting_ = false;
};

} // namespace kesa::calibration
