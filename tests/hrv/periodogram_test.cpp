// The periodogram by rotation against the definition summed directly, term by term, in
// double precision.

#include "hrv/periodogram.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <span>
#include <vector>

#include <gtest/gtest.h>

namespace rr::hrv {
namespace {

// The classical Lomb-Scargle periodogram as written, with tau from atan2 and every cos and
// sin taken from the library, as P / (2n).
Spectrum direct_power(std::span<const double> t, std::span<const double> x) {
    Spectrum power{};
    const std::size_t n = t.size();
    for (int j = 1; j <= kSpectrumBins; ++j) {
        const double w = 2.0 * std::numbers::pi * j / kBinsPerHz;
        double sum_sin_2 = 0;
        double sum_cos_2 = 0;
        for (const double tk : t) {
            sum_sin_2 += std::sin(2 * w * tk);
            sum_cos_2 += std::cos(2 * w * tk);
        }
        const double tau = std::atan2(sum_sin_2, sum_cos_2) / (2 * w);
        double x_cos = 0;
        double x_sin = 0;
        double cos_sq = 0;
        double sin_sq = 0;
        for (std::size_t k = 0; k < n; ++k) {
            const double c = std::cos(w * (t[k] - tau));
            const double s = std::sin(w * (t[k] - tau));
            x_cos += x[k] * c;
            x_sin += x[k] * s;
            cos_sq += c * c;
            sin_sq += s * s;
        }
        double p = 0;
        if (!zero_denominator(cos_sq, n)) {
            p += x_cos * x_cos / cos_sq;
        }
        if (!zero_denominator(sin_sq, n)) {
            p += x_sin * x_sin / sin_sq;
        }
        power[static_cast<std::size_t>(j - 1)] = 0.5 * p / (2.0 * static_cast<double>(n));
    }
    return power;
}

struct Series {
    std::vector<double> t;
    std::vector<double> x;
};

// Beat times of uneven intervals (0.3 to 1.6 s) from a random start within a 300-s segment,
// and values about them with a spread like that of NN intervals.
Series random_series(std::size_t n, unsigned seed) {
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> start(0.0, 2.0);
    std::uniform_real_distribution<double> interval(0.3, 1.6);
    std::normal_distribution<double> value(0.0, 50.0);
    Series s;
    double t = start(random);
    for (std::size_t k = 0; k < n; ++k) {
        s.t.push_back(std::min(t, 299.999));
        s.x.push_back(value(random));
        t += interval(random);
    }
    return s;
}

TEST(Periodogram, MatchesTheDirectSumOnRandomUnevenTimes) {
    struct Case {
        std::size_t n;
        unsigned seed;
    };
    Periodogram periodogram;  // one for all, as for the segments of a recording
    double worst = 0;
    for (const Case c : {Case{2, 1}, Case{3, 2}, Case{17, 3}, Case{250, 4}, Case{375, 5},
                         Case{376, 6}, Case{520, 7}}) {
        SCOPED_TRACE(c.n);
        const Series s = random_series(c.n, c.seed);
        Spectrum fast{};
        periodogram.compute(s.t, s.x, fast);
        const Spectrum direct = direct_power(s.t, s.x);
        for (std::size_t j = 0; j < direct.size(); ++j) {
            const double error = std::abs(fast[j] - direct[j]) / direct[j];
            worst = std::max(worst, error);
            ASSERT_LE(error, 1e-9)
                << "bin " << j + 1 << ": " << fast[j] << " against " << direct[j];
        }
    }
    // What is lost in fact, most where two values lie a second apart: at bin 1 the sum of
    // sin^2 w(t - tau) is then small, and the periodogram takes it as (n - r) / 2.
    EXPECT_LT(worst, 1e-10);
}

TEST(Periodogram, SumOfBinsApproximatesTheVarianceOfWhiteValues) {
    // One value a second: everything below the Nyquist frequency of 0.5 Hz, 0.4 / 0.5 of
    // it in the bins.
    std::mt19937_64 random(11);
    std::normal_distribution<double> value(0.0, 30.0);
    std::vector<double> t;
    std::vector<double> x;
    for (int k = 0; k < 300; ++k) {
        t.push_back(k);
        x.push_back(value(random));
    }
    double mean = 0;
    for (const double v : x) {
        mean += v / 300;
    }
    double variance = 0;
    for (double& v : x) {
        v -= mean;
        variance += v * v / 300;
    }
    Spectrum power{};
    Periodogram().compute(t, x, power);
    EXPECT_NEAR(band_power(power, kTotal), 0.8 * variance, 0.08 * variance);
}

TEST(Periodogram, BandsTakeTheirBinsBothEndsIncluded) {
    Spectrum power{};
    for (std::size_t j = 0; j < power.size(); ++j) {
        power[j] = static_cast<double>(j + 1);  // bin j holds j
    }
    const auto sum_of_bins = [](int first, int last) {
        return (first + last) * (last - first + 1) / 2.0;
    };
    EXPECT_EQ(band_power(power, kVlf), sum_of_bins(4, 47));
    EXPECT_EQ(band_power(power, kLf), sum_of_bins(48, 179));
    EXPECT_EQ(band_power(power, kHf), sum_of_bins(180, 480));
    EXPECT_EQ(band_power(power, kTotal), sum_of_bins(1, 480));
}

}  // namespace
}  // namespace rr::hrv
