/*
 * Tests write_csv by building a Recording in memory, either by hand, with recording_of, or by
 * reading bytes from hrv_builder through read_rr_file, and comparing every byte written. Each beat
 * row is its interval times ms_per_rr_unit, right-aligned to ten characters with four decimals,
 * then a comma and the class, as an initial or as a right-aligned full name, ending in CRLF. An
 * include_patient of 1, like the default options, puts 23 patient lines first. The progress
 * callback gets a count after each thousand rows, and an invalid floating-point operation ends the
 * export with ErrorKind::InvalidOperation before that beat's row.
 */
#include "export/csv_writer.h"

#include <algorithm>
#include <bit>
#include <cfenv>
#include <climits>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "recording/rr_reader.h"
#include "tests/support/recordings.h"
#include "tools/hrv_builder.h"

namespace rr::csv {
namespace {

using recording::Recording;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
// Built from its bits because no arithmetic may create a signalling NaN; the writer must detect it
// without raising FE_INVALID.
const float kSignallingNan = std::bit_cast<float>(0x7F800001u);

using Beat = rr::testing::TableBeat;
using rr::testing::recording_of;

// `count` beats of interval 100 and class Normal.
std::unique_ptr<Recording> uniform_recording(float ms_per_rr_unit, std::int32_t count) {
    // count must be non-negative and fit rr_interval; callers pass at most recording::MAX_BEATS.
    auto rec = std::make_unique<Recording>();
    rec->header.ms_per_rr_unit = ms_per_rr_unit;
    rec->beats.beat_count = count;
    std::fill_n(rec->beats.rr_interval.begin(), count, 100);
    return rec;
}

// Keeps the result and the bytes together, so a test can check what was written before a failure.
struct Output {
    ExportResult result;
    std::string bytes;
};

// The stream is in binary mode, so every CRLF in bytes is one that write_csv itself wrote.
Output export_csv(const Recording& rec, ExportOptions options, const Progress& progress = {}) {
    std::ostringstream out(std::ios::binary);
    Output o;
    o.result = write_csv(out, rec, options, progress);
    o.bytes = out.str();
    return o;
}

// label_style 0 writes class initials and include_patient 0 leaves out the patient section.
constexpr ExportOptions kRowsOnly{.label_style = 0, .include_patient = 0};
constexpr ExportOptions kFullNamesRowsOnly{.label_style = 1, .include_patient = 0};

// Counts only CR LF pairs: a lone CR or LF is not a line, and "\r\r\n" counts as one.
std::size_t count_lines(std::string_view bytes) {
    std::size_t n = 0;
    for (std::size_t at = bytes.find("\r\n"); at != std::string_view::npos;
         at = bytes.find("\r\n", at + 2)) {
        ++n;
    }
    return n;
}

// The 23 patient lines of a recording whose patient texts are all empty.
const std::string kEmptyPatientSection =
    "report   ,\r\ndoc      ,\r\np_name   ,\r\nstreet   ,\r\ncity     ,\r\n"
    "phone    ,\r\nid       ,\r\ndob      ,\r\nage      ,\r\nsex      ,\r\n"
    "height   ,\r\nweight   ,\r\nrprtdt   ,\r\ntestdt   ,\r\nindk     ,\r\n"
    "meds     ,\r\nst_tim   ,\r\nmode     ,\r\nversion  ,\r\nhospital ,\r\n"
    "h_street ,\r\nh_city   ,\r\nh_phone  ,\r\n";

struct RowCase {
    const char* name;
    float ms_per_rr_unit;
    Beat beat;
    std::int32_t label_style;
    const char* row;
};

TEST(CsvWriter, BeatRows) {
    // Worked rows: 100 x 7.8125 = 781.25 gives "  781.2500"; 3.90625 and 11.71875 tie at the fifth
    // decimal and round to the even 3.9062 and 11.7188. Only label_style 1 gives full names.
    // Intervals keep their low 9 bits, so 1000 becomes 488 and -1 becomes 511; class 13 keeps 3
    // bits and becomes 5. 511000.0000 needs eleven characters, and the field widens to fit it.
    const RowCase cases[] = {
        {"full name", 7.8125f, {100, 0}, 1, "  781.2500,      NORMAL\r\n"},
        {"initial", 7.8125f, {100, 0}, 0, "  781.2500,N\r\n"},
        {"tie down to even", 3.90625f, {1, 4}, 0, "    3.9062,S\r\n"},
        {"tie up to even", 3.90625f, {3, 4}, 0, "   11.7188,S\r\n"},
        {"largest interval", 3.90625f, {511, 2}, 1, " 1996.0938,          VE\r\n"},
        {"zero interval", 7.8125f, {0, 7}, 0, "    0.0000,A\r\n"},
        {"negative calibration", -7.8125f, {100, 0}, 0, " -781.2500,N\r\n"},
        {"zero times negative calibration", -7.8125f, {0, 0}, 0, "    0.0000,N\r\n"},
        {"+inf", kInf, {5, 0}, 0, "      +INF,N\r\n"},
        {"-inf", -kInf, {5, 0}, 0, "      -INF,N\r\n"},
        {"quiet NaN", kNan, {100, 0}, 0, "      +NAN,N\r\n"},
        {"quiet NaN, interval 0", kNan, {0, 0}, 0, "      +NAN,N\r\n"},
        {"negative quiet NaN", -kNan, {100, 0}, 0, "      -NAN,N\r\n"},
        {"field grows", 1000.0f, {511, 0}, 0, "511000.0000,N\r\n"},
        {"label_style 2 gives initials", 7.8125f, {100, 3}, 2, "  781.2500,U\r\n"},
        {"label_style -1 gives initials", 7.8125f, {100, 3}, -1, "  781.2500,U\r\n"},
        {"label_style INT_MIN gives initials", 7.8125f, {100, 3}, INT_MIN, "  781.2500,U\r\n"},
        // Beats the reader cannot produce, from a Recording filled by hand: the interval
        // is taken as the file would have stored it, its low 9 bits, as the series do.
        {"interval past 9 bits", 1.0f, {1000, 0}, 0, "  488.0000,N\r\n"},
        {"negative interval", 1.0f, {-1, 0}, 0, "  511.0000,N\r\n"},
        {"class code past 3 bits", 7.8125f, {100, 8 + 5}, 1, "  781.2500,    NON_BEAT\r\n"},
    };
    // Each case is a one-beat recording with no patient section.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rec = recording_of(c.ms_per_rr_unit, {c.beat});
        const Output o = export_csv(*rec, {.label_style = c.label_style, .include_patient = 0});
        EXPECT_TRUE(o.result);
        EXPECT_EQ(o.bytes, c.row);
    }
}

// Codes 0 to 7 give the eight classes in this order; 64 x 2.0 = 128 for every row.
TEST(CsvWriter, EveryClassInBothSpellings) {
    std::vector<Beat> beats;
    for (std::int32_t code = 0; code < 8; ++code) {
        beats.push_back({64, code});
    }
    const auto rec = recording_of(2.0f, beats);
    EXPECT_EQ(export_csv(*rec, kFullNamesRowsOnly).bytes,
              "  128.0000,      NORMAL\r\n"
              "  128.0000,       OTHER\r\n"
              "  128.0000,          VE\r\n"
              "  128.0000,UNCLASSIFIED\r\n"
              "  128.0000,         SVE\r\n"
              "  128.0000,    NON_BEAT\r\n"
              "  128.0000,     UNKNOWN\r\n"
              "  128.0000,    ARTIFACT\r\n");
    EXPECT_EQ(export_csv(*rec, kRowsOnly).bytes,
              "  128.0000,N\r\n  128.0000,O\r\n  128.0000,V\r\n  128.0000,U\r\n"
              "  128.0000,S\r\n  128.0000,B\r\n  128.0000,K\r\n  128.0000,A\r\n");
}

// A whole file, read by the reader and written back, as the window's auto save does.
TEST(CsvWriter, WholeFileFromAnRrDataFile) {
    tools::HrvContent content;
    content.ms_per_rr_unit = 7.8125f;
    // The three words 0xFFFF, 0x0001 and 0x0002 form one marker record, so five beat words give
    // four rows: 96 x 7.8125 = 750 and 511 x 7.8125 = 3992.1875.
    content.words = {tools::beat_word(100, 0),
                     tools::beat_word(96, 2),
                     0xFFFF,
                     0x0001,
                     0x0002,  // a marker record: no beat
                     tools::beat_word(0, 7),
                     tools::beat_word(511, 4)};
    // Indexes 0, 2, 8, 9 and 22 are report, p_name, age, sex and h_phone in the file order.
    content.patient[0] = "24h Holter";
    content.patient[2] = "DOE, JANE";  // the comma stays unquoted
    content.patient[8] = "57";
    content.patient[9] = "F";
    content.patient[22] = "555-0100";
    std::istringstream in(tools::hrv_bytes(content), std::ios::binary);
    auto rec = std::make_unique<Recording>();
    ASSERT_TRUE(recording::read_rr_file(in, *rec).complete());

    const std::string rows_full =
        "  781.2500,      NORMAL\r\n"
        "  750.0000,          VE\r\n"
        "    0.0000,    ARTIFACT\r\n"
        " 3992.1875,         SVE\r\n";
    const std::string patient =
        "report   ,24h Holter\r\ndoc      ,\r\np_name   ,DOE, JANE\r\nstreet   ,\r\n"
        "city     ,\r\nphone    ,\r\nid       ,\r\ndob      ,\r\nage      ,57\r\n"
        "sex      ,F\r\nheight   ,\r\nweight   ,\r\nrprtdt   ,\r\ntestdt   ,\r\n"
        "indk     ,\r\nmeds     ,\r\nst_tim   ,\r\nmode     ,\r\nversion  ,\r\n"
        "hospital ,\r\nh_street ,\r\nh_city   ,\r\nh_phone  ,555-0100\r\n";

    EXPECT_EQ(export_csv(*rec, {.label_style = 1, .include_patient = 1}).bytes,
              patient + rows_full);
    EXPECT_EQ(export_csv(*rec, {.label_style = 1, .include_patient = 0}).bytes, rows_full);
    // include_patient 2 writes no patient section: only the value 1 adds it here.
    EXPECT_EQ(export_csv(*rec, {.label_style = 0, .include_patient = 2}).bytes,
              "  781.2500,N\r\n  750.0000,V\r\n    0.0000,A\r\n 3992.1875,S\r\n");
}

// Without beats only the patient section can appear, each label padded to nine characters before
// its comma and an empty value.
TEST(CsvWriter, EmptyRecording) {
    const auto rec = std::make_unique<Recording>();
    EXPECT_EQ(export_csv(*rec, {.label_style = 0, .include_patient = 1}).bytes,
              kEmptyPatientSection);
    EXPECT_EQ(export_csv(*rec, {.label_style = 1, .include_patient = 0}).bytes, "");
    EXPECT_EQ(export_csv(*rec, {.label_style = 1, .include_patient = -1}).bytes, "");
}

// A text with no NUL runs to its field's width: "report   ," is 10 bytes, then 22 R's and CRLF, 34
// bytes in all.
TEST(CsvWriter, PatientTextsWithoutNulFillTheirWholeField) {
    auto rec = std::make_unique<Recording>();
    rec->patient.report.bytes.fill('R');   // 22 bytes, no NUL
    rec->patient.age.bytes.fill('9');      // 5 bytes, no NUL
    rec->patient.h_phone.bytes.fill('P');  // the last field: nothing follows it in memory
    const std::string csv = export_csv(*rec, {}).bytes;
    EXPECT_EQ(csv.substr(0, 34), "report   ," + std::string(22, 'R') + "\r\n");
    EXPECT_NE(csv.find("\r\nage      ,99999\r\nsex      ,\r\n"), std::string::npos);
    EXPECT_TRUE(csv.ends_with("\r\nh_phone  ," + std::string(22, 'P') + "\r\n"));
}

// Each LF gets a CR before it and a lone CR stays, so "E\r\nF\n" becomes "E\r\r\nF\r\n". The extra
// CRLFs from A\nB and from city's two LFs give 23 + 3 lines, and the lone CR in C\rD counts as
// none.
TEST(CsvWriter, LineFeedsInPatientTextsBecomeCrLfAndCarriageReturnsStay) {
    auto rec = std::make_unique<Recording>();
    std::memcpy(rec->patient.p_name.bytes.data(), "A\nB", 3);
    std::memcpy(rec->patient.street.bytes.data(), "C\rD", 3);
    std::memcpy(rec->patient.city.bytes.data(), "E\r\nF\n", 5);
    const std::string csv = export_csv(*rec, {}).bytes;
    EXPECT_NE(csv.find("\r\np_name   ,A\r\nB\r\nstreet   ,C\rD\r\ncity     ,E\r\r\nF\r\n\r\nphone"),
              std::string::npos);
    EXPECT_EQ(count_lines(csv), 23u + 3u);
}

struct ProgressCase {
    std::int32_t beats;
    std::vector<int> positions;
};

TEST(CsvWriter, ProgressAfterEachThousandRows) {
    std::vector<int> to_200(200);
    for (int k = 0; k < 200; ++k) {
        to_200[static_cast<std::size_t>(k)] = k + 1;
    }
    // The callback receives k after row 1000k, so 999 rows report nothing and 2500 rows report 1
    // and 2. The last case needs recording::MAX_BEATS / 1000 to be exactly 200.
    const ProgressCase cases[] = {
        {999, {}}, {1000, {1}}, {2000, {1, 2}}, {2500, {1, 2}}, {recording::MAX_BEATS, to_200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beats);
        const auto rec = uniform_recording(7.8125f, c.beats);
        std::vector<int> positions;
        const Output o = export_csv(*rec, {.label_style = 1, .include_patient = 1},
                                    [&](int k) { positions.push_back(k); });
        EXPECT_TRUE(o.result);
        EXPECT_EQ(positions, c.positions);
        EXPECT_EQ(count_lines(o.bytes), 23u + static_cast<std::size_t>(c.beats));
    }
}

// A full table is written in several chunks: no row may be cut, lost or doubled at their
// seams, whatever the mix of row lengths.
TEST(CsvWriter, FullTableIsWholeAcrossChunks) {
    // Rows of eleven and ten characters alternate, so the chunk seams fall at varied offsets. The
    // expected text repeats the block MAX_BEATS / 5 times, which covers every beat only when
    // MAX_BEATS is a multiple of 5.
    const std::vector<Beat> block = {{100, 0}, {511, 3}, {0, 5}, {1, 7}, {96, 2}};
    std::vector<Beat> beats;
    for (std::int32_t i = 0; i < recording::MAX_BEATS; ++i) {
        beats.push_back(block[static_cast<std::size_t>(i) % block.size()]);
    }
    const auto rec = recording_of(1000.0f, beats);
    const std::string full_rows =
        "100000.0000,      NORMAL\r\n511000.0000,UNCLASSIFIED\r\n    0.0000,    NON_BEAT\r\n"
        " 1000.0000,    ARTIFACT\r\n96000.0000,          VE\r\n";
    const std::string initial_rows =
        "100000.0000,N\r\n511000.0000,U\r\n    0.0000,B\r\n 1000.0000,A\r\n96000.0000,V\r\n";
    std::string expected_full = kEmptyPatientSection;
    std::string expected_initials;
    for (std::int32_t n = 0; n < recording::MAX_BEATS / 5; ++n) {
        expected_full += full_rows;
        expected_initials += initial_rows;
    }
    // EXPECT_TRUE on == reports a mismatch without printing both multi-megabyte strings, as
    // EXPECT_EQ would.
    EXPECT_TRUE(export_csv(*rec, {.label_style = 1, .include_patient = 1}).bytes == expected_full);
    EXPECT_TRUE(export_csv(*rec, kRowsOnly).bytes == expected_initials);
}

TEST(CsvWriter, OnlyBeatsBelowBeatCountAreWritten) {
    auto rec = recording_of(1.0f, {{1, 0}, {2, 0}});
    // Index 2 lies past beat_count 2, so it must not appear.
    rec->beats.rr_interval[2] = 3;  // a stale entry of a longer file read before
    EXPECT_EQ(export_csv(*rec, kRowsOnly).bytes, "    1.0000,N\r\n    2.0000,N\r\n");

    // A beat_count beyond the table still stops at MAX_BEATS rows.
    rec->beats.beat_count = recording::MAX_BEATS + 1;  // filled by hand: the table ends first
    EXPECT_EQ(count_lines(export_csv(*rec, kRowsOnly).bytes),
              static_cast<std::size_t>(recording::MAX_BEATS));
}

// The calibration is read on each export, so changing the header changes the next output.
TEST(CsvWriter, EachExportUsesTheCalibrationItIsGiven) {
    auto rec = recording_of(7.8125f, {{100, 0}});
    EXPECT_EQ(export_csv(*rec, kRowsOnly).bytes, "  781.2500,N\r\n");
    rec->header.ms_per_rr_unit = 4.0f;
    EXPECT_EQ(export_csv(*rec, kRowsOnly).bytes, "  400.0000,N\r\n");
}

struct InvalidCase {
    const char* name;
    float ms_per_rr_unit;
    std::vector<Beat> beats;
    std::string written;  // the rows before the invalid beat
};

// A signalling NaN times any interval, or an infinity times interval 0, is invalid; the rows
// before that beat stay written, after the patient section when it is included.
TEST(CsvWriter, InvalidOperationEndsTheExportBeforeThatBeatsRow) {
    const InvalidCase cases[] = {
        {"signalling NaN, first beat", kSignallingNan, {{100, 0}, {3, 1}}, ""},
        {"negative signalling NaN", std::bit_cast<float>(0xFFA00000u), {{100, 0}}, ""},
        {"+inf times 0",
         kInf,
         {{5, 0}, {7, 1}, {0, 2}, {9, 3}},
         "      +INF,N\r\n      +INF,O\r\n"},
        {"-inf times 0", -kInf, {{5, 0}, {0, 2}}, "      -INF,N\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rec = recording_of(c.ms_per_rr_unit, c.beats);
        // Flags are cleared first, so a set FE_INVALID can only come from this export.
        std::feclearexcept(FE_ALL_EXCEPT);
        const Output rows_only = export_csv(*rec, kRowsOnly);
        EXPECT_FALSE(std::fetestexcept(FE_INVALID)) << "the check itself raised the fault";
        EXPECT_EQ(rows_only.result.kind, ErrorKind::InvalidOperation);
        EXPECT_EQ(rows_only.bytes, c.written);

        const Output with_patient = export_csv(*rec, {.label_style = 0, .include_patient = 1});
        EXPECT_EQ(with_patient.result.kind, ErrorKind::InvalidOperation);
        EXPECT_EQ(with_patient.bytes, kEmptyPatientSection + c.written);
    }
}

TEST(CsvWriter, InvalidOperationAfterAThousandRowsKeepsTheirProgress) {
    // Every row is +INF until beat 1200, where infinity times 0 is invalid: progress 1 came after
    // row 1000, and exactly 1200 rows were written.
    auto rec = uniform_recording(kInf, 1500);
    rec->beats.rr_interval[1200] = 0;
    std::vector<int> positions;
    const Output o = export_csv(*rec, kRowsOnly, [&](int k) { positions.push_back(k); });
    EXPECT_EQ(o.result.kind, ErrorKind::InvalidOperation);
    EXPECT_EQ(positions, std::vector<int>{1});
    EXPECT_EQ(count_lines(o.bytes), 1200u);
    EXPECT_TRUE(o.bytes.ends_with("      +INF,N\r\n"));
}

}  // namespace
}  // namespace rr::csv
