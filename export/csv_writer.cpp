#include "export/csv_writer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "export/interval_text.h"
#include "export/row_block.h"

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

std::string pad_left(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

// The interval cells of one export, built once from its calibration.
class IntervalCells {
public:
    explicit IntervalCells(float ms_per_rr_unit) {
        const IntervalTexts texts(ms_per_rr_unit);
        invalid_ = texts.invalid;
        for (std::size_t i = 0; i < kIntervalValues; ++i) {
            if (!invalid_[i]) {
                // "  781.2500," and the like: the text right-aligned, with its comma.
                cells_[i] = Piece(pad_left(texts.text[i], kIntervalWidth) + ',');
                max_size_ = std::max(max_size_, cells_[i].size());
            }
        }
    }

    // The longest cell of the table.
    std::size_t max_size() const { return max_size_; }

    // For an interval within 9 bits.
    bool invalid(std::int32_t rr_interval) const {
        return invalid_[static_cast<std::size_t>(rr_interval)];
    }
    const Piece& cell(std::int32_t rr_interval) const {
        return cells_[static_cast<std::size_t>(rr_interval)];
    }

private:
    std::array<Piece, kIntervalValues> cells_;
    std::array<bool, kIntervalValues> invalid_{};
    std::size_t max_size_ = 0;
};

// The class text of each code with the line end, in the spelling the options select.
std::array<Piece, 8> class_cells(std::int32_t label_style) {
    std::array<Piece, 8> cells;
    for (std::size_t code = 0; code < cells.size(); ++code) {
        const auto& info = recording::kBeatClasses[code];
        std::string text = label_style == 1 ? pad_left(std::string(info.full_name), kClassWidth)
                                            : std::string(info.initial);
        text += kLineEnd;
        cells[code] = Piece(std::move(text));
    }
    return cells;
}

std::string patient_section(const recording::PatientInfo& patient) {
    std::string section;
    const auto fields = recording::patient_fields(patient);
    for (std::size_t f = 0; f < fields.size(); ++f) {
        const std::string_view key = recording::kPatientKeys[f];
        section += key;
        section.append(kKeyWidth - key.size(), ' ');
        section += ',';
        for (const char c : recording::field_text(fields[f])) {
            if (c == '\n') {
                section += kLineEnd;
            } else {
                section += c;
            }
        }
        section += kLineEnd;
    }
    return section;
}

// The CSV's rows, run after run. Progress counts down to the next thousand rows, so that a
// row costs no division.
class CsvRows final : public RowWriter {
public:
    CsvRows(std::ostream& out, const recording::Recording& rec, const ExportOptions& options,
            const Progress& progress)
        : rows_(out),
          intervals_(rec.header.ms_per_rr_unit),
          classes_(class_cells(options.label_style)),
          progress_(progress) {
        if (options.include_patient == 1) {
            rows_.write(patient_section(rec.patient));
        }
        std::size_t longest_class = 0;
        for (const Piece& c : classes_) {
            longest_class = std::max(longest_class, c.size());
        }
        // The last piece of a row is copied in a block of Piece::kInline bytes at least.
        longest_row_ = intervals_.max_size() + longest_class + Piece::kInline;
    }

    ExportResult add(const recording::BeatRun& beats) override {
        const std::size_t n = beats.size();
        for (std::size_t b = 0; b < n; ++b) {
            const std::int32_t rr = recording::stored_interval(beats.rr_interval[b]);
            const Piece& class_cell = classes_[static_cast<std::size_t>(beats.beat_class[b] & 7)];
            if (intervals_.invalid(rr)) {
                // The rows before this beat stand; nothing of its own row is written.
                rows_.flush();
                return ExportResult{ErrorKind::InvalidOperation};
            }
            char* at = rows_.room(longest_row_);
            at = intervals_.cell(rr).put(at);
            rows_.advance(class_cell.put(at));

            // Progress counts the rows formed; they reach the stream with their block, and
            // all of them before the export returns.
            if (--until_step_ == 0) {
                until_step_ = kRowsPerStep;
                ++steps_;
                if (progress_) {
                    progress_(steps_);
                }
            }
        }
        return {};
    }

    void finish() override { rows_.flush(); }

private:
    RowBlock rows_;
    const IntervalCells intervals_;
    const std::array<Piece, 8> classes_;
    const Progress& progress_;
    std::size_t longest_row_ = 0;
    std::int32_t until_step_ = kRowsPerStep;
    int steps_ = 0;
};

}  // namespace

ExportResult write_csv(std::ostream& out, const recording::Recording& rec,
                       const ExportOptions& options, const Progress& progress) {
    CsvRows rows(out, rec, options, progress);
    const ExportResult result = rows.add(recording::table_beats(rec.beats));
    rows.finish();
    return result;
}

std::unique_ptr<RowWriter> csv_row_writer(std::ostream& out, const recording::Recording& rec,
                                          const ExportOptions& options, const Progress& progress) {
    return std::make_unique<CsvRows>(out, rec, options, progress);
}

}  // namespace rr::csv
