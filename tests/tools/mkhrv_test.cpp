// mkhrv, our .hrv generator: its listed beats and fields must give exactly the fixture
// builder's bytes, its synthetic rhythm must be reproducible and plausible, and the sample
// recordings must be what their descriptions give.

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording/rr_reader.h"
#include "tests/cli/process.h"
#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"

namespace rr::testing {
namespace {

namespace fs = std::filesystem;
using tools::beat_word;
using tools::HrvContent;

// MKHRV_PATH, a preprocessor macro, names the mkhrv executable that every test runs.
const std::string kMkhrv = MKHRV_PATH;

// bytes stays empty when no output file was written, and RejectsWhatItCannotWrite relies on that.
struct Made {
    ProcessResult run;
    std::string bytes;
};

// This writes the description to d.desc, runs mkhrv -o out.hrv with each setting, then d.desc, and
// reads out.hrv back. Removing out.hrv afterwards matters because callers reuse one folder, and a
// later run that writes nothing would otherwise read the earlier run's file.
Made mkhrv(const TempDir& dir, const std::string& description,
           const std::vector<std::string>& sets = {}) {
    write_file(dir / "d.desc", description);
    std::vector<std::string> args = {kMkhrv, "-o", (dir / "out.hrv").string()};
    for (const std::string& s : sets) {
        // Each setting becomes its own --set argument pair, in the order given.
        args.insert(args.end(), {"--set", s});
    }
    args.push_back((dir / "d.desc").string());
    Made m;
    m.run = run_process(args);
    if (fs::exists(dir / "out.hrv")) {
        m.bytes = read_file(dir / "out.hrv");
        fs::remove(dir / "out.hrv");
    }
    return m;
}

// The beat lines cover each form. A bare interval is class 0. A class can be given as a letter
// (V), a number (2) or a name. The text after # is dropped. "marker 1 0xFFFF" gives the three
// words FFFF 0001 FFFF. A ms suffix converts to units: 781.25 / 3.90625 = 200. "word" writes a raw
// word, and the blank line adds nothing.
TEST(Mkhrv, ListedBeatsAndFieldsGiveTheBuildersBytes) {
    TempDir dir;
    const Made m = mkhrv(dir,
                         "# every kind of beat line\n"
                         "reserved_indicator = ABCDEFGHIJKLMN\n"  // cut to its 11 bytes
                         "heading_size = 200\n"
                         "creator_name = \"  padded  \"\n"
                         "modifier_revision = a\\x00b\n"
                         "rr_sampling_freq = 256\n"
                         "ms_per_rr_unit = 3.90625\n"
                         "data_table_offset = -7\n"
                         "freq_info_length = 0x10\n"
                         "del_mar_applications = tab\\there\n"
                         "p_name = Doe, Jane\\nline two\n"
                         "h_phone = 555\\\\0199\n"
                         "beats:\n"
                         "100\n"
                         "128 V\n"
                         "7 2   # a code\n"
                         "0 artifact\n"
                         "marker 1 0xFFFF\n"
                         "781.25ms NON_BEAT\n"
                         "word 0xFFFE\n"
                         "\n"
                         "511 k\n");
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    HrvContent s;
    s.reserved_indicator = "ABCDEFGHIJK";
    s.heading_size = 200;
    s.creator_name = "  padded  ";
    // The length of 3 keeps the NUL that the description wrote as \x00.
    s.modifier_revision = std::string("a\0b", 3);
    s.rr_sampling_freq = 256;
    s.ms_per_rr_unit = 3.90625f;
    s.data_table_offset = -7;
    s.freq_info_length = 16;
    s.del_mar_applications = "tab\there";
    s.patient[2] = "Doe, Jane\nline two";
    s.patient[22] = "555\\0199";
    // beat_word(interval, class) for each beat line, in order, with the marker and raw word lines
    // as bare words.
    s.words = {beat_word(100, 0),
               beat_word(128, 2),
               beat_word(7, 2),
               beat_word(0, 7),
               0xFFFF,
               0x0001,
               0xFFFF,
               beat_word(200, 5),
               0xFFFE,
               beat_word(511, 6)};
    EXPECT_EQ(m.bytes, tools::hrv_bytes(s));
}

// list.txt sits beside d.desc and supplies the beats: 90 S gives class 4.
TEST(Mkhrv, SettingsOverrideTheDescriptionAndShapeTheFile) {
    TempDir dir;
    write_file(dir / "list.txt", "100 N\n90 S\n");
    const std::string desc = "beats = list.txt\np_name = first\n";

    HrvContent s;
    s.words = {beat_word(100, 0), beat_word(90, 4)};
    s.patient[2] = "second";
    // The --set value replaces the description's p_name of "first".
    Made m = mkhrv(dir, desc, {"p_name=second"});
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    EXPECT_EQ(m.bytes, tools::hrv_bytes(s));

    // s keeps the first run's beats and its name "second", while this run's name is "first". The
    // two can still match only because patient_block=no keeps the name out of both files.
    s.end_mark = false;
    s.patient_block = false;
    s.patient_info_offset = 5000;
    // bit_cast gives this float exactly the bits that snan parses to.
    s.ms_per_rr_unit = std::bit_cast<float>(std::uint32_t{0x7FA00000});
    m = mkhrv(
        dir, desc,
        {"end_mark=no", "patient_block=no", "patient_info_offset=5000", "ms_per_rr_unit=snan"});
    // There is no status check here: a failed run leaves bytes empty, and the comparison then
    // fails.
    EXPECT_EQ(m.bytes, tools::hrv_bytes(s));

    // The same NaN is spelled as raw bits, so the output equals the previous expectation, and
    // cut=100 keeps only its first 100 bytes.
    m = mkhrv(dir, desc,
              {"cut=100", "ms_per_rr_unit=0x7FA00000", "end_mark=no", "patient_block=no",
               "patient_info_offset=5000"});
    EXPECT_EQ(m.bytes, tools::hrv_bytes(s).substr(0, 100));
}

// Each bad description must exit with 1, put its reason somewhere in stderr and leave no file.
// Only a substring of the message is checked.
TEST(Mkhrv, RejectsWhatItCannotWrite) {
    const std::pair<const char*, const char*> cases[] = {
        {"colour = red\n", "unknown key: colour"},
        {"beats:\n512 N\n", "interval outside 0-511"},
        {"beats:\n100 X\n", "unknown beat class: X"},
        {"heading_size = 40000\n", "heading_size: out of range"},
        {"ms_per_rr_unit = fast\n", "ms_per_rr_unit: not a real number"},
        {"p_name = a\\q\n", "unknown escape"},
        {"synth_beats = 10\nbeats:\n100\n", "not both"},
        {"just words\n", "not a key = value line"},
    };
    TempDir dir;
    for (const auto& [desc, reason] : cases) {
        SCOPED_TRACE(desc);
        const Made m = mkhrv(dir, desc);
        EXPECT_EQ(m.run.status, 1);
        EXPECT_NE(m.run.err.find(reason), std::string::npos) << m.run.err;
        EXPECT_EQ(m.bytes, "");
    }
    // A folder for the description writes nothing, rather than a default file.
    const ProcessResult r = run_process({kMkhrv, "-o", (dir / "out.hrv").string(), dir.path()});
    EXPECT_EQ(r.status, 1);
    // This is the system's error text for reading a directory.
    EXPECT_NE(r.err.find("Is a directory"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "out.hrv"));
}

// min_interval starts at 512, one above the largest 9-bit interval of 511, so any beat lowers it.
struct Rhythm {
    int beats = 0;
    recording::BeatStreamEnd end{};
    std::map<int, int> classes;
    double mean_bpm = 0;
    int min_interval = 512;
};

// This parses the whole file, counts beats per class and averages only the class 0 intervals in
// milliseconds (units times ms_per_rr_unit). mean_bpm is 60000 over that mean, so a mean of 800 ms
// gives 75 bpm.
Rhythm rhythm_of(const std::string& bytes) {
    std::istringstream in(bytes);
    auto rec = std::make_unique<recording::Recording>();
    Rhythm r;
    r.end = recording::read_rr_file(in, *rec).beat_stream;
    r.beats = rec->beats.beat_count;
    double normal_ms = 0;
    int normals = 0;
    for (int i = 0; i < r.beats; ++i) {
        const auto at = static_cast<std::size_t>(i);
        ++r.classes[rec->beats.beat_class[at]];
        r.min_interval = std::min(r.min_interval, rec->beats.rr_interval[at]);
        if (rec->beats.beat_class[at] == 0) {
            normal_ms += rec->beats.rr_interval[at] * double{rec->header.ms_per_rr_unit};
            ++normals;
        }
    }
    r.mean_bpm = 60000.0 / (normal_ms / normals);
    return r;
}

// The same seed must give identical bytes and another seed different ones.
TEST(Mkhrv, SynthesisedRhythmIsReproducibleAndPlausible) {
    TempDir dir;
    const std::string desc =
        "synth_beats = 6000\nstart_time = 12:00\nheart_rate = 72\nve_per_hour = 40\n"
        "sve_per_hour = 30\nartifacts_per_hour = 20\nmarkers_per_hour = 10\n";
    const Made a = mkhrv(dir, desc, {"seed=7"});
    const Made b = mkhrv(dir, desc, {"seed=7"});
    const Made c = mkhrv(dir, desc, {"seed=8"});
    ASSERT_EQ(a.run.status, 0) << a.run.err;
    EXPECT_EQ(a.bytes, b.bytes);
    EXPECT_NE(a.bytes, c.bytes);

    const Rhythm r = rhythm_of(a.bytes);
    EXPECT_EQ(r.beats, 6000);
    EXPECT_EQ(r.end, recording::BeatStreamEnd::EndMark);
    EXPECT_GE(r.min_interval, 1);
    // About 80 minutes: some tens of each event, and a midday rate near the one asked for.
    EXPECT_GT(r.mean_bpm, 60);
    EXPECT_LT(r.mean_bpm, 85);
    EXPECT_GT(r.classes.at(2), 20);  // VE
    EXPECT_GT(r.classes.at(4), 15);  // SVE
    EXPECT_GT(r.classes.at(7), 8);   // ARTIFACT
    EXPECT_GT(r.classes.at(0), 5700);
    // Marker records add words but no beats.
    const std::size_t stream_words = (a.bytes.size() - 128 - 6 - 599) / 2;
    EXPECT_GT(stream_words, 6000u);

    // With no events asked for and a 02:00 start, only normal beats can appear, at a slower rate
    // than the midday run.
    const Rhythm quiet = rhythm_of(mkhrv(dir, "synth_beats = 3000\nstart_time = 02:00\n").bytes);
    EXPECT_EQ(quiet.classes.size(), 1u);  // no events asked for: only normal beats
    EXPECT_LT(quiet.mean_bpm, rhythm_of(a.bytes).mean_bpm);  // slower at night
}

// With a million beats of 2 bytes each, the stream alone takes 2,000,000 bytes, so the patient
// block must lie beyond that.
TEST(Mkhrv, SynthesisesRecordingsLongerThanTheBeatTable) {
    // A week-long recording's worth of beats, with events and markers, and its patient block
    // after a beat stream of some megabytes.
    TempDir dir;
    const Made m = mkhrv(dir,
                         "synth_beats = 1000000\nve_per_hour = 20\nmarkers_per_hour = 2\n"
                         "p_name = Week\n");
    ASSERT_EQ(m.run.status, 0) << m.run.err;
    std::istringstream in(m.bytes);
    auto rec = std::make_unique<recording::Recording>();
    const recording::ReadReport report = recording::read_rr_header_and_patient(in, *rec);
    EXPECT_EQ(report.patient, recording::Region::Complete);
    EXPECT_EQ(rec->patient.p_name.text(), "Week");
    EXPECT_GT(rec->header.patient_info_offset, 2000000);
    // The reader skips through every beat without storing them, then reports how many it passed
    // and how the stream ended.
    recording::BeatStreamReader beats(in, rec->header);
    beats.skip_to_end();
    EXPECT_EQ(beats.end(), recording::BeatStreamEnd::EndMark);
    EXPECT_EQ(beats.beats(), 1000000);
}

// Each .desc is rebuilt into the temp folder and must match the .hrv of the same name beside it,
// byte for byte. Requiring at least two checked files keeps an empty or wrong folder from passing.
TEST(Mkhrv, SampleRecordingsAreWhatTheirDescriptionsGive) {
    const fs::path samples = SAMPLES_DIR;
    int checked = 0;
    TempDir dir;
    for (const auto& e : fs::directory_iterator(samples)) {
        if (e.path().extension() != ".desc") {
            continue;
        }
        SCOPED_TRACE(e.path().filename().string());
        fs::path committed = e.path();
        committed.replace_extension(".hrv");
        const fs::path made = dir / committed.filename().string();
        const ProcessResult r = run_process({kMkhrv, "-o", made.string(), e.path().string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(made), read_file(committed));
        ++checked;
    }
    EXPECT_GE(checked, 2);
}

}  // namespace
}  // namespace rr::testing
