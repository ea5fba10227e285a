#pragma once

// The beats of a Recording as the columns a script analyses, and back: the part of the
// Python module that needs no interpreter, so that it runs while other threads hold it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "python/src/block_pool.h"
#include "recording/recording.h"

namespace rr::python {

/// One column: `size` entries at `values`, inside the block of its BeatColumns.
template <class T>
struct Column {
    T* values = nullptr;
    std::size_t size = 0;

    std::span<const T> view() const { return {values, size}; }
};

/// One entry per beat of the table, each column as NumPy takes it without conversion. The
/// columns share one block, filled once and never zeroed first: a recording's arrays then
/// cost one allocation, which goes back to the block pool for the next recording of a
/// script that reads one file after another, instead of its pages to the system.
class BeatColumns {
public:
    explicit BeatColumns(std::size_t n);

    std::size_t size() const { return raw_intervals.size; }

    Column<double> rr_ms;            // the interval in ms as the CSV writes it; NaN where invalid
    Column<double> time_s;           // the end of the beat's interval in s, as time-rr writes it
    Column<std::uint32_t> initials;  // the class initial as a code point (NumPy's <U1)
    Column<std::uint16_t> raw_intervals;  // the stored 9 bits
    Column<std::uint8_t> raw_classes;     // the stored class code, 0..7

private:
    PooledBlock block_;
};

/// The columns of the beats in the table of `rec`. An interval or time whose product with
/// the calibration is an invalid floating-point operation (a signalling NaN calibration,
/// or an infinite one times 0) is a quiet NaN: the value at which every writer stops.
std::unique_ptr<BeatColumns> beat_columns(const recording::Recording& rec);

/// The same for beats of any number (a recording read with every beat) and their calibration.
std::unique_ptr<BeatColumns> beat_columns(float ms_per_rr_unit, const recording::BeatRun& beats);

/// Fills the beat table from stored intervals and class codes of equal length (at most
/// MAX_BEATS), so that the writers see the beats exactly as the reader left them.
void fill_beats(recording::BeatTable& beats, std::span<const std::uint16_t> raw_intervals,
                std::span<const std::uint8_t> raw_classes);

/// A calibration or header real widened to double without arithmetic on it: a signalling
/// NaN becomes a quiet one of the same sign and payload, and no invalid operation is raised.
double widen(float value);

}  // namespace rr::python
