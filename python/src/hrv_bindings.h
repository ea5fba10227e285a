#pragma once

// The heart-rate variability of a recording in Python's terms: the summary as a dict and
// the segment table as a pandas DataFrame, with the library's doubles (hrv/analyser.h has
// the definitions), and the NN beats as a mask. The analysis runs without the interpreter.

// clang-format off
#include <pybind11/pybind11.h>
#include <pybind11/numpy.h>
// clang-format on

#include <string_view>
#include <vector>

#include "hrv/analyser.h"
#include "python/src/beat_arrays.h"

namespace rr::python {

/// The analysis of beats as a Recording's columns hold them (every beat of the recording,
/// in order). No interpreter needed.
hrv::Analysis analyse_columns(float ms_per_rr_unit, const BeatColumns& beats);

/// A bool per beat: whether it is an NN interval, by the library's rule. Marked without
/// the interpreter, in a block of the pool (NumPy's own would be taken anew every time).
pybind11::array nn_array(float ms_per_rr_unit, const BeatColumns& beats);

/// The summary table's row but for `file`, in its column order: the patient texts (raw
/// bytes, each up to its first NUL) decoded from code page 932, numbers as int and float,
/// None where the value is empty.
pybind11::dict summary_dict(const hrv::Summary& s, std::string_view patient_id,
                            std::string_view testdt, std::string_view st_tim);

/// The segment table but for `file` as a pandas DataFrame: NaN where a value is empty,
/// counts as pandas' Int64 (nullable), `spectral` as bool.
pybind11::object segments_frame(const std::vector<hrv::Segment>& segments);

inline constexpr const char* kNnDoc =
    "bool per beat: whether the beat is an NN interval, the rule summary() counts by: it "
    "and the beat before it are both of class N and its interval (rr_ms) is finite and "
    "> 0. The first beat is never NN; with a calibration that is not finite and positive "
    "no beat is.";

inline constexpr const char* kSummaryDoc = R"(summary() -> dict

The HRV summary of the recording: the columns of hrv2csv --summary but for `file`, in
its order (patient_id, start, beats, duration_s, count_N .. count_A, nn, nn_pct,
mean_nn_ms, sdnn_ms, sdann_ms, sdnn_index_ms, rmssd_ms, nn50, pnn50_pct, hrv_ti,
mean_hr_bpm, spectral_segments, vlf_ms2, lf_ms2, hf_ms2, total_ms2, lf_hf, lf_nu, hf_nu).
Counts are int, other values float (the library's doubles, not rounded), None where the
definition gives no value. patient_id and start (testdt and st_tim joined by one space,
'' when both are empty) are decoded from code page 932, U+FFFD for what does not decode.

Raises ValueError for a recording of more than 200000 beats read without all_beats: its
tail is not in it.)";

inline constexpr const char* kSegmentsDoc = R"(segments() -> pandas.DataFrame

The recording's 300-second segments, one row each from segment 0 to the last beat's: the
columns of hrv2csv --segments but for `file` (segment, start_s, nn, mean_nn_ms, sdnn_ms,
rmssd_ms, nn50, pnn50_pct, spectral, vlf_ms2, lf_ms2, hf_ms2, total_ms2, lf_hf). Counts
(segment, nn, nn50) are pandas' nullable Int64, spectral is bool, the other values
float64 with NaN where the definition gives none. No rows without beats or calibration.

Raises ValueError for a recording of more than 200000 beats read without all_beats;
ImportError when pandas cannot be imported.)";

/// pandas, or ImportError saying what needs it.
pybind11::module_ import_pandas(const char* what);

}  // namespace rr::python
