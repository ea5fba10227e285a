// The summary and segment tables as CSV bytes: the columns, the numbers as "%.4f" writes
// them whatever the locale, empty values, quoting, the decoded patient texts and the file
// names that are no UTF-8.

#include "convert/hrv_tables.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace rr::convert {
namespace {

std::string summary_row(std::string_view file, const Analysed& a) {
    std::string out;
    append_summary_row(out, file, a);
    return out;
}

std::string number(double v) {
    std::string out;
    append_table_number(out, v);
    return out;
}

TEST(HrvTables, HeadersNameTheColumnsInTheirOrder) {
    EXPECT_EQ(summary_table_header(),
              "file,patient_id,start,beats,duration_s,count_N,count_O,count_V,count_U,count_S,"
              "count_B,count_K,count_A,nn,nn_pct,mean_nn_ms,sdnn_ms,sdann_ms,sdnn_index_ms,"
              "rmssd_ms,nn50,pnn50_pct,hrv_ti,mean_hr_bpm,spectral_segments,vlf_ms2,lf_ms2,"
              "hf_ms2,total_ms2,lf_hf,lf_nu,hf_nu\n");
    EXPECT_EQ(segment_table_header(),
              "file,segment,start_s,nn,mean_nn_ms,sdnn_ms,rmssd_ms,nn50,pnn50_pct,spectral,"
              "vlf_ms2,lf_ms2,hf_ms2,total_ms2,lf_hf\n");
}

TEST(HrvTables, NumbersRoundAsPrintfDoesInTheCLocale) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {
        {0.0, "0.0000"},      {21.3, "21.3000"},
        {0.00005, "0.0001"},  // just above half in binary: up
        {0.00015, "0.0001"},  // just below half in binary: down
        {1.00005, "1.0001"},  {0.12345, "0.1235"},
        {2.5e-5, "0.0000"},   {999.99995, "1000.0000"},
        {0.999949, "0.9999"}, {1e20, "100000000000000000000.0000"},
        {-0.0, "0.0000"},  // no "-0.0000": no value of the tables is negative
        {-0.00004, "0.0000"}, {-1.5, "-1.5000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(number(c.value), c.text) << c.value;
    }

    // Whatever the locale, the point is a point; and every other value as printf gives it.
    const char* const comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    std::mt19937_64 random(19);
    std::uniform_real_distribution<double> exponent(-6, 7);
    for (int i = 0; i < 20000; ++i) {
        const double v = std::pow(10.0, exponent(random)) * (i % 7 == 0 ? 1.0 : 1.000049);
        std::setlocale(LC_NUMERIC, "C");
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.4f", v);
        if (comma) {
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        }
        ASSERT_EQ(number(v), expected);
    }
    std::setlocale(LC_NUMERIC, "C");
}

TEST(HrvTables, EmptyValuesAreEmptyFields) {
    Analysed a;  // a recording without beats: only its counts
    EXPECT_EQ(summary_row("a.hrv", a), "a.hrv,,,0,,0,0,0,0,0,0,0,0,0,,,,,,,,,,,,,,,,,,\n");

    a.analysis.summary.beats = 3;
    a.analysis.summary.count = {1, 0, 2, 0, 0, 0, 0, 7};
    a.analysis.summary.nn_pct = 0.0;
    a.analysis.summary.duration_s = 2.34375;
    a.analysis.summary.spectral_segments = 0;
    EXPECT_EQ(summary_row("a.hrv", a),
              "a.hrv,,,3,2.3438,1,0,2,0,0,0,0,7,0,0.0000,,,,,,,,,,0,,,,,,,\n");

    hrv::Segment g;
    g.segment = 4;
    g.start_s = 1200;
    g.nn = 1;
    g.mean_nn_ms = 781.25;
    a.analysis.segments = {g};
    std::string rows;
    append_segment_rows(rows, "a.hrv", a);
    EXPECT_EQ(rows, "a.hrv,4,1200.0000,1,781.2500,,,,,0,,,,,\n");
}

TEST(HrvTables, EveryColumnInItsPlace) {
    Analysed a;
    hrv::Summary& s = a.analysis.summary;
    s.beats = 1000;
    s.duration_s = 1;
    s.count = {1, 2, 3, 4, 5, 6, 7, 8};
    s.nn = 9;
    s.nn_pct = 10;
    s.mean_nn_ms = 11;
    s.sdnn_ms = 12;
    s.sdann_ms = 13;
    s.sdnn_index_ms = 14;
    s.rmssd_ms = 15;
    s.nn50 = 16;
    s.pnn50_pct = 17;
    s.hrv_ti = 18;
    s.mean_hr_bpm = 19;
    s.spectral_segments = 20;
    s.vlf_ms2 = 21;
    s.lf_ms2 = 22;
    s.hf_ms2 = 23;
    s.total_ms2 = 24;
    s.lf_hf = 25;
    s.lf_nu = 26;
    s.hf_nu = 27;
    EXPECT_EQ(summary_row("f", a),
              "f,,,1000,1.0000,1,2,3,4,5,6,7,8,9,10.0000,11.0000,12.0000,13.0000,14.0000,"
              "15.0000,16,17.0000,18.0000,19.0000,20,21.0000,22.0000,23.0000,24.0000,25.0000,"
              "26.0000,27.0000\n");

    hrv::Segment g;
    g.segment = 1;
    g.start_s = 300;
    g.nn = 3;
    g.mean_nn_ms = 4;
    g.sdnn_ms = 5;
    g.rmssd_ms = 6;
    g.nn50 = 7;
    g.pnn50_pct = 8;
    g.spectral = true;
    g.vlf_ms2 = 10;
    g.lf_ms2 = 11;
    g.hf_ms2 = 12;
    g.total_ms2 = 13;
    g.lf_hf = 14;
    a.analysis.segments = {g, g};
    a.analysis.segments[1].segment = 2;
    std::string rows;
    append_segment_rows(rows, "f", a);
    EXPECT_EQ(rows,
              "f,1,300.0000,3,4.0000,5.0000,6.0000,7,8.0000,1,10.0000,11.0000,12.0000,"
              "13.0000,14.0000\n"
              "f,2,300.0000,3,4.0000,5.0000,6.0000,7,8.0000,1,10.0000,11.0000,12.0000,"
              "13.0000,14.0000\n");
}

// The texts of the row: file, patient_id and start, with the rest of an empty recording.
TEST(HrvTables, TextsAreDecodedEscapedAndQuotedOnlyWhereNeeded) {
    const std::string rest = ",0,,0,0,0,0,0,0,0,0,0,,,,,,,,,,,,,,,,,,\n";
    const std::string tokyo = "\x93\x8c\x8b\x9e";  // 東京 in code page 932
    struct Case {
        std::string file, id, testdt, st_tim;
        std::string texts;  // the row's first three fields
    };
    const Case cases[] = {
        {"a.hrv", "", "", "", "a.hrv,,"},
        {"a.hrv", "P-1", "2026/12/01", "10:15:00", "a.hrv,P-1,2026/12/01 10:15:00"},
        // one of the two start texts empty: the space stays
        {"a.hrv", "", "2026/12/01", "", "a.hrv,,2026/12/01 "},
        {"a.hrv", "", "", "10:15:00", "a.hrv,, 10:15:00"},
        // a comma or a quote: quoted, the quote doubled; spaces kept
        {"a.hrv", " A-12, \"x\" ", "", "", "a.hrv,\" A-12, \"\"x\"\" \","},
        {"a.hrv", "a\nb", "", "", "a.hrv,\"a\nb\","},
        {"a.hrv", " " + tokyo + " ", tokyo, "", "a.hrv, 東京 ,東京 "},
        // a byte that no character starts: U+FFFD, as Python's "replace" gives
        {"a.hrv",
         "\x85"
         "A",
         "", "",
         "a.hrv,\xEF\xBF\xBD"
         "A,"},
        // file names: UTF-8 as it is; a byte of no UTF-8 character as \xHH
        {"東京/rec 1.hrv", "", "", "", "東京/rec 1.hrv,,"},
        {"d/\xff\xfe.hrv", "", "", "", "d/\\xFF\\xFE.hrv,,"},
        {"d/a,b \"c\".hrv", "", "", "", "\"d/a,b \"\"c\"\".hrv\",,"},
        {"d/a\nb.hrv", "", "", "", "d/a\\nb.hrv,,"},
    };
    for (const Case& c : cases) {
        Analysed a;
        a.patient_id = c.id;
        a.testdt = c.testdt;
        a.st_tim = c.st_tim;
        EXPECT_EQ(summary_row(c.file, a), c.texts + rest) << c.texts;
    }

    Analysed a;
    a.analysis.segments.resize(1);
    std::string rows;
    append_segment_rows(rows, "d/a,\xff.hrv", a);
    EXPECT_EQ(rows, "\"d/a,\\xFF.hrv\",0,0.0000,0,,,,,,0,,,,,\n");
}

// write_bytes gives a new file no more than the request's mode.
TEST(HrvTables, ANewTableKeepsToTheModeOfItsRecordings) {
    testing::TempDir dir;
    const auto path = dir / "summary.csv";
    BytesRequest request;
    request.mode = 0640;
    ASSERT_TRUE(write_bytes(summary_table_header(), path, request));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
}

}  // namespace
}  // namespace rr::convert
