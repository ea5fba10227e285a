// Reads any byte string as an R-R data file and exports it, checking what must always hold:
// the beat table stays within MAX_BEATS and its entries within their bit widths; the export
// fails only for the two invalid floating-point operations, and exactly where the first one
// stands; the CSV has one CR LF line per patient field and per beat written.

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "export/csv_writer.h"
#include "export/interval_text.h"
#include "recording/rr_reader.h"

namespace {

void require(bool ok, const char* what) {
    if (!ok) {
        __builtin_printf("invariant broken: %s\n", what);
        std::abort();
    }
}

bool has_lf(const rr::recording::PatientInfo& p) {
    for (auto field : rr::recording::patient_fields(p)) {
        if (rr::recording::field_text(field).find('\n') != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static auto rec = std::make_unique<rr::recording::Recording>();
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    const rr::recording::ReadReport report = rr::recording::read_rr_file(in, *rec);

    const auto& beats = rec->beats;
    require(beats.beat_count >= 0 && beats.beat_count <= rr::recording::MAX_BEATS, "beat_count");
    int first_invalid = -1;
    for (int i = 0; i < beats.beat_count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        require(beats.rr_interval[k] >= 0 && beats.rr_interval[k] <= 511, "rr_interval range");
        require(beats.beat_class[k] >= 0 && beats.beat_class[k] <= 7, "beat_class range");
        if (first_invalid < 0 &&
            rr::csv::is_invalid_product(beats.rr_interval[k], rec->header.ms_per_rr_unit)) {
            first_invalid = i;
        }
    }
    require((report.beat_stream == rr::recording::BeatStreamEnd::MaxBeats) ==
                (beats.beat_count == rr::recording::MAX_BEATS),
            "MaxBeats reported exactly when the table is full");

    for (std::int32_t label_style : {0, 1}) {
        std::ostringstream out;
        int calls = 0;
        const rr::csv::ExportResult r = rr::csv::write_csv(
            out, *rec, {label_style, 1}, [&](int k) { require(k == ++calls, "progress"); });
        require(bool(r) == (first_invalid < 0), "fails only for an invalid operation");
        require(
            r.kind == rr::csv::ErrorKind::None || r.kind == rr::csv::ErrorKind::InvalidOperation,
            "error kind");
        const int rows = first_invalid < 0 ? beats.beat_count : first_invalid;
        require(calls == rows / 1000, "progress calls");
        if (!has_lf(rec->patient)) {
            const std::string csv = out.str();
            std::size_t lines = 0;
            for (std::size_t i = 0; i < csv.size(); ++i) {
                if (csv[i] == '\n') {
                    require(i > 0 && csv[i - 1] == '\r', "every line ends with CR LF");
                    ++lines;
                }
            }
            require(csv.empty() || csv.back() == '\n', "the last line is ended");
            require(lines == static_cast<std::size_t>(23 + rows), "23 + beat_count lines");
        }
    }
    return 0;
}
