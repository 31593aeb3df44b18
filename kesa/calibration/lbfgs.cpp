#include "kesa/calibration/lbfgs.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iostream>

namespace {

using vec = std::vector<double>;

// The vector loops; serial ones sum in index order.
struct ops {
    std::size_t n;
    bool parallel;

    double dot(const double* a, const double* b) const
    {
        double sum = 0.0;
        const long long count = static_cast<long long>(n);
#pragma omp parallel for schedule(static) reduction(+ : sum) if (parallel)
        for (long long i = 0; i < count; ++i)
            sum += a[i] * b[i];
        return sum;
    }
    double norm(const double* a) const { return std::sqrt(dot(a, a)); }
    void scale(double* v, double a) const
    {
        const long long count = static_cast<long long>(n);
#pragma omp parallel for schedule(static) if (parallel)
        for (long long i = 0; i < count; ++i)
            v[i] *= a;
    }
    // w += a v
    void axpy(double* w, double a, const double* v) const
    {
        const long long count = static_cast<long long>(n);
#pragma omp parallel for schedule(static) if (parallel)
        for (long long i = 0; i < count; ++i)
            w[i] += a * v[i];
    }
    // out = a - b
    void difference(double* out, const double* a, const double* b) const
    {
        const long long count = static_cast<long long>(n);
#pragma omp parallel for schedule(static) if (parallel)
        for (long long i = 0; i < count; ++i)
            out[i] = a[i] - b[i];
    }
    void negate(double* out, const double* a) const
    {
        const long long count = static_cast<long long>(n);
#pragma omp parallel for schedule(static) if (parallel)
        for (long long i = 0; i < count; ++i)
            out[i] = -a[i];
    }
    // out = a * b element by element
    void multiply(double* out, const double* a, const double* b) const
    {
        const long long count = static_cast<long long>(n);
#pragma omp parallel for schedule(static) if (parallel)
        for (long long i = 0; i < count; ++i)
            out[i] = a[i] * b[i];
    }
};

} // namespace

struct LBFGS::LineSearchState {
    Params params;
    double dg = 0, stx = 0, fx = 0, dgx = 0, sty = 0, fy = 0, dgy = 0;
    double finit = 0, dginit = 0, dgtest = 0, ftest = 0, stmin = 0, stmax = 0, width = 0, prev_width = 0;
    bool brackt = false, stage1 = false, given_dginit = false;
    std::uint32_t count = 0, update_case = 0;
    double fm = 0, dgm = 0, fxm = 0, fym = 0, dgxm = 0, dgym = 0;

    explicit LineSearchState(const Params& p) : params(p) {}
};

