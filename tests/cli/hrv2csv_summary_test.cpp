// End-to-end tests of hrv2csv --summary and --segments: the tables of several recordings,
// their rows in INPUT order whatever -j, their numbers those of the analysis library, and
// what becomes of a file that cannot be read, a private recording and a misused option.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "convert/analyse.h"
#include "tests/cli/process.h"
#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"

#include <sys/stat.h>

namespace rr::testing {
namespace {

namespace fs = std::filesystem;
using tools::beat_word;
using tools::HrvContent;

const std::string kHrv2csv = HRV2CSV_PATH;
const std::string kMkhrv = MKHRV_PATH;

ProcessResult in_dir(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), kHrv2csv);
    ProcessOptions options;
    options.cwd = dir.path();
    return run_process(args, options);
}

// A day-like recording of `beats` beats from mkhrv, with ectopic beats and artefacts.
void make_recording(const fs::path& path, int beats, int seed) {
    const ProcessResult r =
        run_process({kMkhrv, "-o", path.string(), "--set", "synth_beats=" + std::to_string(beats),
                     "--set", "seed=" + std::to_string(seed), "--set", "ve_per_hour=60", "--set",
                     "sve_per_hour=30", "--set", "artifacts_per_hour=10", "--set", "p_name=Test"});
    ASSERT_EQ(r.status, 0) << r.err;
}

// Three N beats of 781.25 ms and a VE beat, with a patient id that needs quoting.
std::string small_hrv(const std::string& id) {
    HrvContent c;
    c.words = {beat_word(100, 0), beat_word(100, 0), beat_word(100, 0), beat_word(96, 2)};
    c.patient[6] = id;             // id
    c.patient[13] = "2026/12/01";  // testdt
    return tools::hrv_bytes(c);
}

std::vector<std::string> split(std::string_view text, char sep) {
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(sep, start);
        parts.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return parts;
        }
        start = end + 1;
    }
}

// The lines of a table, without the LF that ends each (and the table).
std::vector<std::string> lines_of(const std::string& table) {
    EXPECT_TRUE(table.ends_with('\n'));
    return split(std::string_view(table).substr(0, table.size() - 1), '\n');
}

// The first field of each row: the file.
std::vector<std::string> files_of(const std::string& table) {
    std::vector<std::string> files;
    const std::vector<std::string> lines = lines_of(table);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        files.push_back(split(lines[i], ',')[0]);
    }
    return files;
}

