#include "analysis/stats/LogitModelMath.h"

#include <cmath>
#include <numbers>

namespace stats {

double NormalCdf(double x) {
    return 0.5 * std::erfc(-x / std::numbers::sqrt2);
}

double NormalDensity(double x) {
    return std::exp(-0.5 * x * x) / std::sqrt(2 * std::numbers::pi);
}

double NormalQuantile(double p) {
    if (!(p > 0 && p < 1)) return p <= 0 ? -INFINITY : INFINITY;
    // Bisection on the distribution function, then Newton steps to full precision.
    double lo = -40, hi = 40;
    for (int i = 0; i < 80; ++i) {
        const double mid = 0.5 * (lo + hi);
        (NormalCdf(mid) < p ? lo : hi) = mid;
    }
    double x = 0.5 * (lo + hi);
    for (int i = 0; i < 3; ++i) {
        const double d = NormalDensity(x);
        if (d <= 0) break;
        x -= (NormalCdf(x) - p) / d;
    }
    return x;
}

double LinkValues::ScoreWeight(double y) const {
    // d log L / d eta: (y - P1) f / (P1 (1 - P1)), which is y - P1 for the
    // logit; in logs, so that a case far in a tail gives a finite score.
    return y >= 0.5 ? std::exp(LogDensity - LogP1) : -std::exp(LogDensity - LogP0);
}

LinkValues EvaluateBinaryLink(BinaryLink link, double eta) {
    LinkValues v;
    if (link == BinaryLink::Logit) {
        // log(1 + e^x) without overflow either way is x + log(1 + e^-x) above
        // 0, else log(1 + e^x): at x = eta and x = -eta both logs are that of
        // 1 + e^-|eta|, taken once.
        const double tail = std::log1p(std::exp(-std::abs(eta)));
        v.LogP1 = -(eta < 0 ? -eta + tail : tail);
        v.LogP0 = -(eta > 0 ? eta + tail : tail);
        v.P1 = std::exp(v.LogP1);
        const double p0 = std::exp(v.LogP0);
        v.Density = v.P1 * p0;
        v.LogDensity = v.LogP1 + v.LogP0;
        v.InformationWeight = v.Density;
        return v;
    }
    v.P1 = NormalCdf(eta);
    const double p0 = NormalCdf(-eta);
    v.Density = NormalDensity(eta);
    // Far in a tail the probability underflows: Mills' ratio gives its log.
    const auto logTail = [](double x, double cdf) {
        // log Phi(x) for x well below 0.
        if (cdf > 1e-300) return std::log(cdf);
        const double r = 1 / (x * x);
        return -0.5 * x * x - std::log(-x) - 0.5 * std::log(2 * std::numbers::pi) +
               std::log1p(r * (-1 + r * (3 - 15 * r)));
    };
    v.LogP1 = eta < 0 ? logTail(eta, v.P1) : std::log1p(-p0);
    v.LogP0 = eta > 0 ? logTail(-eta, p0) : std::log1p(-v.P1);
    v.LogDensity = -0.5 * eta * eta - 0.5 * std::log(2 * std::numbers::pi);
    v.InformationWeight = std::exp(2 * v.LogDensity - v.LogP1 - v.LogP0);
    return v;
}

double LinkOfProbability(BinaryLink link, double p) {
    return link == BinaryLink::Logit ? std::log(p / (1 - p)) : NormalQuantile(p);
}

bool SweepInvert(Matrix& a, double relativeTolerance) {
    const Index n = a.rows();
    const Vector diagonal = a.diagonal();
    for (Index p = 0; p < n; ++p) {
        const double d = a(p, p);
        if (!(d > relativeTolerance * std::abs(diagonal(p))) || !(d > 0)) return false;
        // The sweep on pivot p; after every pivot a holds minus the inverse.
        const Vector column = a.col(p);
        a -= column * column.transpose() / d;
        a.col(p) = column / d;
        a.row(p) = column.transpose() / d;
        a(p, p) = -1 / d;
    }
    a = -a;
    return true;
}

} // namespace stats