namespace {

// One trial-step update of the More-Thuente search on the best point (x, fx,
// dx), the other end (y, fy, dy) and the trial (t, ft, dt); returns the case
// (0 when the update was refused).
std::uint32_t update_trial_step(double& x, double& fx, double& dx, double& y, double& fy, double& dy, double& t,
                                double ft, double dt, bool& brackt, double tmin, double tmax)
{
    if (brackt && (t <= std::min(x, y) || t >= std::max(x, y)))
        return 0;
    if (dx * (t - x) >= 0.0)
        return 0;
    if (tmin > tmax)
        return 0;
    std::uint32_t update_case;
    bool bound;
    double newt;
    auto max3 = [](double a, double b, double c) { return std::max(a, std::max(b, c)); };
    if (ft > fx) {
        update_case = 1;
        brackt = true;
        bound = true;
        const double theta = 3.0 * (fx - ft) / (t - x) + dx + dt;
        const double s = max3(std::fabs(dx), std::fabs(theta), std::fabs(dt));
        const double a = theta / s;
        double gamma = s * std::sqrt(a * a - (dx / s) * (dt / s));
        if (t < x)
            gamma = -gamma;
        const double mc = x + ((gamma - dx + theta) / (gamma - dx + gamma + dt)) * (t - x);
        const double mq = x + (dx / ((fx - ft) / (t - x) + dx)) * 0.5 * (t - x);
        newt = std::fabs(mc - x) < std::fabs(mq - x) ? mc : mc + 0.5 * (mq - mc);
        const double least = x + 0.001 * (t - x);
        newt = t > x ? std::max(newt, least) : std::min(newt, least);
    } else if ((dx < 0.0 ? -dt : dx > 0.0 ? dt : 0.0) < 0.0) {
        update_case = 2;
        brackt = true;
        bound = false;
        const double theta = 3.0 * (fx - ft) / (t - x) + dx + dt;
        const double s = max3(std::fabs(dx), std::fabs(theta), std::fabs(dt));
        const double a = theta / s;
        double gamma = s * std::sqrt(a * a - (dx / s) * (dt / s));
        if (t > x)
            gamma = -gamma;
        const double mc = t + ((gamma - dt + theta) / (gamma - dt + gamma + dx)) * (x - t);
        const double mq = t + (dt / (dt - dx)) * (x - t);
        newt = std::fabs(mc - t) > std::fabs(mq - t) ? mc : mq;
    } else if (std::fabs(dt) < std::fabs(dx)) {
        update_case = 3;
        bound = true;
        const double theta = 3.0 * (fx - ft) / (t - x) + dx + dt;
        const double s = max3(std::fabs(dx), std::fabs(theta), std::fabs(dt));
        const double a = theta / s;
        double gamma = s * std::sqrt(std::max(0.0, a * a - (dx / s) * (dt / s)));
        if (t > x)
            gamma = -gamma;
        const double r = (gamma - dt + theta) / (gamma + (dx - dt) + gamma);
        double mc;
        if (r < 0.0 && gamma != 0.0)
            mc = t + r * (x - t);
        else
            mc = t > x ? tmax : tmin;
        const double mq = t + (dt / (dt - dx)) * (x - t);
        if (brackt)
            newt = std::fabs(mc - t) < std::fabs(mq - t) ? mc : mq;
        else
            newt = std::fabs(mc - t) > std::fabs(mq - t) ? mc : mq;
    } else {
        update_case = 4;
        bound = false;
        if (brackt) {
            const double theta = 3.0 * (ft - fy) / (y - t) + dy + dt;
            const double s = max3(std::fabs(dy), std::fabs(theta), std::fabs(dt));
            const double a = theta / s;
            double gamma = s * std::sqrt(a * a - (dy / s) * (dt / s));
            if (t > y)
                gamma = -gamma;
            newt = t + ((gamma - dt + theta) / (gamma - dt + gamma + dy)) * (y - t);
        } else {
            newt = t > x ? tmax : tmin;
        }
    }

    if (ft > fx) {
        y = t;
        fy = ft;
        dy = dt;
    } else {
        if ((x - t) * dt < 0.0) {
            y = x;
            fy = fx;
            dy = dx;
        }
        x = t;
        fx = ft;
        dx = dt;
    }
    newt = std::min(newt, tmax);
    newt = std::max(newt, tmin);
    if (brackt && bound) {
        const double q = x + 0.66 * (y - x);
        newt = y > x ? std::min(newt, q) : std::max(newt, q);
    }
    t = newt;
    return update_case;
}

// One call per evaluation; result -1 asks for f and g at the new x.
void line_search(LBFGS::LineSearchState& ls, const ops& o, vec& x, double f, const vec& g, const vec& d, double& stp,
                 int& result, vec& saved, const double* given_dginit)
{
    const LBFGS::Params& p = ls.params;
    const std::size_t n = o.n;
    if (result != -1) {
        ls.update_case = 1;
        if (stp <= 0.0 || p.ftol < 0.0 || p.gtol < 0.0 || p.xtol < 0.0 || p.min_step < 0.0 || p.min_step > p.max_step ||
            p.max_linesearch == 0) {
            result = 0;
            return;
        }
        ls.given_dginit = given_dginit != nullptr;
        ls.dginit = given_dginit ? *given_dginit : o.dot(g.data(), d.data());
        if (ls.dginit >= 0.0) {
            result = 0;
            return;
        }
        ls.brackt = false;
        ls.stage1 = true;
        ls.count = 0;
        ls.finit = f;
        ls.dgtest = p.ftol * ls.dginit;
        ls.width = p.max_step - p.min_step;
        ls.prev_width = 2.0 * ls.width;
        std::copy(x.begin(), x.end(), saved.begin());
        ls.stx = ls.sty = 0.0;
        ls.fx = ls.fy = ls.finit;
        ls.dgx = ls.dgy = ls.dginit;
    } else {
        result = 0;
        ++ls.count;
        ls.dg = o.dot(g.data(), d.data());
        ls.ftest = ls.finit + stp * ls.dgtest;
        if ((ls.brackt && (stp <= ls.stmin || stp >= ls.stmax)) || ls.update_case == 0)
            result = 6;
        if (stp == p.max_step && f <= ls.ftest && ls.dg <= ls.dgtest)
            result = 5;
        if (stp == p.min_step && (f > ls.ftest || ls.dg >= ls.dgtest))
            result = 4;
        if (ls.count >= p.max_linesearch)
            result = 3;
        if (ls.brackt && ls.stmax - ls.stmin <= p.xtol * ls.stmax)
            result = 2;
        const bool accepted = ls.given_dginit
                                  ? f <= ls.ftest && (ls.dg >= p.gtol * ls.dginit || ls.dg <= (2.0 - p.gtol) * ls.dginit)
                                  : f <= ls.ftest && std::fabs(ls.dg) <= -p.gtol * ls.dginit;
        if (accepted) {
            result = 1;
            return;
        }
        if (result != 0)
            return;
        if (ls.stage1 && f <= ls.ftest && ls.dg >= std::min(p.ftol, p.gtol) * ls.dginit)
            ls.stage1 = false;
        if (ls.stage1 && ls.ftest < f && f <= ls.fx) {
            // The modified function keeps the search away from steps that
            // decrease f too little.
            ls.fm = f - stp * ls.dgtest;
            ls.fxm = ls.fx - ls.stx * ls.dgtest;
            ls.fym = ls.fy - ls.sty * ls.dgtest;
            ls.dgm = ls.dg - ls.dgtest;
            ls.dgxm = ls.dgx - ls.dgtest;
            ls.dgym = ls.dgy - ls.dgtest;
            ls.update_case = update_trial_step(ls.stx, ls.fxm, ls.dgxm, ls.sty, ls.fym, ls.dgym, stp, ls.fm, ls.dgm,
                                               ls.brackt, p.min_step, ls.stmax);
            ls.fx = ls.fxm + ls.stx * ls.dgtest;
            ls.fy = ls.fym + ls.sty * ls.dgtest;
            ls.dgx = ls.dgxm + ls.dgtest;
            ls.dgy = ls.dgym + ls.dgtest;
        } else {
            ls.update_case = update_trial_step(ls.stx, ls.fx, ls.dgx, ls.sty, ls.fy, ls.dgy, stp, f, ls.dg, ls.brackt,
                                               p.min_step, ls.stmax);
        }
        if (ls.brackt) {
            if (std::fabs(ls.sty - ls.stx) >= 0.66 * ls.prev_width)
                stp = ls.stx + 0.5 * (ls.sty - ls.stx);
            ls.prev_width = ls.width;
            ls.width = std::fabs(ls.sty - ls.stx);
        }
    }

    if (ls.brackt) {
        ls.stmin = std::min(ls.stx, ls.sty);
        ls.stmax = std::max(ls.stx, ls.sty);
    } else {
        ls.stmin = ls.stx;
        ls.stmax = stp + 4.0 * (stp - ls.stx);
    }
    stp = std::max(stp, p.min_step);
    stp = std::min(stp, p.max_step);
    if ((ls.brackt && (stp <= ls.stmin || stp >= ls.stmax)) || ls.count >= p.max_linesearch - 1 || ls.update_case == 0 ||
        (ls.brackt && ls.stmax - ls.stmin <= p.xtol * ls.stmax))
        stp = ls.stx;
    for (std::size_t i = 0; i < n; ++i)
        x[i] = saved[i] + stp * d[i];
    result = -1;
}

} // namespace

