#include "hrv/periodogram.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

namespace rr::hrv {

namespace {

// Values are taken this many at a time, each lane with sums of its own in the order of the
// values, so that the compiler can keep the lanes in one register: the sums are the same
// doubles whether it does or not, at any optimisation.
constexpr std::size_t kLanes = 2;

double angular_frequency(int bin) {
    return 2.0 * std::numbers::pi * bin / kBinsPerHz;
}

// The sums over the values that bin j needs, where cos_ and sin_ hold bin j's cos and sin
// (or, with Rotate, bin j - 1's, turned on by one step first).
struct BinSums {
    double x_cos = 0;  // sum x cos(w t)
    double x_sin = 0;  // sum x sin(w t)
    double cos_2 = 0;  // sum cos(2 w t)
    double sin_2 = 0;  // sum sin(2 w t)
};

template <bool Rotate>
BinSums bin_sums(std::size_t padded, double* cos_v, double* sin_v, const double* step_cos,
                 const double* step_sin, const double* x) {
    double x_cos[kLanes] = {};
    double x_sin[kLanes] = {};
    double cos_2[kLanes] = {};
    double sin_cos[kLanes] = {};
    for (std::size_t k = 0; k < padded; k += kLanes) {
#pragma omp simd
        for (std::size_t l = 0; l < kLanes; ++l) {
            double c = cos_v[k + l];
            double s = sin_v[k + l];
            if constexpr (Rotate) {
                const double next_c = c * step_cos[k + l] - s * step_sin[k + l];
                s = s * step_cos[k + l] + c * step_sin[k + l];
                c = next_c;
                cos_v[k + l] = c;
                sin_v[k + l] = s;
            }
            x_cos[l] += x[k + l] * c;
            x_sin[l] += x[k + l] * s;
            cos_2[l] += (c - s) * (c + s);  // cos 2a = cos^2 a - sin^2 a
            sin_cos[l] += c * s;            // sin 2a = 2 sin a cos a
        }
    }
    return {x_cos[0] + x_cos[1], x_sin[0] + x_sin[1], cos_2[0] + cos_2[1],
            2.0 * (sin_cos[0] + sin_cos[1])};
}

// P / (2n) from the sums. With phi = 2 w tau (so that cos phi and sin phi are the sums of
// cos 2wt and sin 2wt over their length r) the sums with w(t - tau) follow without another
// pass: sum cos^2 w(t-tau) = (n + r) / 2, sum sin^2 w(t-tau) = (n - r) / 2, and the sums of
// x cos and x sin of w(t - tau) are those of w t turned back by w tau = phi / 2.
double bin_power(const BinSums& s, std::size_t n) {
    const double r = std::sqrt(s.cos_2 * s.cos_2 + s.sin_2 * s.sin_2);
    // tau as atan2 gives it: 0 where both sums are 0.
    const double cos_phi = r > 0 ? s.cos_2 / r : 1.0;
    const double sin_phi = r > 0 ? s.sin_2 / r : 0.0;
    // The half angle phi / 2 lies in (-pi/2, pi/2], so its cosine is not negative; each
    // branch takes the square root where it is not close to zero.
    double cos_tau;
    double sin_tau;
    if (cos_phi >= 0) {
        cos_tau = std::sqrt((1.0 + cos_phi) / 2.0);
        sin_tau = sin_phi / (2.0 * cos_tau);
    } else {
        sin_tau = std::copysign(std::sqrt((1.0 - cos_phi) / 2.0), sin_phi);
        cos_tau = sin_phi / (2.0 * sin_tau);
    }
    const double x_cos = cos_tau * s.x_cos + sin_tau * s.x_sin;
    const double x_sin = cos_tau * s.x_sin - sin_tau * s.x_cos;
    const auto count = static_cast<double>(n);
    const double cos_sq = (count + r) / 2.0;
    const double sin_sq = (count - r) / 2.0;
    double p = 0;
    if (!zero_denominator(cos_sq, n)) {
        p += x_cos * x_cos / cos_sq;
    }
    if (!zero_denominator(sin_sq, n)) {
        p += x_sin * x_sin / sin_sq;
    }
    return 0.5 * p / (2.0 * count);
}

}  // namespace

double band_power(const Spectrum& power, Band band) {
    double sum = 0;
    for (int j = band.first; j <= band.last; ++j) {
        sum += power[static_cast<std::size_t>(j - 1)];
    }
    return sum;
}

void Periodogram::compute(std::span<const double> t, std::span<const double> x, Spectrum& power) {
    assert(t.size() == x.size() && !t.empty());
    const std::size_t n = t.size();
    const std::size_t padded = (n + kLanes - 1) / kLanes * kLanes;
    // Padding: cos and sin 0, which a rotation keeps 0, and x 0.
    cos_.assign(padded, 0.0);
    sin_.assign(padded, 0.0);
    step_cos_.assign(padded, 1.0);
    step_sin_.assign(padded, 0.0);
    block_cos_.assign(padded, 1.0);
    block_sin_.assign(padded, 0.0);
    first_cos_.assign(padded, 0.0);
    first_sin_.assign(padded, 0.0);
    x_.assign(padded, 0.0);
    std::copy(x.begin(), x.end(), x_.begin());
    const double w1 = angular_frequency(1);
    const double w_block = angular_frequency(kBlockBins);
    for (std::size_t k = 0; k < n; ++k) {
        step_cos_[k] = std::cos(w1 * t[k]);
        step_sin_[k] = std::sin(w1 * t[k]);
        block_cos_[k] = std::cos(w_block * t[k]);
        block_sin_[k] = std::sin(w_block * t[k]);
    }
    std::copy_n(step_cos_.begin(), n, first_cos_.begin());  // the padding stays 0
    std::copy_n(step_sin_.begin(), n, first_sin_.begin());
    for (int first = 1; first <= kSpectrumBins; first += kBlockBins) {
        if (first > 1) {
            for (std::size_t k = 0; k < n; ++k) {
                const double c = first_cos_[k];
                const double s = first_sin_[k];
                first_cos_[k] = c * block_cos_[k] - s * block_sin_[k];
                first_sin_[k] = s * block_cos_[k] + c * block_sin_[k];
            }
        }
        cos_ = first_cos_;
        sin_ = first_sin_;
        const int last = std::min(first + kBlockBins - 1, kSpectrumBins);
        for (int j = first; j <= last; ++j) {
            const BinSums s = j == first
                                  ? bin_sums<false>(padded, cos_.data(), sin_.data(),
                                                    step_cos_.data(), step_sin_.data(), x_.data())
                                  : bin_sums<true>(padded, cos_.data(), sin_.data(),
                                                   step_cos_.data(), step_sin_.data(), x_.data());
            power[static_cast<std::size_t>(j - 1)] = bin_power(s, n);
        }
    }
}

}  // namespace rr::hrv
