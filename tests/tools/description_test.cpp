// Descriptions: each "key = value" line lands in its own field of the file, later lines
// override earlier ones, the beat section and beats file are collected, and bad lines are
// refused with the key at fault.

#include "tools/description.h"

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording/rr_reader.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/error_of.h"
#include "tools/hrv_builder.h"

namespace rr::testing {
namespace {

using tools::beat_word;
using tools::Description;
using tools::HrvContent;

// Parses a whole text into a fresh Description without building it; tests that need base or the
// file bytes call build_hrv themselves.
Description described(const std::string& text) {
    Description d;
    tools::read_description(d, text);
    return d;
}

TEST(Description, LinesGiveTheseFields) {
    const struct {
        const char* line;
        std::function<void(HrvContent&)> expect;
    } cases[] = {
        {"reserved_indicator = ABCDEFGHIJKLMN",
         [](HrvContent& c) { c.reserved_indicator = "ABCDEFGHIJKLMN"; }},
        {"heading_size = -0x8000", [](HrvContent& c) { c.heading_size = -32768; }},
        {"creator_name = \"  padded  \"", [](HrvContent& c) { c.creator_name = "  padded  "; }},
        {"creator_revision=1.01", [](HrvContent& c) { c.creator_revision = "1.01"; }},
        {"modifier_name = a = b", [](HrvContent& c) { c.modifier_name = "a = b"; }},
        {"modifier_revision = a\\x00b",
         [](HrvContent& c) { c.modifier_revision = std::string("a\0b", 3); }},
        {"rr_sampling_freq = 256", [](HrvContent& c) { c.rr_sampling_freq = 256; }},
        {"ms_per_rr_unit = snan",
         [](HrvContent& c) { c.ms_per_rr_unit = std::bit_cast<float>(0x7FA00000u); }},
        {"patient_info_offset = -0x10", [](HrvContent& c) { c.patient_info_offset = -16; }},
        {"data_table_offset = -7", [](HrvContent& c) { c.data_table_offset = -7; }},
        {"data_table_length = 2147483647", [](HrvContent& c) { c.data_table_length = 2147483647; }},
        {"freq_info_offset = -2147483648", [](HrvContent& c) { c.freq_info_offset = INT32_MIN; }},
        {"freq_info_length = 0x10", [](HrvContent& c) { c.freq_info_length = 16; }},
        {"del_mar_applications = tab\\there",
         [](HrvContent& c) { c.del_mar_applications = "tab\there"; }},
        {"end_mark = no", [](HrvContent& c) { c.end_mark = false; }},
        {"patient_block = FALSE", [](HrvContent& c) { c.patient_block = false; }},
        {"p_name = Doe, Jane\\nline two",
         [](HrvContent& c) { c.patient[2] = "Doe, Jane\nline two"; }},
        {"  age\t=\t62  \r", [](HrvContent& c) { c.patient[8] = "62"; }},
        {"h_phone = 555\\\\0199", [](HrvContent& c) { c.patient[22] = "555\\0199"; }},
        {"meds = # not a comment", [](HrvContent& c) { c.patient[15] = "# not a comment"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Description d;
        // Only this one line is applied, so every other field keeps its default and any stray
        // write shows in the bytes.
        tools::apply_setting(d, c.line);
        HrvContent expected;
        c.expect(expected);
        // Whole files are compared as bytes rather than field by field, which also compares the
        // snan float by its bit pattern 0x7FA00000, where a float equality test on NaN would
        // always fail.
        EXPECT_EQ(tools::hrv_bytes(d.content), tools::hrv_bytes(expected));
    }
}

// Each patient key must fill the field the reader shows under that key, cut to its width.
TEST(Description, PatientKeysFillTheFieldsTheReaderNamesSo) {
    // Every value begins with its own key, so text landing under the wrong key shows in the check
    // below.
    Description d;
    for (const std::string_view key : recording::kPatientKeys) {
        tools::apply_setting(d, std::string(key) + " = " + std::string(key) +
                                    ":a long text that no patient field holds whole");
    }
    std::istringstream file(tools::build_hrv(d));
    auto rec = std::make_unique<recording::Recording>();
    // The checks below read rec, so a file the reader cannot finish stops the test here.
    ASSERT_TRUE(recording::read_rr_file(file, *rec).complete());
    const auto fields = recording::patient_fields(rec->patient);
    for (std::size_t p = 0; p < fields.size(); ++p) {
        const std::string key(recording::kPatientKeys[p]);
        const std::string full = key + ":a long text that no patient field holds whole";
        // Each field holds only as many bytes as its width, so the expected text is the value's
        // prefix of that length.
        EXPECT_EQ(recording::field_text(fields[p]), full.substr(0, fields[p].size())) << key;
    }
}

// start_time HH:MM becomes hours as a fraction: 01:30 is 1.5 and 23:45 is 23.75; seed takes the
// largest 32-bit unsigned value, and night_heart_rate tests false when only heart_rate is given.
TEST(Description, RhythmKeysSetTheirParameters) {
    const Description d = described(
        "synth_beats = 8800\nseed = 4294967295\nstart_time = 01:30\nheart_rate = 68\n"
        "night_heart_rate = 54\nactivity_bpm = 3\nrsa_ms = 35\nve_per_hour = 30\n"
        "sve_per_hour = 5\nartifacts_per_hour = 2\nmarkers_per_hour = 1\ncouplet_share = 0.2\n"
        "exercise_at_min = 10\nexercise_min = 12\nexercise_bpm = 60\n");
    const tools::RhythmParameters& r = d.rhythm;
    EXPECT_EQ(r.beats, 8800);
    EXPECT_EQ(r.seed, 4294967295u);
    EXPECT_EQ(r.start_hour, 1.5);
    EXPECT_EQ(r.heart_rate, 68);
    EXPECT_EQ(r.night_heart_rate, 54);
    EXPECT_EQ(r.activity_bpm, 3);
    EXPECT_EQ(r.rsa_ms, 35);
    EXPECT_EQ(r.ve_per_hour, 30);
    EXPECT_EQ(r.sve_per_hour, 5);
    EXPECT_EQ(r.artifacts_per_hour, 2);
    EXPECT_EQ(r.markers_per_hour, 1);
    EXPECT_EQ(r.couplet_share, 0.2);
    EXPECT_EQ(r.exercise_at_min, 10);
    EXPECT_EQ(r.exercise_min, 12);
    EXPECT_EQ(r.exercise_bpm, 60);
    EXPECT_EQ(described("start_time = 23:45\n").rhythm.start_hour, 23.75);
    EXPECT_FALSE(described("heart_rate = 90\n").rhythm.night_heart_rate);
}

// Comment lines, blank and whitespace-only lines and a trailing CR are skipped or trimmed, and the
// second p_name replaces the first.
TEST(Description, LaterLinesOverrideAndCommentsAreSkipped) {
    Description d = described(
        "# a comment = not a setting\n"
        "\n"
        "   \t\n"
        "p_name = first\r\n"
        "  # indented comment\n"
        "p_name = second\n"
        "heading_size = 200\n");
    tools::apply_setting(d, "heading_size = 124");  // as --set does after the file
    HrvContent expected;
    expected.patient[2] = "second";
    EXPECT_EQ(tools::hrv_bytes(d.content), tools::hrv_bytes(expected));
}

TEST(Description, EverythingAfterTheBeatsLineIsABeatLine) {
    // The beats: line is found despite spaces and a CR around it; from there on every line, blank,
    // comment or key = value, is kept verbatim as a beat line, so the second p_name never reaches
    // the content.
    const Description d = described("p_name = x\n  beats:  \r\n100 N\n\np_name = y\n# note\n");
    EXPECT_EQ(d.beat_lines, (std::vector<std::string>{"100 N", "", "p_name = y", "# note"}));
    EXPECT_EQ(d.content.patient[2], "x");
}

// The beats file name is resolved against d.base, set after parsing; listed beats come first, then
// the file's lines with their CRLF endings, so the marker adds 0xFFFF, 1, 2.
TEST(Description, BuildsListedBeatsThenThoseOfTheBeatsFile) {
    TempDir dir;
    write_file(dir / "list.txt", "90 S\r\nmarker 1 2\n");
    Description d = described("beats = list.txt\nms_per_rr_unit = 3.90625\nbeats:\n100\n");
    d.base = dir.path();
    HrvContent expected;
    expected.ms_per_rr_unit = 3.90625f;
    expected.words = {beat_word(100, 0), beat_word(90, 4), 0xFFFF, 1, 2};
    EXPECT_EQ(tools::build_hrv(d), tools::hrv_bytes(expected));
}

// cut takes the first 100 bytes, a cut past the end leaves the whole file, and cut = 0 gives an
// empty file even when no beats are given.
TEST(Description, CutKeepsTheFirstBytesOnly) {
    Description d = described("cut = 100\nbeats:\n100\n");
    HrvContent expected;
    expected.words = {beat_word(100, 0)};
    const std::string whole = tools::hrv_bytes(expected);
    EXPECT_EQ(tools::build_hrv(d), whole.substr(0, 100));
    Description longer = described("cut = 100000\nbeats:\n100\n");
    EXPECT_EQ(tools::build_hrv(longer), whole);
    Description none = described("cut = 0\n");
    EXPECT_EQ(tools::build_hrv(none), "");
}

// heading_size refuses 40000 where -32768 was accepted above, and data_table_offset refuses
// 2147483648, one past the 2147483647 that data_table_length accepts; "12:3O" ends in a letter O,
// and missing or unreadable beats files report the path joined to the base with the system's error
// text.
TEST(Description, RefusesWhatItCannotWrite) {
    TempDir dir;
    const struct {
        const char* text;
        std::string error;
    } cases[] = {
        {"colour = red\n", "unknown key: colour"},
        {" = red\n", "unknown key: "},
        {"just words\n", "not a key = value line: just words"},
        {"heading_size = 40000\n", "heading_size: out of range: 40000"},
        {"data_table_offset = 2147483648\n", "data_table_offset: out of range: 2147483648"},
        {"cut = -1\n", "cut: out of range: -1"},
        {"seed = 0x100000000\n", "seed: out of range: 0x100000000"},
        {"synth_beats = many\n", "synth_beats: not a whole number: many"},
        {"start_time = 12\n", "start_time: HH:MM, not 12"},
        {"start_time = 12:3O\n", "start_time: not a whole number: 3O"},
        {"end_mark = maybe\n", "end_mark: yes or no, not maybe"},
        {"p_name = a\\q\n", "p_name: unknown escape \\q"},
        {"ms_per_rr_unit = fast\n", "ms_per_rr_unit: not a real number: fast"},
        {"heart_rate = quick\n", "heart_rate: not a number: quick"},
        {"synth_beats = 5\nheart_rate = nan\n", "heart_rate: not a finite number: nan"},
        {"synth_beats = 10\nbeats:\n100\n", "give listed beats or synth_beats, not both"},
        {"beats:\n100\n512\n", "interval outside 0-511 file units: 512"},
        {"beats = missing.txt\n",
         "cannot read " + (dir / "missing.txt").string() + ": No such file or directory"},
        {"beats = .\n", "cannot read " + (dir / ".").string() + ": Is a directory"},
        {"synth_beats = 1\nms_per_rr_unit = 0\n",
         "synthesised beats need a ms_per_rr_unit between 0.01 and 1000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Parsing and building run together inside error_of, so a refusal from either step is the
        // one compared; base is set before the build so relative beats paths resolve inside dir.
        EXPECT_EQ(error_of([&] {
                      Description d = described(c.text);
                      d.base = dir.path();
                      tools::build_hrv(d);
                  }),
                  c.error);
    }
}

}  // namespace
}  // namespace rr::testing
