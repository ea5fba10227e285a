#include "export/csv_writer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "export/interval_text.h"

// The CSV, byte for byte:
//
//   patient section (include_patient == 1): 23 lines "<key padded to 9>,<field text>"
//   beat rows: "<interval, right-aligned to 10>,<class>" with the class as its full name
//              right-aligned to 12 (label_style == 1) or as its initial
//
// Every line ends with CR LF, and every LF byte inside a patient text is written as CR LF
// too, so the file has the same bytes wherever it is written. The stream is binary.

namespace rr::csv {

namespace {

constexpr std::size_t kKeyWidth = 9;
constexpr std::size_t kIntervalWidth = 10;
constexpr std::size_t kClassWidth = 12;
constexpr std::int32_t kRowsPerStep = 1000;
constexpr std::string_view kLineEnd = "\r\n";

// The interval field holds 9 bits, so an export has at most 512 different interval texts.
constexpr std::size_t kIntervalValues = 512;

// Room for one step's rows in their usual width, so a step is one write.
constexpr std::size_t kChunkReserve = kRowsPerStep * 32;

std::string pad_left(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

// The product of a beat's interval and the calibration, held in a double: exact for every
// interval the file can carry (9 + 24 significant bits), so the only rounding is that of
// the text. A NaN calibration gives its own sign to every text, whatever the interval.
double interval_ms(std::int64_t rr_interval, float ms_per_rr_unit) {
    if (std::isnan(ms_per_rr_unit)) {
        return static_cast<double>(ms_per_rr_unit);
    }
    return static_cast<double>(rr_interval) * static_cast<double>(ms_per_rr_unit);
}

// "  781.2500," and the like: the interval text of a row with its comma.
std::string interval_cell(std::int64_t rr_interval, float ms_per_rr_unit) {
    std::string cell =
        pad_left(interval_text(interval_ms(rr_interval, ms_per_rr_unit)), kIntervalWidth);
    cell += ',';
    return cell;
}

// The interval cells of one export, built once from its calibration.
class IntervalCells {
public:
    explicit IntervalCells(float ms_per_rr_unit) : ms_per_rr_unit_(ms_per_rr_unit) {
        for (std::size_t i = 0; i < kIntervalValues; ++i) {
            const auto rr = static_cast<std::int64_t>(i);
            invalid_[i] = is_invalid_product(rr, ms_per_rr_unit);
            if (!invalid_[i]) {
                cells_[i] = interval_cell(rr, ms_per_rr_unit);
            }
        }
    }

    bool invalid(std::int32_t rr_interval) const {
        if (in_table(rr_interval)) {
            return invalid_[static_cast<std::size_t>(rr_interval)];
        }
        return is_invalid_product(rr_interval, ms_per_rr_unit_);
    }

    // Intervals outside 9 bits come only from a Recording filled by hand; they are
    // formed on the spot, into `scratch`, by the same rules.
    std::string_view cell(std::int32_t rr_interval, std::string& scratch) const {
        if (in_table(rr_interval)) {
            return cells_[static_cast<std::size_t>(rr_interval)];
        }
        scratch = interval_cell(rr_interval, ms_per_rr_unit_);
        return scratch;
    }

private:
    static bool in_table(std::int32_t rr_interval) {
        return static_cast<std::uint32_t>(rr_interval) < kIntervalValues;
    }

    float ms_per_rr_unit_;
    std::array<std::string, kIntervalValues> cells_;
    std::array<bool, kIntervalValues> invalid_{};
};

// The class text of each code with the line end, in the spelling the options select.
std::array<std::string, 8> class_cells(std::int32_t label_style) {
    std::array<std::string, 8> cells;
    for (std::size_t code = 0; code < cells.size(); ++code) {
        const auto& info = recording::kBeatClasses[code];
        cells[code] = label_style == 1 ? pad_left(std::string(info.full_name), kClassWidth)
                                       : std::string(info.initial);
        cells[code] += kLineEnd;
    }
    return cells;
}

void append_patient_section(std::string& chunk, const recording::PatientInfo& patient) {
    const auto fields = recording::patient_fields(patient);
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const std::string_view key = recording::kPatientKeys[f];
        chunk += key;
        chunk.append(kKeyWidth - key.size(), ' ');
        chunk += ',';
        for (const char c : recording::field_text(fields[f])) {
            if (c == '\n') {
                chunk += kLineEnd;
            } else {
                chunk += c;
            }
        }
        chunk += kLineEnd;
    }
}

void flush(std::ostream& out, std::string& chunk) {
    out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    chunk.clear();
}

}  // namespace

ExportResult write_csv(std::ostream& out, const recording::Recording& rec,
                       const ExportOptions& options, const Progress& progress) {
    std::string chunk;
    chunk.reserve(kChunkReserve);
    if (options.include_patient == 1) {
        append_patient_section(chunk, rec.patient);
    }

    const IntervalCells intervals(rec.header.ms_per_rr_unit);
    const auto classes = class_cells(options.label_style);
    const recording::BeatTable& beats = rec.beats;
    std::string scratch;
    // The table has room for MAX_BEATS beats whatever beat_count claims.
    const std::int32_t beat_count = std::clamp(beats.beat_count, 0, recording::MAX_BEATS);
    for (std::int32_t i = 0; i < beat_count; ++i) {
        const auto b = static_cast<std::size_t>(i);
        const std::int32_t rr = beats.rr_interval[b];
        if (intervals.invalid(rr)) {
            // The rows before this beat stand; nothing of its own row is written.
            flush(out, chunk);
            return {ErrorKind::InvalidOperation, 0, {}};
        }
        chunk += intervals.cell(rr, scratch);
        chunk += classes[static_cast<std::size_t>(beats.beat_class[b] & 7)];

        const std::int32_t rows = i + 1;
        if (rows % kRowsPerStep == 0) {
            // The rows are in the stream before the progress bar says so.
            flush(out, chunk);
            if (progress) {
                progress(rows / kRowsPerStep);
            }
        }
    }
    flush(out, chunk);
    return {};
}

}  // namespace rr::csv
