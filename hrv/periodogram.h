#pragma once

// The Lomb-Scargle periodogram of one 300-second segment of NN intervals, at the 480
// frequencies j / 1200 Hz (j = 1..480, up to 0.4 Hz), computed exactly in double.
//
// The classical periodogram with the time offset tau, for values x_k at times t_k:
//
//   tan(2 w tau) = sum sin(2 w t) / sum cos(2 w t)
//   P(w) = 1/2 [ (sum x cos w(t-tau))^2 / sum cos^2 w(t-tau)
//              + (sum x sin w(t-tau))^2 / sum sin^2 w(t-tau) ]
//
// and the power of bin j is P(w_j) / (2n), in the square of the unit of x: with the bins
// four times as close as the segment's own resolution (1/300 Hz), their sum approximates
// the variance of x below 0.4 Hz.
//
// Speed comes from the frequencies being equally spaced: cos and sin of (j+1) w_1 t follow
// from those of j w_1 t by the angle-addition formulas (one rotation by w_1 t). So that
// rounding cannot build up along the 480 bins, each block of kBlockBins bins starts afresh
// from the start of the block before, turned by kBlockBins w_1 t at once, whose cos and sin
// come from the library: no value is more than kBlockBins + 480 / kBlockBins rotations from
// a library value. Every sum still runs over every value: nothing is approximated.

#include <array>
#include <cstddef>
#include <span>
#include <vector>

namespace rr::hrv {

inline constexpr int kSpectrumBins = 480;
/// The spacing of the bins: bin j lies at j / kBinsPerHz Hz.
inline constexpr double kBinsPerHz = 1200.0;

/// The power of bins 1..480 (entry j - 1 is bin j), in ms^2 for intervals in ms.
using Spectrum = std::array<double, kSpectrumBins>;

/// A band of bins, both ends included.
struct Band {
    int first;
    int last;
};
inline constexpr Band kVlf{4, 47};     // 0.0033 .. 0.0392 Hz
inline constexpr Band kLf{48, 179};    // 0.04 .. 0.1492 Hz
inline constexpr Band kHf{180, 480};   // 0.15 .. 0.4 Hz
inline constexpr Band kTotal{1, 480};  // 0.00083 .. 0.4 Hz

/// The sum of the band's bins, from the lowest up.
double band_power(const Spectrum& power, Band band);

/// Computes periodograms, keeping its working arrays from one segment to the next.
class Periodogram {
public:
    /// The bins of one block, one rotation apart. Rounding then moves a bin about as far
    /// as the rounding of the angle j w_1 t itself would (it grows with j as well): bins
    /// agree with the definition summed directly to about 1e-12 of their value.
    static constexpr int kBlockBins = 32;

    /// The power of each bin for values `x` at times `t` (seconds; the same length, at
    /// least one value). A term of P whose denominator is zero within rounding (below n
    /// times 2^-40: the times all fall on the same half-period of that frequency) counts 0.
    void compute(std::span<const double> t, std::span<const double> x, Spectrum& power);

private:
    // One entry per value, padded with values that add nothing to any sum.
    std::vector<double> cos_;       // cos(j w_1 t_k) at the current bin j
    std::vector<double> sin_;       // sin(j w_1 t_k)
    std::vector<double> step_cos_;  // cos(w_1 t_k): one rotation from bin j to j + 1
    std::vector<double> step_sin_;
    std::vector<double> block_cos_;  // cos(kBlockBins w_1 t_k): from one block to the next
    std::vector<double> block_sin_;
    std::vector<double> first_cos_;  // cos(j w_1 t_k) at the first bin j of the block
    std::vector<double> first_sin_;
    std::vector<double> x_;
};

/// Whether a denominator of P, a sum over n values of a square, counts as zero.
constexpr bool zero_denominator(double denominator, std::size_t n) {
    return denominator <= static_cast<double>(n) * 0x1p-40;
}

}  // namespace rr::hrv
