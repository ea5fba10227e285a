#pragma once

// The summary and segment tables of heart-rate variability, as CSV: what hrv2csv --summary
// and --segments write and what the window's "CSVで保存" saves, byte for byte the same.
//
// UTF-8 without a byte-order mark, comma-separated, LF line ends, a header row; a field is
// quoted (RFC 4180: in double quotes, a quote doubled) only when it holds a comma, a quote,
// CR or LF. Counts are integers; every other number is written as printf's "%.4f" writes it
// in the C locale (a point, no grouping), whatever the process's locale; a value that its
// definition cannot give is an empty field. Columns (hrv/analyser.h defines each):
//
//   summary:  file, patient_id, start, beats, duration_s, count_N .. count_A, nn, nn_pct,
//             mean_nn_ms, sdnn_ms, sdann_ms, sdnn_index_ms, rmssd_ms, nn50, pnn50_pct,
//             hrv_ti, mean_hr_bpm, spectral_segments, vlf_ms2, lf_ms2, hf_ms2, total_ms2,
//             lf_hf, lf_nu, hf_nu
//   segments: file, segment, start_s, nn, mean_nn_ms, sdnn_ms, rmssd_ms, nn50, pnn50_pct,
//             spectral (0/1), vlf_ms2, lf_ms2, hf_ms2, total_ms2, lf_hf
//
// `file` is the path as the user gave it (UTF-8; a byte that is part of no UTF-8 character
// is written "\xHH", control characters as --info writes them). The patient texts (the `id`
// field; `start` = testdt, one space, st_tim, empty when both are empty) are decoded from
// code page 932, untrimmed.
//
// Usage, for the rows of several recordings in the order of their files:
//
//   std::string summary = rr::convert::summary_table_header();
//   std::string segments = rr::convert::segment_table_header();
//   for (...) {
//       const rr::convert::Analysed a = rr::convert::analyse(path);
//       if (!a.ok()) continue;  // a file that cannot be read has no row
//       rr::convert::append_summary_row(summary, path_as_given, a);
//       rr::convert::append_segment_rows(segments, path_as_given, a);
//   }
//   // then convert::write_bytes(summary, target, request), with request.mode the & of
//   // the modes (Analysed::read.mode) of the recordings in the table.

#include <string>
#include <string_view>

#include "convert/analyse.h"

namespace rr::convert {

/// The header row of the summary table, with its LF.
std::string summary_table_header();

/// The header row of the segment table, with its LF.
std::string segment_table_header();

/// Appends the summary row of the recording analysed in `a`, read from `file`, to `out`.
void append_summary_row(std::string& out, std::string_view file, const Analysed& a);

/// Appends the segment rows of the recording analysed in `a`, read from `file`, to `out`:
/// one per segment in order, none for a recording without segments.
void append_segment_rows(std::string& out, std::string_view file, const Analysed& a);

/// A number of the tables as "%.4f" writes it in the C locale; a zero that is negative, or
/// a negative value that rounds to zero, is written "0.0000" (no value of these tables is
/// below zero by definition, so "-0.0000" would only show rounding). Appended to `out`.
void append_table_number(std::string& out, double value);

}  // namespace rr::convert