LBFGS::Params::Params(int mode)
{
    switch (mode) {
    case 0:
        history_size = 0;
        break;
    case 1:
        history_size = 0;
        blend_directions = true;
        break;
    case 2:
        history_size = 7;
        blend_directions = true;
        diagonal_scaling = true;
        break;
    case 4:
        history_size = 7;
        diagonal_scaling = true;
        break;
    default:
        history_size = 7;
        break;
    }
}

LBFGS::Result LBFGS::minimize(vec& x, objective_function objective, progress_function callback)
{
    const std::size_t n = x.size();
    const std::size_t m = std::min<std::size_t>(params_.history_size, n);
    params_.history_size = static_cast<std::uint32_t>(m);
    Result result{params_};
    auto finish = [&result](std::int32_t status) {
        result.status = status;
        result.success = status <= 2;
        return result;
    };
    if (n == 0)
        return finish(5);

    const ops o{n, params_.parallel};
    vec d(n), g(n), xp(n), gp(n), saved(n), alpha(m), rho(m), s_rows(m * n), y_rows(m * n);
    vec diag(params_.diagonal_scaling ? n : 0, 1.0);
    vec blend_p(params_.blend_directions ? n : 0), blend_q(params_.blend_directions ? n : 0);
    vec root(params_.blend_directions && params_.diagonal_scaling ? n : 0);
    double gamma = 0.0;
    LineSearchState ls(params_);
    std::size_t i = 0, v = 0;
    double f = 0.0;
    auto s_of = [&](std::size_t slot) { return s_rows.data() + slot * n; };
    auto y_of = [&](std::size_t slot) { return y_rows.data() + slot * n; };

    while (true) {
        if (i == 0) {
            f = objective(x, g);
        } else if (m > 0) {
            o.difference(s_of(v), x.data(), xp.data());
            o.difference(y_of(v), g.data(), gp.data());
            rho[v] = 1.0 / o.dot(y_of(v), s_of(v));
        }
        o.negate(d.data(), g.data());

        const bool use_history = i > 0 && m > 0;
        const std::size_t k = std::min(i, m);
        if (use_history) {
            for (std::size_t j = k; j-- > 0;) {
                const std::size_t slot = i > m ? (v + 1 + j) % m : v + 1 + j - k;
                alpha[j] = rho[slot] * o.dot(s_of(slot), d.data());
                o.axpy(d.data(), -alpha[j], y_of(slot));
            }
            // Initial scaling from the newest pair; with blending it is only
            // computed here and applied around the blending step.
            const double* s = s_of(v);
            const double* y = y_of(v);
            const double ys = o.dot(y, s);
            if (!params_.diagonal_scaling) {
                gamma = ys / o.dot(y, y);
                if (!params_.blend_directions)
                    o.scale(d.data(), gamma);
            } else {
                double a = 0.0, b = 0.0;
                for (std::size_t j = 0; j < n; ++j) {
                    a += s[j] * s[j] / diag[j];
                    b += y[j] * y[j] * diag[j];
                }
                for (std::size_t j = 0; j < n; ++j) {
                    const double dj = diag[j];
                    diag[j] = 1.0 / (b / (dj * ys) + y[j] * y[j] / ys - s[j] * s[j] * b / (ys * a * dj * dj));
                }
                if (!params_.blend_directions)
                    o.multiply(d.data(), d.data(), diag.data());
            }
        }

        double blend_dginit = 0.0;
        if (params_.blend_directions) {
            if (use_history) {
                if (params_.diagonal_scaling) {
                    for (std::size_t j = 0; j < n; ++j)
                        root[j] = std::sqrt(diag[j]);
                    o.multiply(d.data(), d.data(), root.data());
                } else if (gamma != 1.0) {
                    gamma = std::sqrt(gamma);
                    o.scale(d.data(), gamma);
                }
            }
            if (i == 0) {
                blend_p = d;
                blend_q = d;
            } else {
                // The point of the segment between the rescaled previous
                // direction and the new one that lies nearest the origin.
                const double a = o.dot(d.data(), d.data());
                const double b = o.dot(d.data(), blend_q.data());
                blend_q = d;
                const double c = a / std::fabs(a - b);
                if (c != 1.0)
                    o.scale(blend_p.data(), c);
                o.axpy(d.data(), -1.0, blend_p.data());
                const double t = std::clamp(-o.dot(d.data(), blend_p.data()) / o.dot(d.data(), d.data()), 0.0, 1.0);
                o.scale(d.data(), t);
                o.axpy(d.data(), 1.0, blend_p.data());
                blend_p = d;
            }
            blend_dginit = -o.dot(d.data(), d.data());
            if (use_history) {
                if (params_.diagonal_scaling)
                    o.multiply(d.data(), d.data(), root.data());
                else if (gamma != 1.0)
                    o.scale(d.data(), gamma);
            }
        }

        if (use_history) {
            for (std::size_t j = 0; j < k; ++j) {
                const std::size_t slot = i > m ? (v + j + 1) % m : j;
                const double beta = rho[slot] * o.dot(y_of(slot), d.data());
                o.axpy(d.data(), alpha[j] - beta, s_of(slot));
            }
            v = (v + 1) % m;
        }

        xp = x;
        gp = g;
        double stp = i == 0 ? 1.0 / o.norm(g.data()) : 1.0;
        int search = 0;
        while (true) {
            line_search(ls, o, x, f, g, d, stp, search, saved, params_.blend_directions ? &blend_dginit : nullptr);
            if (search != -1)
                break;
            f = objective(x, g);
        }

        const double gnorm = o.norm(g.data());
        const double xnorm = std::max(o.norm(x.data()), 1.0);
        ++i;
        bool go_on = true;
        if (callback)
            go_on = callback(IterationInfo{static_cast<std::int32_t>(i), x, f, g, gnorm});
        result.iterations = static_cast<std::int32_t>(i);
        result.fx = f;
        if (!go_on)
            return finish(7);
        if (search != 1)
            return finish(4);
        if (gnorm / xnorm <= params_.epsilon_rel)
            return finish(0);
        if (gnorm < params_.epsilon_abs)
            return finish(1);
        if (stp < params_.min_step || stp > params_.max_step)
            return finish(2);
        if (i > params_.max_iterations)
            return finish(3);
    }
}

void print_iteration(const LBFGS::IterationInfo& info)
{
    std::cout << info.iteration << ' ' << info.fx << ' ' << info.gradient_norm << std::endl;
}

LBFGS::progress_function verbose_progress(bool verbose)
{
    return [verbose](const LBFGS::IterationInfo& info) {
        if (verbose)
            print_iteration(info);
        return true;
    };
}
