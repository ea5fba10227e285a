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

// Rows are formed in a buffer of this size and reach the stream in chunks of up to it: a
// full recording (about 5 MB) in a few dozen writes, each large enough for a file stream
// to pass straight to the system instead of copying it through its own buffer. A larger
// buffer saves little more and costs a converter process a page fault per 4 KiB of it.
constexpr std::size_t kChunkSize = 256 * 1024;

std::string pad_left(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.insert(0, width - text.size(), ' ');
    }
    return text;
}

// "  781.2500," and the like: the interval text of a row with its comma.
std::string interval_cell(std::int64_t rr_interval, float ms_per_rr_unit) {
    std::string cell =
        pad_left(interval_text(interval_ms(rr_interval, ms_per_rr_unit)), kIntervalWidth);
    cell += ',';
    return cell;
}

// A piece of a row, ready to copy. Every usual piece fits in kInline bytes and is copied
// as one block of that size: the bytes past its end are garbage that the next piece
// overwrites, so a row costs two fixed-size copies and no length-dependent loop.
class Cell {
public:
    static constexpr std::size_t kInline = 16;

    Cell() = default;
    explicit Cell(std::string text) : size_(text.size()) {
        if (size_ <= kInline) {
            std::memcpy(inline_.data(), text.data(), size_);
        } else {
            long_ = std::move(text);
        }
    }

    std::size_t size() const { return size_; }

    // Copies the piece to `dst`, which has room for max(size(), kInline) bytes; returns
    // the end of the piece.
    char* put(char* dst) const {
        if (size_ <= kInline) {
            std::memcpy(dst, inline_.data(), kInline);
        } else {
            std::memcpy(dst, long_.data(), size_);
        }
        return dst + size_;
    }

private:
    std::array<char, kInline> inline_{};
    std::size_t size_ = 0;
    std::string long_;  // the texts of calibrations far beyond any recording's
};

// The interval cells of one export, built once from its calibration.
class IntervalCells {
public:
    explicit IntervalCells(float ms_per_rr_unit) {
        for (std::size_t i = 0; i < kIntervalValues; ++i) {
            const auto rr = static_cast<std::int64_t>(i);
            invalid_[i] = is_invalid_product(rr, ms_per_rr_unit);
            if (!invalid_[i]) {
                cells_[i] = Cell(interval_cell(rr, ms_per_rr_unit));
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
    const Cell& cell(std::int32_t rr_interval) const {
        return cells_[static_cast<std::size_t>(rr_interval)];
    }

private:
    std::array<Cell, kIntervalValues> cells_;
    std::array<bool, kIntervalValues> invalid_{};
    std::size_t max_size_ = 0;
};

// The class text of each code with the line end, in the spelling the options select.
std::array<Cell, 8> class_cells(std::int32_t label_style) {
    std::array<Cell, 8> cells;
    for (std::size_t code = 0; code < cells.size(); ++code) {
        const auto& info = recording::kBeatClasses[code];
        std::string text = label_style == 1 ? pad_left(std::string(info.full_name), kClassWidth)
                                            : std::string(info.initial);
        text += kLineEnd;
        cells[code] = Cell(std::move(text));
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

// The rows on their way to the stream.
class Chunk {
public:
    explicit Chunk(std::ostream& out)
        : out_(out), buf_(std::make_unique<char[]>(kChunkSize)), pos_(buf_.get()) {}

    // Makes room for `n` bytes written with Cell::put.
    char* room(std::size_t n) {
        // A row is at most a few dozen bytes: the text of any 32-bit interval times any
        // float, the comma and a class text.
        assert(n + Cell::kInline <= kChunkSize);
        if (n + Cell::kInline > static_cast<std::size_t>(buf_.get() + kChunkSize - pos_)) {
            flush();
        }
        return pos_;
    }
    void advance(char* end) { pos_ = end; }

    void write(std::string_view text) {
        if (text.size() + Cell::kInline > kChunkSize) {
            flush();
            out_.write(text.data(), static_cast<std::streamsize>(text.size()));
            return;
        }
        char* at = room(text.size());
        std::memcpy(at, text.data(), text.size());
        pos_ = at + text.size();
    }

    void flush() {
        out_.write(buf_.get(), pos_ - buf_.get());
        pos_ = buf_.get();
    }

private:
    std::ostream& out_;
    std::unique_ptr<char[]> buf_;
    char* pos_;
};

// The CSV's rows, run after run. Progress counts down to the next thousand rows, so that a
// row costs no division.
class CsvRows final : public RowWriter {
public:
    CsvRows(std::ostream& out, const recording::Recording& rec, const ExportOptions& options,
            const Progress& progress)
        : chunk_(out),
          intervals_(rec.header.ms_per_rr_unit),
          classes_(class_cells(options.label_style)),
          progress_(progress) {
        if (options.include_patient == 1) {
            chunk_.write(patient_section(rec.patient));
        }
        std::size_t longest_class = 0;
        for (const Cell& c : classes_) {
            longest_class = std::max(longest_class, c.size());
        }
        longest_row_ = intervals_.max_size() + longest_class;
    }

    ExportResult add(const recording::BeatRun& beats) override {
        const std::size_t n = beats.size();
        for (std::size_t b = 0; b < n; ++b) {
            const std::int32_t rr = recording::stored_interval(beats.rr_interval[b]);
            const Cell& class_cell = classes_[static_cast<std::size_t>(beats.beat_class[b] & 7)];
            if (intervals_.invalid(rr)) {
                // The rows before this beat stand; nothing of its own row is written.
                chunk_.flush();
                return {ErrorKind::InvalidOperation, 0, {}};
            }
            char* at = chunk_.room(longest_row_);
            at = intervals_.cell(rr).put(at);
            chunk_.advance(class_cell.put(at));

            // Progress counts the rows formed; they reach the stream with their chunk, and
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

    void finish() override { chunk_.flush(); }

private:
    Chunk chunk_;
    const IntervalCells intervals_;
    const std::array<Cell, 8> classes_;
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
