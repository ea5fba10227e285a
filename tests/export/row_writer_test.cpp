// Each format's row writer fed the beats run by run, as a streamed conversion feeds them,
// against the table writer that hands it the whole table at once: the same bytes, the same
// failure and the same progress, wherever the runs are cut.

#include "export/row_writer.h"

#include <algorithm>
#include <bit>
#include <functional>
#include <limits>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/csv_writer.h"
#include "export/series_writer.h"

namespace rr::csv {
namespace {

using recording::Recording;

// What one conversion leaves behind: the result of its last step, every byte written, and each
// progress value in the order it was reported.
struct Output {
    ExportResult result;
    std::string bytes;
    std::vector<int> progress;
};

// One format: its table writer and its row writer.
struct FormatCase {
    const char* name;
    std::function<ExportResult(std::ostream&, const Recording&, const ExportOptions&,
                               const Progress&)>
        table;
    std::function<std::unique_ptr<RowWriter>(std::ostream&, const Recording&, const ExportOptions&,
                                             const Progress&)>
        rows;
};

// The series formats are wrapped so that all three share one signature: the rr writers ignore the
// options, and neither series writer is given the progress callback, so their progress lists stay
// empty on both sides and still compare equal.
const FormatCase kFormatCases[] = {
    {"csv", write_csv, csv_row_writer},
    {"rr",
     [](std::ostream& out, const Recording& rec, const ExportOptions&, const Progress&) {
         return series::write_rr_series(out, rec);
     },
     [](std::ostream& out, const Recording& rec, const ExportOptions&, const Progress&) {
         return series::rr_row_writer(out, rec);
     }},
    {"time-rr",
     [](std::ostream& out, const Recording& rec, const ExportOptions& options, const Progress&) {
         return series::write_time_rr_series(out, rec, options);
     },
     [](std::ostream& out, const Recording& rec, const ExportOptions& options, const Progress&) {
         return series::time_rr_row_writer(out, rec, options);
     }},
};

Output from_table(const FormatCase& f, const Recording& rec, const ExportOptions& options) {
    // Binary mode keeps the bytes exactly as written, so the two outputs can be compared byte for
    // byte.
    std::ostringstream out(std::ios::binary);
    Output o;
    o.result = f.table(out, rec, options, [&o](int k) { o.progress.push_back(k); });
    o.bytes = out.str();
    return o;
}

// The table's beats handed over in runs of `run` beats, until one fails.
Output in_runs(const FormatCase& f, const Recording& rec, const ExportOptions& options,
               std::size_t run) {
    std::ostringstream out(std::ios::binary);
    Output o;
    // The callback captures `o` by reference, and the writer built from it is destroyed when this
    // function returns, so it never outlives `o`.
    const Progress progress = [&o](int k) { o.progress.push_back(k); };
    const auto writer = f.rows(out, rec, options, progress);
    const recording::BeatRun all = recording::table_beats(rec.beats);
    // The loop stops after the first add that fails, so `o.result` holds that failure. For
    // example, 2500 beats in runs of 999 are cut as 999, 999 and 502.
    for (std::size_t at = 0; at < all.size() && o.result; at += run) {
        const std::size_t n = std::min(run, all.size() - at);
        o.result = writer->add({all.rr_interval.subspan(at, n), all.beat_class.subspan(at, n)});
    }
    // `finish` is still called after a failure, because the table writer's bytes up to the failing
    // beat are what the streamed bytes must match.
    writer->finish();
    o.bytes = out.str();
    return o;
}

// Each interval is `1 + (...) % 511`, so it lies in 1..511 and is never zero. The classes cycle
// through 0..7. The patient name holds a comma and a newline for the options that include the
// patient.
std::unique_ptr<Recording> recording_of(float ms_per_rr_unit, std::int32_t beats) {
    auto rec = std::make_unique<Recording>();
    rec->header.ms_per_rr_unit = ms_per_rr_unit;
    rec->beats.beat_count = beats;
    for (std::int32_t i = 0; i < beats; ++i) {
        const auto at = static_cast<std::size_t>(i);
        rec->beats.rr_interval[at] = 1 + (i * 37 + i / 7) % 511;
        rec->beats.beat_class[at] = i % 8;
    }
    std::ranges::copy(std::string_view("Doe, Jane\nline two"), rec->patient.p_name.bytes.begin());
    return rec;
}

TEST(RowWriter, RunsOfAnySizeWriteWhatTheTableWriterWrites) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct RecordingCase {
        const char* name;
        std::unique_ptr<Recording> rec;
    };
    std::vector<RecordingCase> recordings;
    recordings.push_back({"7.8125 ms per unit", recording_of(7.8125f, 2500)});
    recordings.push_back({"a third of a ms", recording_of(1.0f / 3.0f, 2500)});
    recordings.push_back({"negative", recording_of(-3.90625f, 1200)});
    // A calibration this large pushes the summed time past what the integer time can hold, so the
    // time falls back to the general rule.
    recordings.push_back({"beyond the integer time", recording_of(3e38f, 1200)});
    recordings.push_back({"smallest subnormal", recording_of(0x1p-149f, 1200)});
    recordings.push_back(
        {"quiet NaN", recording_of(std::numeric_limits<float>::quiet_NaN(), 1100)});
    recordings.push_back({"infinity, no zero interval", recording_of(kInf, 1100)});
    recordings.push_back({"no beats", recording_of(7.8125f, 0)});
    recordings.push_back({"signalling NaN", recording_of(std::bit_cast<float>(0x7FA00000u), 1100)});
    recordings.push_back({"infinity times a zero interval late", recording_of(kInf, 2500)});
    // Infinity times this zero interval is an invalid operation at beat 1700. With runs of 1000,
    // the failure lands in the second run, partway through.
    recordings.back().rec->beats.rr_interval[1700] = 0;
    recordings.push_back({"minus infinity times zero first", recording_of(-kInf, 50)});
    recordings.back().rec->beats.rr_interval[0] = 0;
    // Intervals gain 0, 512 or 1024, and classes gain 0 or 8, so both run wider than the file's
    // stored fields.
    recordings.push_back({"wider than the file's fields", recording_of(7.8125f, 1500)});
    for (std::size_t i = 0; i < 1500; ++i) {
        recordings.back().rec->beats.rr_interval[i] += 512 * static_cast<std::int32_t>(i % 3);
        recordings.back().rec->beats.beat_class[i] += 8 * static_cast<std::int32_t>(i % 2);
    }

    // Each pair is {label_style, include_patient}. {2, 7} gives values outside 0 and 1.
    const ExportOptions options[] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}, {2, 7}};
    // Run sizes of one, a few, and counts just below, at and above 1000, plus 4096, so the cuts
    // fall at many different places relative to each recording's beats.
    const std::size_t runs[] = {1, 7, 999, 1000, 1001, 4096};
    for (const RecordingCase& r : recordings) {
        for (const FormatCase& f : kFormatCases) {
            for (const ExportOptions& o : options) {
                SCOPED_TRACE(std::string(r.name) + ", " + f.name + ", label_style " +
                             std::to_string(o.label_style) + ", include_patient " +
                             std::to_string(o.include_patient));
                // The table output is computed once for each recording, format and options
                // combination, then compared against every run size.
                const Output table = from_table(f, *r.rec, o);
                for (const std::size_t run : runs) {
                    SCOPED_TRACE(run);
                    const Output streamed = in_runs(f, *r.rec, o, run);
                    EXPECT_TRUE(streamed.bytes == table.bytes);
                    EXPECT_EQ(streamed.result.kind, table.result.kind);
                    EXPECT_EQ(streamed.progress, table.progress);
                }
            }
        }
    }
}

}  // namespace
}  // namespace rr::csv