TEST(Hrv2csvSummary, UsageErrorsExitWithTwoAndWriteNothing) {
    TempDir dir;
    write_file(dir / "a.hrv", small_hrv("P"));
    const std::vector<std::vector<std::string>> cases = {
        {"--segments", "g.csv", "a.hrv"},
        {"--summary", "-", "--segments", "-", "a.hrv"},
        {"--summary", "t.csv", "--segments", "t.csv", "a.hrv"},
        {"--summary", "s.csv", "-o", "x.csv", "a.hrv"},
        {"--summary", "s.csv", "--format", "rr", "a.hrv"},
        {"--summary", "s.csv", "--format", "csv", "a.hrv"},
        {"--summary", "s.csv", "--info", "a.hrv"},
        {"--info", "--segments", "g.csv", "a.hrv"},
        {"--summary", "s.csv", "--full-names", "a.hrv"},
        {"--no-patient", "--summary=s.csv", "a.hrv"},
        {"--summary", "s.csv", "--summary", "t.csv", "a.hrv"},
        {"--summary", "s.csv"},
        {"a.hrv", "--summary"},
        {"--summary=", "a.hrv"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ProcessResult r = in_dir(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("hrv2csv: ")) << r.err;
        EXPECT_TRUE(r.err.find("Try 'hrv2csv --help'") != std::string::npos) << r.err;
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.hrv"}));
    }
}

// The same bytes to a file and to standard output, whatever the number of workers, the rows
// in the order of the INPUTs (a file named twice has two rows).
TEST(Hrv2csvSummary, RowsKeepTheOrderOfTheInputsWhateverTheWorkers) {
    TempDir dir;
    std::vector<std::string> inputs;
    for (int i = 0; i < 7; ++i) {
        const std::string name = "rec" + std::to_string(i) + ".hrv";
        make_recording(dir / name, 1500 + 400 * i, i + 1);
        inputs.push_back(name);
    }
    inputs.push_back("rec2.hrv");
    std::vector<std::string> reversed(inputs.rbegin(), inputs.rend());

    std::vector<std::string> args = {"--summary", "-", "-j", "1", "--quiet"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ProcessResult one = in_dir(dir, args);
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.err, "");
    EXPECT_EQ(files_of(one.out), inputs);

    args = {"--summary", "s.csv", "--segments", "g.csv", "-j", "4"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ProcessResult four = in_dir(dir, args);
    ASSERT_EQ(four.status, 0) << four.err;
    EXPECT_EQ(four.out, "");
    EXPECT_EQ(read_file(dir / "s.csv"), one.out);

    args = {"--summary", "s2.csv", "--segments", "-", "-j", "3"};
    args.insert(args.end(), reversed.begin(), reversed.end());
    const ProcessResult back = in_dir(dir, args);
    ASSERT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(files_of(read_file(dir / "s2.csv")), reversed);
    // Each recording's segments together, numbered from 0, in INPUT order.
    const std::string segments = read_file(dir / "g.csv");
    std::vector<std::string> order;
    std::vector<std::string> lines = lines_of(segments);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> f = split(lines[i], ',');
        if (f[1] == "0") {
            order.push_back(f[0]);
        }
    }
    EXPECT_EQ(order, inputs);
    // The segments of the reversed run are the same rows, recording by recording.
    EXPECT_EQ(lines_of(back.out).size(), lines.size());
    EXPECT_EQ(lines_of(back.out)[0], lines[0]);
}

// Every number of the tables is the library's value for the same file, to 4 decimals; an
// empty field exactly where the library has no value.
TEST(Hrv2csvSummary, NumbersAreTheLibrarysValues) {
    TempDir dir;
    make_recording(dir / "day.hrv", 20000, 7);
    const ProcessResult r = in_dir(dir, {"--summary", "s.csv", "--segments", "g.csv", "day.hrv"});
    ASSERT_EQ(r.status, 0) << r.err;
    const convert::Analysed a = convert::analyse(dir / "day.hrv");
    ASSERT_TRUE(a.ok());
    const hrv::Summary& s = a.analysis.summary;
    ASSERT_TRUE(s.spectral_segments && *s.spectral_segments > 10);

    const auto check = [](const std::string& field, std::optional<double> v, const char* name) {
        SCOPED_TRACE(name);
        if (!v) {
            EXPECT_EQ(field, "");
            return;
        }
        ASSERT_FALSE(field.empty());
        char* end = nullptr;
        const double read = std::strtod(field.c_str(), &end);
        EXPECT_EQ(*end, '\0');
        EXPECT_LE(std::abs(read - *v), 0.00005 + 1e-12 * std::abs(*v)) << field;
    };
    const auto count = [](std::optional<std::int64_t> v) {
        return v ? std::optional<double>(static_cast<double>(*v)) : std::nullopt;
    };

    const std::vector<std::string> lines = lines_of(read_file(dir / "s.csv"));
    ASSERT_EQ(lines.size(), 2u);
    const std::vector<std::string> f = split(lines[1], ',');
    ASSERT_EQ(f.size(), 32u);
    EXPECT_EQ(f[0], "day.hrv");
    check(f[3], count(s.beats), "beats");
    check(f[4], s.duration_s, "duration_s");
    for (std::size_t k = 0; k < 8; ++k) {
        check(f[5 + k], count(s.count[k]), "count");
    }
    const std::optional<double> rest[] = {
        count(s.nn), s.nn_pct,        s.mean_nn_ms,  s.sdnn_ms,
        s.sdann_ms,  s.sdnn_index_ms, s.rmssd_ms,    count(s.nn50),
        s.pnn50_pct, s.hrv_ti,        s.mean_hr_bpm, count(s.spectral_segments),
        s.vlf_ms2,   s.lf_ms2,        s.hf_ms2,      s.total_ms2,
        s.lf_hf,     s.lf_nu,         s.hf_nu};
    for (std::size_t k = 0; k < std::size(rest); ++k) {
        check(f[13 + k], rest[k], "summary column");
    }

    const std::vector<std::string> rows = lines_of(read_file(dir / "g.csv"));
    ASSERT_EQ(rows.size(), a.analysis.segments.size() + 1);
    for (std::size_t i = 0; i < a.analysis.segments.size(); ++i) {
        const hrv::Segment& g = a.analysis.segments[i];
        const std::vector<std::string> c = split(rows[i + 1], ',');
        ASSERT_EQ(c.size(), 15u);
        const std::optional<double> values[] = {
            count(g.segment), g.start_s,   count(g.nn),
            g.mean_nn_ms,     g.sdnn_ms,   g.rmssd_ms,
            count(g.nn50),    g.pnn50_pct, g.spectral ? 1.0 : 0.0,
            g.vlf_ms2,        g.lf_ms2,    g.hf_ms2,
            g.total_ms2,      g.lf_hf};
        for (std::size_t k = 0; k < std::size(values); ++k) {
            check(c[1 + k], values[k], "segment column");
        }
    }
}

// A file that cannot be read has its line and no row; the others are written, status 1.
TEST(Hrv2csvSummary, AFileThatCannotBeReadLeavesOnlyItsRowOut) {
    TempDir dir;
    write_file(dir / "a.hrv", small_hrv("Doe, \"J\""));
    write_file(dir / "b.hrv", small_hrv("B"));
    fs::create_directory(dir / "folder.hrv");
    for (const char* jobs : {"1", "2"}) {
        SCOPED_TRACE(jobs);
        const ProcessResult r = in_dir(
            dir, {"-j", jobs, "--summary", "-", "a.hrv", "missing.hrv", "folder.hrv", "b.hrv"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(timeless(r.err),
                  "hrv2csv: missing.hrv: cannot open: No such file or directory\n"
                  "hrv2csv: folder.hrv: not a regular file\n"
                  "hrv2csv: 2 files analysed, 8 beats, 2 failed, T s\n");
        const std::string empty_spectrum = ",,,,,,,";
        std::string rows =
            "a.hrv,\"Doe, \"\"J\"\"\",2026/12/01 ,4,3.0938,3,0,1,0,0,0,0,0,2,50.0000,"
            "781.2500,0.0000,,0.0000,0.0000,0,0.0000,1.0000,76.8000,0";
        rows += empty_spectrum;
        rows +=
            "\nb.hrv,B,2026/12/01 ,4,3.0938,3,0,1,0,0,0,0,0,2,50.0000,"
            "781.2500,0.0000,,0.0000,0.0000,0,0.0000,1.0000,76.8000,0";
        rows += empty_spectrum;
        rows += "\n";
        EXPECT_EQ(r.out.substr(r.out.find('\n') + 1), rows);
    }
    // (3093.75 ms; two NN of 781.25 ms, one pair with d = 0, all in one segment.)
    // Nothing readable: the table is still written, with its header alone.
    const ProcessResult r = in_dir(dir, {"--quiet", "--summary", "s.csv", "missing.hrv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hrv2csv: missing.hrv: cannot open: No such file or directory\n");
    EXPECT_TRUE(read_file(dir / "s.csv").starts_with("file,patient_id,start,beats,"));
    EXPECT_EQ(lines_of(read_file(dir / "s.csv")).size(), 1u);
}

// A new table is no more readable than the most private of its recordings; a table never
// takes the place of one of them.
TEST(Hrv2csvSummary, ATableKeepsItsRecordingsPrivateAndNeverReplacesOne) {
    TempDir dir;
    write_file(dir / "open.hrv", small_hrv("O"));
    write_file(dir / "private.hrv", small_hrv("P"));
    fs::permissions(dir / "open.hrv", fs::perms(0644));
    fs::permissions(dir / "private.hrv", fs::perms(0600));
    ProcessResult r = in_dir(
        dir, {"--quiet", "--summary", "s.csv", "--segments", "g.csv", "open.hrv", "private.hrv"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* table : {"s.csv", "g.csv"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir / table).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << table;
    }
    r = in_dir(dir, {"--quiet", "--summary", "open.csv", "open.hrv"});
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat((dir / "open.csv").c_str(), &st), 0);
    const mode_t umask = ::umask(0);
    ::umask(umask);  // the child's, inherited
    EXPECT_EQ(st.st_mode & 0777, 0644u & ~umask);

    const std::string before = read_file(dir / "private.hrv");
    fs::create_hard_link(dir / "private.hrv", dir / "link.csv");
    r = in_dir(dir, {"--quiet", "--summary", "link.csv", "open.hrv", "private.hrv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hrv2csv: link.csv: would overwrite an INPUT\n");
    EXPECT_EQ(read_file(dir / "private.hrv"), before);
}

// The worked example of the manual page and docs/hrv.md, as the program writes it.
TEST(Hrv2csvSummary, TheManualsWorkedExample) {
    HrvContent c;
    c.ms_per_rr_unit = 8.0f;
    c.words = {beat_word(100, 0), beat_word(105, 0), beat_word(95, 0),
               beat_word(104, 0), beat_word(70, 2),  beat_word(130, 0),
               beat_word(98, 0),  beat_word(102, 0), beat_word(100, 0)};
    TempDir dir;
    write_file(dir / "example.hrv", tools::hrv_bytes(c));
    const ProcessResult r = in_dir(dir, {"--summary", "-", "example.hrv"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines_of(r.out).at(1),
              "example.hrv,,,9,7.2320,8,0,1,0,0,0,0,0,6,66.6667,805.3333,30.2170,,30.2170,"
              "56.7098,2,50.0000,6.0000,74.5033,0,,,,,,,");
}

// Every beat is read: a recording past the 200000 beats of a conversion has them all, and
// no warning that some were left out.
TEST(Hrv2csvSummary, EveryBeatOfALongRecordingIsAnalysed) {
    TempDir dir;
    make_recording(dir / "long.hrv", 230000, 3);
    const ProcessResult r = in_dir(dir, {"--summary", "-", "long.hrv"});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(split(lines[1], ',')[3], "230000");
}

}  // namespace
}  // namespace rr::testing
