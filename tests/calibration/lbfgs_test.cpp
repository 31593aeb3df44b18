// The minimiser against liblbfgs, an independent implementation of the same
// method, and its status rules.
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include <gtest/gtest.h>
#include <lbfgs.h>

#include "kesa/calibration/lbfgs.h"

namespace {

using vec = std::vector<double>;
using function = std::function<double(const double* x, double* g, int n)>;

double rosenbrock(const double* x, double* g, int n)
{
    double f = 0.0;
    for (int i = 0; i < n; ++i)
        g[i] = 0.0;
    for (int i = 0; i + 1 < n; i += 2) {
        const double t1 = 1.0 - x[i];
        const double t2 = 10.0 * (x[i + 1] - x[i] * x[i]);
        g[i + 1] = 20.0 * t2;
        g[i] = -2.0 * (x[i] * g[i + 1] + t1);
        f += t1 * t1 + t2 * t2;
    }
    return f;
}

// Beale's function, minimum 0 at (3, 0.5).
double beale(const double* x, double* g, int)
{
    const double a = 1.5 - x[0] + x[0] * x[1];
    const double b = 2.25 - x[0] + x[0] * x[1] * x[1];
    const double c = 2.625 - x[0] + x[0] * x[1] * x[1] * x[1];
    g[0] = 2 * a * (x[1] - 1) + 2 * b * (x[1] * x[1] - 1) + 2 * c * (x[1] * x[1] * x[1] - 1);
    g[1] = 2 * a * x[0] + 4 * b * x[0] * x[1] + 6 * c * x[0] * x[1] * x[1];
    return a * a + b * b + c * c;
}

// The classic extended Rosenbrock start (-1.2, 1, -1.2, 1, ...).
vec rosenbrock_start(int n)
{
    vec x(n);
    for (int i = 0; i < n; ++i)
        x[i] = i % 2 ? 1.0 : -1.2;
    return x;
}

struct reference_result {
    double fx;
    int iterations;
};

reference_result run_liblbfgs(const function& f, vec x)
{
    lbfgs_parameter_t p;
    lbfgs_parameter_init(&p);
    p.m = 7;
    p.epsilon = 1e-9;
    p.max_linesearch = 20;
    p.linesearch = LBFGS_LINESEARCH_MORETHUENTE;
    struct context {
        const function* f;
        int iterations;
    } ctx{&f, 0};
    auto evaluate = [](void* instance, const lbfgsfloatval_t* xs, lbfgsfloatval_t* g, const int n,
                       const lbfgsfloatval_t) -> lbfgsfloatval_t {
        return (*static_cast<context*>(instance)->f)(xs, g, n);
    };
    auto progress = [](void* instance, const lbfgsfloatval_t*, const lbfgsfloatval_t*, const lbfgsfloatval_t,
                       const lbfgsfloatval_t, const lbfgsfloatval_t, const lbfgsfloatval_t, int, int k, int) -> int {
        static_cast<context*>(instance)->iterations = k;
        return 0;
    };
    double fx = 0.0;
    lbfgs(static_cast<int>(x.size()), x.data(), &fx, evaluate, progress, &ctx, &p);
    return {fx, ctx.iterations};
}

TEST(lbfgs, reaches_the_minimum_liblbfgs_reaches)
{
    struct row {
        const char* name;
        function f;
        vec start;
    };
    const row rows[] = {
        {"rosenbrock 2", rosenbrock, rosenbrock_start(2)},
        {"rosenbrock 100", rosenbrock, rosenbrock_start(100)},
        {"beale", beale, vec{1.0, 1.0}},
    };
    for (const row& r : rows) {
        const reference_result ref = run_liblbfgs(r.f, r.start);
        vec x = r.start;
        LBFGS minimiser{LBFGS::Params(3)};
        const auto result = minimiser.minimize(
            x,
            [&r](const vec& xs, vec& g) { return r.f(xs.data(), g.data(), static_cast<int>(xs.size())); },
            nullptr);
        EXPECT_TRUE(result.success) << r.name << " status " << result.status;
        EXPECT_LE(std::fabs(result.fx - ref.fx), 1e-8 * std::max(1.0, std::fabs(ref.fx)))
            << r.name << ": ours " << result.fx << ", liblbfgs " << ref.fx;
        std::printf("%s: ours %d iterations f = %.3g, liblbfgs %d iterations f = %.3g\n", r.name, result.iterations,
                    result.fx, ref.iterations, ref.fx);
    }
}

TEST(lbfgs, every_mode_minimises_rosenbrock)
{
    for (int mode : {0, 1, 2, 3, 4}) {
        vec x = rosenbrock_start(2);
        LBFGS::Params p(mode);
        p.max_iterations = 20000;
        p.max_linesearch = 40;
        LBFGS minimiser(p);
        const auto result =
            minimiser.minimize(x, [](const vec& xs, vec& g) { return rosenbrock(xs.data(), g.data(), 2); }, nullptr);
        EXPECT_LT(result.fx, 1e-6) << "mode " << mode << " status " << result.status;
    }
}

TEST(lbfgs, status_rules)
{
    auto quadratic = [](const vec& x, vec& g) {
        double f = 0.0;
        for (std::size_t i = 0; i < x.size(); ++i) {
            f += (i + 1.0) * (x[i] - 1.0) * (x[i] - 1.0);
            g[i] = 2.0 * (i + 1.0) * (x[i] - 1.0);
        }
        return f;
    };
    struct row {
        const char* name;
        vec start;
        std::function<void(LBFGS::Params&)> tweak;
        LBFGS::progress_function callback;
        int status;
        int iterations;
        bool success;
        bool x_unchanged;
    };
    const row rows[] = {
        {"empty x", {}, nullptr, nullptr, 5, 0, false, true},
        {"zero gradient at the start", {1.0, 1.0}, nullptr, nullptr, 4, 1, false, true},
        {"max_iterations 0", {3.0, -2.0, 5.0}, [](LBFGS::Params& p) { p.max_iterations = 0; }, nullptr, 3, 1, false,
         false},
        {"max_iterations 1", {3.0, -2.0, 5.0}, [](LBFGS::Params& p) { p.max_iterations = 1; }, nullptr, 3, 2, false,
         false},
        {"max_linesearch 1", {3.0, -2.0}, [](LBFGS::Params& p) { p.max_linesearch = 1; }, nullptr, 4, 1, false, true},
        {"max_linesearch 0", {3.0, -2.0}, [](LBFGS::Params& p) { p.max_linesearch = 0; }, nullptr, 4, 1, false, true},
        {"negative tolerance", {3.0, -2.0}, [](LBFGS::Params& p) { p.ftol = -1.0; }, nullptr, 4, 1, false, true},
        {"callback stops", {3.0, -2.0}, nullptr, [](const LBFGS::IterationInfo&) { return false; }, 7, 1, false,
         false},
        {"converges", {3.0, -2.0}, nullptr, nullptr, 0, -1, true, false},
    };
    for (const row& r : rows) {
        LBFGS::Params p(3);
        if (r.tweak)
            r.tweak(p);
        vec x = r.start;
        int evaluations = 0, calls = 0;
        LBFGS::progress_function cb = [&calls, &r](const LBFGS::IterationInfo& info) {
            ++calls;
            EXPECT_EQ(info.iteration, calls);
            return r.callback ? r.callback(info) : true;
        };
        const auto result = LBFGS(p).minimize(
            x,
            [&](const vec& xs, vec& g) {
                ++evaluations;
                return quadratic(xs, g);
            },
            cb);
        EXPECT_EQ(result.status, r.status) << r.name;
        EXPECT_EQ(result.success, r.success) << r.name;
        if (r.iterations >= 0) {
            EXPECT_EQ(result.iterations, r.iterations) << r.name;
        }
        EXPECT_EQ(calls, result.iterations) << r.name;
        if (r.x_unchanged) {
            EXPECT_EQ(x, r.start) << r.name;
        }
        if (r.start.empty()) {
            EXPECT_EQ(evaluations, 0);
        }
    }
}

TEST(lbfgs, first_step_and_history)
{
    // The first trial is one unit along -g: on f = |x|^2 / 2 from (3, 4) it
    // lands at (2.4, 3.2).
    vec x{3.0, 4.0};
    std::vector<vec> evaluated;
    LBFGS::Params p(3);
    p.max_iterations = 0;
    LBFGS minimiser(p);
    minimiser.minimize(
        x,
        [&](const vec& xs, vec& g) {
            evaluated.push_back(xs);
            g = xs;
            return 0.5 * (xs[0] * xs[0] + xs[1] * xs[1]);
        },
        nullptr);
    ASSERT_GE(evaluated.size(), 2u);
    EXPECT_DOUBLE_EQ(evaluated[1][0], 2.4);
    EXPECT_DOUBLE_EQ(evaluated[1][1], 3.2);
    // The history shrinks to n and stays so.
    EXPECT_EQ(minimiser.params().history_size, 2u);
}

} // namespace
