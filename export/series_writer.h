#pragma once

// Plain R-R series for heart-rate-variability analysis tools, which cannot read the padded
// CSV with its patient block. Every beat keeps its row (nothing is dropped or "cleaned"),
// and the numbers are the CSV's interval texts without padding, so the three outputs of one
// recording agree to the last digit.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

#include "export/csv_writer.h"
#include "export/export_error.h"
#include "export/row_writer.h"
#include "recording/recording.h"

namespace rr::series {

/// "rr": one interval per beat in milliseconds ("781.2500"), LF line ends, no header.
/// Stops before the line of the first beat whose interval is an invalid operation and
/// returns InvalidOperation, as write_csv does. Stream errors are the caller's to check.
[[nodiscard]] csv::ExportResult write_rr_series(std::ostream& out, const recording::Recording& rec);

/// "time-rr": one line per beat, three columns separated by a TAB, LF, no header:
///   the time at the end of the beat's interval in seconds with 7 decimals (the integer sum
///   of the intervals up to and including this beat times ms_per_rr_unit, rounded as an
///   interval text to 4 decimals of a millisecond: "0.7812500");
///   the interval text in milliseconds ("781.2500");
///   the class: the initial, or the full name without padding when label_style is 1.
/// include_patient is not used. Fails like write_rr_series, also when the time is an
/// invalid operation.
[[nodiscard]] csv::ExportResult write_time_rr_series(std::ostream& out,
                                                     const recording::Recording& rec,
                                                     const csv::ExportOptions& options);

/// The row writers that write_rr_series and write_time_rr_series hand the whole table, for
/// beats that come run by run. `rec` gives ms_per_rr_unit; its beat table is not looked at.
std::unique_ptr<csv::RowWriter> rr_row_writer(std::ostream& out, const recording::Recording& rec);
std::unique_ptr<csv::RowWriter> time_rr_row_writer(std::ostream& out,
                                                   const recording::Recording& rec,
                                                   const csv::ExportOptions& options);

/// A millisecond text of interval_text() written in seconds: the decimal point moved three
/// places to the left, nothing rounded ("781.2500" -> "0.7812500", "-1996.0938" ->
/// "-1.9960938"). "+INF", "-INF", "+NAN" and "-NAN" stay as they are.
std::string seconds_text(std::string_view ms_text);

}  // namespace rr::series
