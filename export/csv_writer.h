#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>

#include "export/export_error.h"
#include "export/row_writer.h"
#include "recording/recording.h"

namespace rr::csv {

/// The two export options, as the window's radio buttons set them (their tags).
struct ExportOptions {
    std::int32_t label_style = 0;      // 1: class full names; any other value: initials
    std::int32_t include_patient = 1;  // 1: the 23 patient lines first; any other value: none
};

/// Called with k once k * 1000 beat rows have been written.
using Progress = std::function<void(int position)>;

/// Writes the CSV of `rec` to `out` (opened in binary mode: the writer emits CR LF itself,
/// also for every LF byte inside a patient text). Stops before the row of the first beat
/// whose interval is an invalid operation and returns InvalidOperation; otherwise None.
/// Stream errors are not reported here: the caller checks the stream or file.
[[nodiscard]] ExportResult write_csv(std::ostream& out, const recording::Recording& rec,
                                     const ExportOptions& options, const Progress& progress = {});

/// The CSV's row writer, which write_csv hands the whole table: the patient section is
/// formed at once (by the options), the beat rows as runs of beats are added, and progress
/// counts the rows of all runs together. `rec` gives the patient record and ms_per_rr_unit;
/// its beat table is not looked at. `progress` must outlive the writer.
std::unique_ptr<RowWriter> csv_row_writer(std::ostream& out, const recording::Recording& rec,
                                          const ExportOptions& options,
                                          const Progress& progress = {});

}  // namespace rr::csv
