#pragma once

// The output formats, one row each. A front end offers every row of the table, under a name of
// its own words; adding a format is one row here and its writer in export/.

#include <array>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "export/autosave_path.h"
#include "export/csv_writer.h"
#include "export/export_error.h"
#include "export/row_writer.h"
#include "recording/recording.h"

namespace rr::convert {

enum class Format {
    Csv,     // the window's CSV, byte for byte
    Rr,      // one interval in milliseconds per line
    TimeRr,  // time in seconds, interval, class: TAB-separated
};

using Writer = csv::ExportResult (*)(std::ostream& out, const recording::Recording& rec,
                                     const csv::ExportOptions& options,
                                     const csv::Progress& progress);

/// The format's row writer, for beats that come run by run (`rec` gives the header and the
/// patient record); it writes what `Writer` writes for the same beats in a table.
using RowWriterMaker = std::unique_ptr<csv::RowWriter> (*)(std::ostream& out,
                                                           const recording::Recording& rec,
                                                           const csv::ExportOptions& options,
                                                           const csv::Progress& progress);

struct FormatRow {
    Format format;
    std::string_view key;     // how the command line and scripts name it: "csv"
    std::string_view suffix;  // what replaces the input's extension: ".csv"
    Writer write;
    RowWriterMaker rows;
};

extern const std::array<FormatRow, 3> kFormats;

const FormatRow& format_row(Format format);
std::optional<Format> format_by_key(std::string_view key);

/// The name beside `input` under which a format is written: the auto-save name for csv
/// ("rec01.csv"); for the plain series their suffix in place of its ".csv"
/// ("rec01.rr.txt"), so that they never replace the CSV beside the input.
std::string output_name(std::string_view input, Format format,
                        csv::LeadByteRule lead = csv::no_lead_byte);

}  // namespace rr::convert
