/*
 * Binds each output format to its key, its file suffix, a writer for a whole beat table and a
 * maker of a writer for beats that come run by run, all in one table that format_row and
 * format_by_key search in order. The wrappers give the CSV and series writers the shared Writer
 * and RowWriterMaker signatures by dropping the options or progress a writer does not take.
 * output_name starts from the CSV auto-save name and swaps its ".csv" ending for the format's
 * suffix.
 */
#include "convert/formats.h"

#include "export/series_writer.h"

namespace rr::convert {

namespace {

csv::ExportResult write_csv(std::ostream& out, const recording::Recording& rec,
                            const csv::ExportOptions& options, const csv::Progress& progress) {
    return csv::write_csv(out, rec, options, progress);
}

// The plain interval series uses neither the options nor the progress callback; both are dropped
// so that the function fits Writer.
csv::ExportResult write_rr(std::ostream& out, const recording::Recording& rec,
                           const csv::ExportOptions&, const csv::Progress&) {
    return series::write_rr_series(out, rec);
}

// The time series takes the options but reports no progress.
csv::ExportResult write_time_rr(std::ostream& out, const recording::Recording& rec,
                                const csv::ExportOptions& options, const csv::Progress&) {
    return series::write_time_rr_series(out, rec, options);
}

std::unique_ptr<csv::RowWriter> csv_rows(std::ostream& out, const recording::Recording& rec,
                                         const csv::ExportOptions& options,
                                         const csv::Progress& progress) {
    return csv::csv_row_writer(out, rec, options, progress);
}

std::unique_ptr<csv::RowWriter> rr_rows(std::ostream& out, const recording::Recording& rec,
                                        const csv::ExportOptions&, const csv::Progress&) {
    return series::rr_row_writer(out, rec);
}

std::unique_ptr<csv::RowWriter> time_rr_rows(std::ostream& out, const recording::Recording& rec,
                                             const csv::ExportOptions& options,
                                             const csv::Progress&) {
    return series::time_rr_row_writer(out, rec, options);
}

}  // namespace

// Each Format enumerator has one row here; the lookups below return the first row that matches.
const std::array<FormatRow, 3> kFormats{{
    {Format::Csv, "csv", ".csv", write_csv, csv_rows},
    {Format::Rr, "rr", ".rr.txt", write_rr, rr_rows},
    {Format::TimeRr, "time-rr", ".time-rr.txt", write_time_rr, time_rr_rows},
}};

const FormatRow& format_row(Format format) {
    for (const FormatRow& f : kFormats) {
        if (f.format == format) {
            return f;
        }
    }
    // An enumerator with no row falls back to the CSV row instead of failing.
    return kFormats.front();
}

std::optional<Format> format_by_key(std::string_view key) {
    for (const FormatRow& f : kFormats) {
        // Keys are matched exactly, case included; a key that no row has gives no format.
        if (f.key == key) {
            return f.format;
        }
    }
    return std::nullopt;
}

std::string output_name(std::string_view input, Format format, csv::LeadByteRule lead) {
    std::string out = csv::autosave_path(input, lead);
    constexpr std::string_view kCsv = ".csv";
    const std::string_view suffix = format_row(format).suffix;
    // For Rr, "rec01.csv" loses its four characters ".csv" and becomes "rec01.rr.txt". Csv keeps
    // the name as it is, because its suffix is ".csv" itself, and so does an auto-save name that
    // does not end in ".csv".
    if (suffix != kCsv && std::string_view(out).ends_with(kCsv)) {
        out.resize(out.size() - kCsv.size());
        out += suffix;
    }
    return out;
}

}  // namespace rr::convert
