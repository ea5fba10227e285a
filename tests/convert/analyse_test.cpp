// A recording file analysed whole: every beat however many, the read reported as convert::read
// reports it, and the patient texts the tables take.

#include "convert/analyse.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/recording_storage.h"
#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"

namespace rr::convert {
namespace {

using testing::TempDir;
using testing::write_file;
using tools::beat_word;
using tools::HrvContent;

constexpr std::size_t kId = 6;
constexpr std::size_t kTestdt = 13;
constexpr std::size_t kStTim = 16;

// 781.25 ms, then 750 and 812.5 ms in turn (7.8125 ms per unit), `pairs` times, all N.
HrvContent alternating(int pairs) {
    HrvContent c;
    c.words.push_back(beat_word(100, 0));
    for (int i = 0; i < pairs; ++i) {
        c.words.push_back(beat_word(96, 0));
        c.words.push_back(beat_word(104, 0));
    }
    return c;
}

// Groups of five beats (7.8125 ms per unit): N 781.25, N 750, N 812.5, N 750, then a VE beat
// of 781.25 ms. The three N after N are NN; with 179 s of NN in 300, no segment is spectral,
// which keeps the test quick.
TEST(Analyse, ReadsEveryBeatOfARecordingPast200000Beats) {
    HrvContent c;
    for (int i = 0; i < 50000; ++i) {
        for (const int units : {100, 96, 104, 96}) {
            c.words.push_back(beat_word(units, 0));
        }
        c.words.push_back(beat_word(100, 2));
    }
    TempDir dir;
    const auto path = dir / "long.hrv";
    write_file(path, tools::hrv_bytes(c));

    const Analysed a = analyse(path);
    ASSERT_TRUE(a.ok());
    EXPECT_TRUE(a.read.warnings.empty());
    EXPECT_TRUE(a.read.report.complete());
    EXPECT_EQ(a.read.beats, 250000);
    const hrv::Summary& s = a.analysis.summary;
    EXPECT_EQ(s.beats, 250000);
    EXPECT_EQ(s.count[0], 200000);
    EXPECT_EQ(s.count[2], 50000);
    EXPECT_EQ(s.nn, 150000);
    EXPECT_EQ(s.mean_nn_ms, 50000 * 296 * 7.8125 / 150000);
    EXPECT_EQ(s.rmssd_ms, 62.5);
    EXPECT_EQ(s.nn50, 100000);
    EXPECT_EQ(s.hrv_ti, 1.5);           // 100000 NN intervals of 750 ms, 50000 of 812.5
    EXPECT_EQ(s.duration_s, 193750.0);  // 50000 * 496 units
    ASSERT_EQ(a.analysis.segments.size(), 646u);
    EXPECT_EQ(a.analysis.segments.back().segment, 645);
    EXPECT_EQ(s.spectral_segments, 0);

    // The beat table holds the first MAX_BEATS beats only: its analysis is another one.
    auto rec = make_recording();
    ASSERT_TRUE(read(path, *rec).result);
    const hrv::Analysis table = hrv::analyse(*rec);
    EXPECT_EQ(table.summary.beats, recording::MAX_BEATS);
    EXPECT_EQ(table.summary.nn, 120000);
    EXPECT_LT(table.segments.size(), a.analysis.segments.size());
}

TEST(Analyse, GivesTheAnalysisOfTheBeatsAndThePatientTextsUpToTheirFirstNul) {
    HrvContent c;
    c.ms_per_rr_unit = 8.0f;
    c.words = {beat_word(100, 0), beat_word(105, 0), beat_word(95, 0),
               beat_word(104, 0), beat_word(70, 2),  beat_word(130, 0),
               beat_word(98, 0),  beat_word(102, 0), beat_word(100, 0)};
    c.patient[kId] = std::string(" A-12, \"x\" \0tail", 16);
    c.patient[kTestdt] = "2026/12/01";
    c.patient[kStTim] = std::string(22, 'T');  // fills the field: no NUL
    TempDir dir;
    const auto path = dir / "ve.hrv";
    write_file(path, tools::hrv_bytes(c));

    auto rec = make_recording();
    const Analysed a = analyse(path, *rec);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.patient_id, " A-12, \"x\" ");
    EXPECT_EQ(a.testdt, "2026/12/01");
    EXPECT_EQ(a.st_tim, std::string(22, 'T'));
    EXPECT_EQ(a.header.ms_per_rr_unit, 8.0f);
    EXPECT_EQ(rec->patient.testdt.text(), "2026/12/01");
    EXPECT_EQ(rec->beats.beat_count, 0);
    EXPECT_EQ(a.analysis.summary.nn, 6);
    EXPECT_EQ(a.analysis.summary.rmssd_ms, std::sqrt(3216.0));
}

// What a table made from the file needs of its read, as read() gives it: the file's
// identity (never to be overwritten) and its permission bits (a table is no more readable).
TEST(Analyse, GivesTheFilesIdentityAndModeAsReadDoes) {
    TempDir dir;
    const auto path = dir / "private.hrv";
    write_file(path, tools::hrv_bytes(alternating(3)));
    std::filesystem::permissions(
        path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    auto rec = make_recording();
    const ReadResult r = read(path, *rec);
    const Analysed a = analyse(path);
    ASSERT_TRUE(r.result);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.read.mode, 0600u);
    EXPECT_EQ(a.read.mode, r.mode);
    EXPECT_EQ(a.read.input, r.input);
    EXPECT_EQ(a.read.folder.is_open(), r.folder.is_open());
}

// A file that is short or uncalibrated is analysed as far as it goes, with the warnings that
// a read gives; it is not a failure.
TEST(Analyse, ReportsWhatTheFileLackedAsReadDoes) {
    HrvContent no_end = alternating(10);
    no_end.end_mark = false;
    no_end.patient_block = false;
    no_end.patient_info_offset = 1 << 30;
    HrvContent uncalibrated = alternating(10);
    uncalibrated.ms_per_rr_unit = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {{"no end mark", tools::hrv_bytes(no_end)},
                          {"empty", ""},
                          {"cut in the header", tools::hrv_bytes(alternating(1)).substr(0, 40)},
                          {"NaN calibration", tools::hrv_bytes(uncalibrated)}};
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "f.hrv";
        write_file(path, c.bytes);
        const Analysed a = analyse(path);
        auto rec = make_recording();
        const ReadResult r = read(path, *rec);
        ASSERT_TRUE(a.ok());
        EXPECT_EQ(a.read.warnings, r.warnings);
        EXPECT_EQ(a.read.beats, r.beats);
        EXPECT_EQ(a.analysis.summary.beats, r.beats);
        EXPECT_EQ(a.analysis.summary.nn_pct.has_value(), r.beats > 0);
    }
}

TEST(Analyse, FailsOnlyWhereTheFileCannotBeRead) {
    TempDir dir;
    const Analysed folder = analyse(dir.path());
    EXPECT_EQ(folder.read.result.problem, Problem::InputNotRegular);
    const Analysed missing = analyse(dir / "missing.hrv");
    EXPECT_EQ(missing.read.result.problem, Problem::CannotOpenInput);
    EXPECT_EQ(missing.read.result.error, std::errc::no_such_file_or_directory);
    EXPECT_EQ(missing.analysis.summary.beats, 0);
    EXPECT_TRUE(missing.analysis.segments.empty());
}

}  // namespace
}  // namespace rr::convert
