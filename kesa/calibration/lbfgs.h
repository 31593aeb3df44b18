// The system's minimiser of smooth functions of many variables: limited-
// memory BFGS (two-loop recursion over a ring of correction pairs) with a
// More-Thuente line search driven by reverse communication.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

/// Minimises f(x) given as a callable that also fills the gradient. Writes
/// no log and raises nothing of its own.
class LBFGS {
public:
    /// The settings of one minimiser. Mode 0 steepest descent, 1 steepest
    /// descent with direction blending, 2 L-BFGS with diagonal scaling around
    /// a blending step, 4 L-BFGS with diagonal scaling, anything else L-BFGS
    /// with scalar scaling.
    struct Params {
        double ftol = 1e-4;
        double xtol = 1e-16;
        double gtol = 0.9;
        double min_step = 1e-20;
        double max_step = 1e20;
        double epsilon_rel = 1e-9;
        double epsilon_abs = 1e-10;
        std::uint32_t history_size = 7;
        std::uint32_t max_linesearch = 20;
        std::uint32_t max_iterations = 10000;
        bool verbose = false;
        bool blend_directions = false;
        bool diagonal_scaling = false;
        bool parallel = false;

        explicit Params(int mode);
    };

    /// What the progress callback sees after each iteration.
    struct IterationInfo {
        std::int32_t iteration;
        const std::vector<double>& x;
        double fx;
        std::vector<double>& gradient;
        double gradient_norm;
    };

    /// Status 0: relative gradient small, 1: gradient small, 2: step out of
    /// range, 3: iteration limit, 4: line search failed, 5: empty x, 7: the
    /// callback stopped the run. `success` for 0 to 2.
    struct Result {
        Params params;
        bool success = true;
        std::int32_t status = 0;
        std::int32_t iterations = 0;
        double fx = 1.7976931348623157e308;
    };

    using objective_function = std::function<double(const std::vector<double>& x, std::vector<double>& gradient)>;
    using progress_function = std::function<bool(const IterationInfo& info)>;

    struct LineSearchState;

    explicit LBFGS(const Params& params) : params_(params) {}

    const Params& params() const { return params_; }

    /// Minimises from x, leaving x at the last point reached. The history
    /// size is lowered to x's length when that is smaller, for good.
    Result minimize(std::vector<double>& x, objective_function objective, progress_function callback);

private:
    Params params_;
};

/// Writes "iteration fx gradient_norm" and a line feed to standard output,
/// flushed: the verbose progress line of every minimisation.
void print_iteration(const LBFGS::IterationInfo& info);

/// A progress callback that prints each iteration when `verbose` and always
/// lets the minimiser go on.
LBFGS::progress_function verbose_progress(bool verbose);

