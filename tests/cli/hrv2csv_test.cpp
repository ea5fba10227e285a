// End-to-end tests of hrv2csv: the built program runs on fixture files in a fresh folder,
// and its files, standard output, standard error and exit status are compared byte for byte.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/field_display.h"
#include "export/csv_writer.h"
#include "export/series_writer.h"
#include "recording/rr_reader.h"
#include "tests/cli/expected_csv.h"
#include "tests/cli/process.h"
#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"

#include <sys/stat.h>
#include <unistd.h>

namespace rr::testing {
namespace {

namespace fs = std::filesystem;
using tools::beat_word;
using tools::HrvContent;

// Paths of the two built programs, given as macros when the tests are compiled; mkhrv builds the
// synthetic recordings that are too long to write out here.
const std::string kHrv2csv = HRV2CSV_PATH;
const std::string kMkhrv = MKHRV_PATH;

// Puts the program's path in front, so callers pass only the arguments; args is taken by value, so
// the insert changes only this copy.
ProcessResult hrv2csv(std::vector<std::string> args, const ProcessOptions& options = {}) {
    args.insert(args.begin(), kHrv2csv);
    return run_process(args, options);
}

// Runs in the test's folder, so relative INPUT names and auto-save outputs land there; options is
// a copy, so setting cwd leaves the caller's ProcessOptions (limited, full, quick) unchanged and
// reusable.
ProcessResult in_dir(const TempDir& dir, std::vector<std::string> args,
                     ProcessOptions options = {}) {
    options.cwd = dir.path();
    return hrv2csv(std::move(args), options);
}

// A small recording: three beats, a few patient texts.
HrvContent small_content() {
    HrvContent s;
    // Worked values, as kSmallCsv shows them: 100 units give 781.25 ms and 128 units give 1000 ms,
    // so one unit is 7.8125 ms by default; the type codes 0, 2 and 7 come out as N, V and A, and
    // the last beat's interval is 0.
    s.words = {beat_word(100, 0), beat_word(128, 2), beat_word(0, 7)};
    s.patient[0] = "R-17";        // report
    s.patient[2] = "Doe, Jane";   // p_name: the comma is written unchanged
    s.patient[8] = "54";          // age
    s.patient[22] = "0123-4567";  // h_phone
    return s;
}

std::string small_hrv() {
    return tools::hrv_bytes(small_content());
}

// The expected export of small_hrv: 23 patient rows with the name padded to nine characters, then
// one row per beat with the interval right-aligned in ten characters and four decimals, each row
// ending in CR LF. Many tests compare against it byte for byte.
constexpr const char* kSmallCsv =
    "report   ,R-17\r\n"
    "doc      ,\r\n"
    "p_name   ,Doe, Jane\r\n"
    "street   ,\r\n"
    "city     ,\r\n"
    "phone    ,\r\n"
    "id       ,\r\n"
    "dob      ,\r\n"
    "age      ,54\r\n"
    "sex      ,\r\n"
    "height   ,\r\n"
    "weight   ,\r\n"
    "rprtdt   ,\r\n"
    "testdt   ,\r\n"
    "indk     ,\r\n"
    "meds     ,\r\n"
    "st_tim   ,\r\n"
    "mode     ,\r\n"
    "version  ,\r\n"
    "hospital ,\r\n"
    "h_street ,\r\n"
    "h_city   ,\r\n"
    "h_phone  ,0123-4567\r\n"
    "  781.2500,N\r\n"
    " 1000.0000,V\r\n"
    "    0.0000,A\r\n";

// A recording whose export is an invalid operation: a signalling NaN calibration.
std::string snan_hrv() {
    HrvContent s = small_content();
    s.ms_per_rr_unit = std::bit_cast<float>(std::uint32_t{0x7FA00000});
    return tools::hrv_bytes(s);
}

// The lines of a program's output, without their line ends.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    // Splits on LF only: a CR before it stays in the line, and a last line without an LF is still
    // returned.
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

bool contains(const std::string& text, const std::string& piece) {
    return text.find(piece) != std::string::npos;
}

// With no -o and the default format, the output takes the INPUT's name with its extension replaced
// by .csv; a single INPUT writes nothing to standard error, not even the run's summary line.
TEST(Hrv2csv, WritesTheWindowsCsvBesideTheInputByDefault) {
    TempDir dir;
    write_file(dir / "rec01.hrv", small_hrv());
    const ProcessResult r = in_dir(dir, {"rec01.hrv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir / "rec01.csv"), kSmallCsv);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"rec01.hrv", "rec01.csv"}));
}

TEST(Hrv2csv, OptionsGiveTheWindowsExportForTheSameOptions) {
    // Each case pairs command-line flags with the in-process options that must give the same
    // bytes; by the cases, the first ExportOptions field is set by --full-names and the second is
    // cleared by --no-patient.
    struct Case {
        std::vector<std::string> flags;
        csv::ExportOptions options;
        const char* last_row;
    };
    // The last rows show the one change --full-names makes to small.hrv: the artefact's code A
    // becomes ARTIFACT, right-aligned.
    const Case cases[] = {
        {{}, {0, 1}, "    0.0000,A\r\n"},
        {{"--full-names"}, {1, 1}, "    0.0000,    ARTIFACT\r\n"},
        {{"--no-patient"}, {0, 0}, "    0.0000,A\r\n"},
        {{"--no-patient", "--full-names", "--format=csv"}, {1, 0}, "    0.0000,    ARTIFACT\r\n"},
    };
    // A day of synthetic rhythm with ectopic beats, artifacts and marker records.
    TempDir dir;
    // Generated through mkhrv so that it also holds ectopic beats, artefacts and marker records,
    // which small_hrv lacks.
    const ProcessResult made = run_process(
        {kMkhrv, "-o", (dir / "day.hrv").string(), "--set", "synth_beats=20000", "--set",
         "ve_per_hour=40", "--set", "sve_per_hour=30", "--set", "artifacts_per_hour=10", "--set",
         "markers_per_hour=4", "--set", "p_name=Roe\\nRichard"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string day = read_file(dir / "day.hrv");
    write_file(dir / "small.hrv", small_hrv());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.flags));
        std::vector<std::string> args = c.flags;
        args.insert(args.end(), {"small.hrv", "day.hrv"});
        const ProcessResult r = in_dir(dir, args);
        EXPECT_EQ(r.status, 0) << r.err;
        // Two files converted: 20003 beats is small.hrv's 3 plus day.hrv's 20000.
        EXPECT_EQ(timeless(r.err), "hrv2csv: 2 files converted, 20003 beats, 0 failed, T s\n");
        const std::string small = read_file(dir / "small.csv");
        // expected_csv forms the reference export in-process from the same bytes, so the check
        // holds for whatever mkhrv generated.
        EXPECT_EQ(small, expected_csv(small_hrv(), c.options));
        EXPECT_TRUE(small.ends_with(c.last_row));
        EXPECT_EQ(read_file(dir / "day.csv"), expected_csv(day, c.options));
    }
}

TEST(Hrv2csv, PlainSeriesGoBesideTheCsvWithoutReplacingIt) {
    TempDir dir;
    write_file(dir / "rec01.hrv", small_hrv());
    write_file(dir / "rec01.csv", "the CSV of an earlier run\r\n");
    // Each run with and without --no-patient writes the same series files: the plain series hold
    // no patient rows, and every run replaces the series file of the previous one.
    for (const std::vector<std::string>& flags : {std::vector<std::string>{}, {"--no-patient"}}) {
        SCOPED_TRACE(::testing::PrintToString(flags));
        std::vector<std::string> rr = {"--format", "rr", "rec01.hrv"};
        std::vector<std::string> time_rr = {"--format=time-rr", "rec01.hrv"};
        rr.insert(rr.end(), flags.begin(), flags.end());
        time_rr.insert(time_rr.end(), flags.begin(), flags.end());
        EXPECT_EQ(in_dir(dir, rr).status, 0);
        EXPECT_EQ(in_dir(dir, time_rr).status, 0);
        // The rr series is the intervals alone, one per LF-ended line; time-rr adds the running
        // time in seconds: 0.78125, then 0.78125 + 1.0 = 1.78125, and the artefact's 0 ms leaves
        // it at 1.78125.
        EXPECT_EQ(read_file(dir / "rec01.rr.txt"), "781.2500\n1000.0000\n0.0000\n");
        EXPECT_EQ(read_file(dir / "rec01.time-rr.txt"),
                  "0.7812500\t781.2500\tN\n1.7812500\t1000.0000\tV\n1.7812500\t0.0000\tA\n");
    }
    // --full-names changes only the code column of the time-rr series.
    EXPECT_EQ(in_dir(dir, {"--format", "time-rr", "--full-names", "rec01.hrv"}).status, 0);
    EXPECT_EQ(
        read_file(dir / "rec01.time-rr.txt"),
        "0.7812500\t781.2500\tNORMAL\n1.7812500\t1000.0000\tVE\n1.7812500\t0.0000\tARTIFACT\n");
    // The CSV of the earlier run survives every series run, since the series go to the .rr.txt and
    // .time-rr.txt names.
    EXPECT_EQ(read_file(dir / "rec01.csv"), "the CSV of an earlier run\r\n");
}

TEST(Hrv2csv, AutoSaveNamesReplaceTheExtension) {
    // Only the last extension is replaced, whatever its case, and .csv is added where there is
    // none; a trailing dot counts as an empty extension, and a dot in a folder name is not an
    // extension.
    const std::pair<const char*, const char*> cases[] = {
        {"rec01.hrv", "rec01.csv"},
        {"REC02.HRV", "REC02.csv"},
        {"rec.03.hrv", "rec.03.csv"},
        {"rec04", "rec04.csv"},
        {"rec05.hrv.bak", "rec05.hrv.csv"},
        {"rec06.", "rec06.csv"},
        {"sub.d/rec07.hrv", "sub.d/rec07.csv"},
    };
    TempDir dir;
    fs::create_directory(dir / "sub.d");
    std::vector<std::string> inputs;
    for (const auto& [input, output] : cases) {
        write_file(dir / input, small_hrv());
        inputs.emplace_back(input);
    }
    // An existing output of that name is replaced without a message.
    write_file(dir / "rec01.csv", "stale");  // replaced
    const ProcessResult r = in_dir(dir, inputs);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& [input, output] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(read_file(dir / output), kSmallCsv);
    }
    // 13 names: the six top-level INPUTs, their six outputs, and sub.d itself; rec07 and its CSV
    // lie inside sub.d and are not counted.
    EXPECT_EQ(names_in(dir.path()).size(), 2 * std::size(cases) - 1);  // sub.d holds rec07
}

TEST(Hrv2csv, OutputOptionWritesThatFileOrStandardOutput) {
    TempDir dir;
    write_file(dir / "rec01.hrv", small_hrv());
    fs::create_directory(dir / "out");

    // With -o the auto-save file is not written.
    ProcessResult r = in_dir(dir, {"-o", "out/named.txt", "rec01.hrv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "out/named.txt"), kSmallCsv);
    EXPECT_FALSE(fs::exists(dir / "rec01.csv"));

    // -o may follow the INPUT, and "-" sends the export to standard output with nothing on
    // standard error.
    r = in_dir(dir, {"rec01.hrv", "-o", "-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kSmallCsv);
    EXPECT_EQ(r.err, "");

    // The attached form -o- also names standard output, here with the rr format.
    r = in_dir(dir, {"-o-", "--format", "rr", "rec01.hrv"});
    EXPECT_EQ(r.out, "781.2500\n1000.0000\n0.0000\n");
    // None of the three runs created rec01.csv; named.txt lies inside out and is not listed.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"rec01.hrv", "out"}));
}

TEST(Hrv2csv, RefusesAnOutputThatIsItsInput) {
    TempDir dir;
    const std::string hrv = small_hrv();
    // x.csv holds recording bytes: as an INPUT, its auto-save name is x.csv itself.
    write_file(dir / "x.csv", hrv);
    write_file(dir / "y.hrv", hrv);
    fs::create_symlink("y.hrv", dir / "link.csv");
    fs::create_hard_link(dir / "y.hrv", dir / "hard.csv");
    // Each case names the input file again as the output: in another spelling, by an absolute
    // path, through a symbolic link or through a hard link. Every one must give status 1 and a
    // message naming the last argument as given.
    const std::vector<std::vector<std::string>> cases = {
        {"x.csv"},  // its auto-save name is itself
        {"./x.csv"},
        {"-o", "y.hrv", "y.hrv"},
        {"-o", "./sub/../y.hrv", "y.hrv"},
        {"-o", (dir / "y.hrv").string(), "y.hrv"},
        {"-o", "link.csv", "y.hrv"},  // a link to the input is followed
        {"-o", "hard.csv", "y.hrv"},  // another name of the same file
        {"link.csv"},                 // the input is a link named like its output
    };
    // sub exists only so that ./sub/../y.hrv resolves to y.hrv; it is made before the snapshot, so
    // it belongs to before.
    fs::create_directory(dir / "sub");
    const std::set<std::string> before = names_in(dir.path());
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ProcessResult r = in_dir(dir, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "hrv2csv: " + args.back() + ": would overwrite its input\n");
        EXPECT_EQ(read_file(dir / "x.csv"), hrv);
        EXPECT_EQ(read_file(dir / "y.hrv"), hrv);
        // The link is still a link: no run replaced it with a regular file.
        EXPECT_TRUE(fs::is_symlink(dir / "link.csv"));
        EXPECT_EQ(names_in(dir.path()), before);
    }
}

TEST(Hrv2csv, AnotherCaseOfTheExtensionIsRefusedOnlyWhereItNamesTheSameFile) {
    TempDir dir;
    write_file(dir / "x.CSV", small_hrv());
    // On a file system that ignores case, x.csv is x.CSV itself.
    const bool folds_case = fs::exists(dir / "x.csv");
    const ProcessResult r = in_dir(dir, {"x.CSV"});
    if (folds_case) {
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "hrv2csv: x.CSV: would overwrite its input\n");
        EXPECT_EQ(read_file(dir / "x.CSV"), small_hrv());
    } else {
        // On a case-sensitive file system x.csv is a new file beside the INPUT, and the INPUT
        // stays as it was.
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(read_file(dir / "x.csv"), kSmallCsv);
        EXPECT_EQ(read_file(dir / "x.CSV"), small_hrv());
    }
}

TEST(Hrv2csv, TwoInputsWithOneOutputStopTheRunBeforeAnythingIsWritten) {
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    // Each case gives two INPUTs one output: a.hrv and a.HRV both become a.csv, a name given
    // twice, a path through sub/.., a folder link to sub, and an output that is itself an INPUT.
    // The message names the later INPUT, then the earlier one, then the output as the later one
    // spells it.
    const Case cases[] = {
        {{"a.hrv", "a.HRV", "b.hrv"}, "hrv2csv: a.HRV: same output as a.hrv: a.csv\n"},
        {{"b.hrv", "a.hrv", "a.hrv"}, "hrv2csv: a.hrv: same output as a.hrv: a.csv\n"},
        {{"a.hrv", "b.hrv", "./sub/../a.hrv"},
         "hrv2csv: ./sub/../a.hrv: same output as a.hrv: ./sub/../a.csv\n"},
        {{"sub/c.hrv", "link/c.hrv"},
         "hrv2csv: link/c.hrv: same output as sub/c.hrv: link/c.csv\n"},
        {{"--format", "rr", "b.hrv", "a.HRV", "a.hrv"},
         "hrv2csv: a.hrv: same output as a.HRV: a.rr.txt\n"},
        {{"a.hrv", "a.csv"}, "hrv2csv: a.hrv: its output a.csv would overwrite the INPUT a.csv\n"},
    };
    TempDir dir;
    fs::create_directory(dir / "sub");
    // link is a folder link to sub, so link/c.hrv and sub/c.hrv are one file with one output.
    fs::create_directory_symlink("sub", dir / "link");
    for (const char* name : {"a.hrv", "a.HRV", "b.hrv", "a.csv", "sub/c.hrv"}) {
        write_file(dir / name, small_hrv());
    }
    const std::set<std::string> before = names_in(dir.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const ProcessResult r = in_dir(dir, c.args);
        EXPECT_EQ(r.status, 1);
        // The whole run stops: even b.hrv, which clashes with nothing, gets no CSV, so the folder
        // listings match the snapshot.
        EXPECT_EQ(r.err, std::string(c.err) + "hrv2csv: nothing was converted\n");
        EXPECT_EQ(names_in(dir.path()), before);
        EXPECT_EQ(names_in(dir / "sub"), std::set<std::string>{"c.hrv"});
    }
}

TEST(Hrv2csv, AFailureLeavesNoOutputAndAnExistingOneUntouched) {
    TempDir dir;
    write_file(dir / "bad.hrv", snan_hrv());
    for (const char* format : {"csv", "rr", "time-rr"}) {
        SCOPED_TRACE(format);
        ProcessResult r = in_dir(dir, {"--format", format, "bad.hrv"});
        EXPECT_EQ(r.status, 1);
        // A signalling NaN for a calibration is no recorder's: it is said first.
        EXPECT_EQ(r.err,
                  "hrv2csv: bad.hrv: warning: does not look like an R-R data file; converted all "
                  "the same\n"
                  "hrv2csv: bad.hrv: invalid floating-point operation\n");
        // No partial output is left behind after the failure, in any format.
        EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"bad.hrv"});

        // With -o naming an existing file, the failure leaves its contents as they were; kept.txt
        // is removed at the end of each pass, so the next format starts from bad.hrv alone.
        write_file(dir / "kept.txt", "an earlier output\n");
        r = in_dir(dir, {"--format", format, "-o", "kept.txt", "bad.hrv"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(read_file(dir / "kept.txt"), "an earlier output\n");
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"bad.hrv", "kept.txt"}));
        fs::remove(dir / "kept.txt");
    }
}

TEST(Hrv2csv, StandardOutputOfAFailingInputGetsNothing) {
    TempDir dir;
    write_file(dir / "bad.hrv", snan_hrv());
    // The same holds for a file that fails on reading: standard output stays empty, and the
    // message begins with the INPUT's name.
    for (const char* input : {"bad.hrv", "missing.hrv"}) {
        const ProcessResult r = in_dir(dir, {"-o", "-", input});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("hrv2csv: " + std::string(input) + ": ")) << r.err;
    }
}

// A CSV of about 250 kB, large enough to cross a file-size limit.
std::string long_hrv() {
    // 20000 beats of 781.25 ms, 14 bytes per CSV row, make 280000 bytes of rows after the patient
    // rows, well past the 64 KiB limit used below.
    HrvContent s = small_content();
    // assign replaces small_content's three words, so only these beats remain; the patient rows
    // are still small_content's.
    s.words.assign(20000, beat_word(100, 0));
    return tools::hrv_bytes(s);
}

TEST(Hrv2csv, WriteErrorsFailTheInputAndLeaveTheTargetAsItWas) {
    TempDir dir;
    write_file(dir / "long.hrv", long_hrv());
    write_file(dir / "long.csv", "an earlier output\r\n");
    write_file(dir / "plain", "a regular file\n");

    ProcessOptions limited;
    // The size limit makes the write fail partway; the earlier long.csv must still read the same
    // after the failed run.
    limited.file_size_limit = 64 * 1024;
    ProcessResult r = in_dir(dir, {"long.hrv"}, limited);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hrv2csv: long.hrv: write error on long.csv: File too large\n");
    EXPECT_EQ(read_file(dir / "long.csv"), "an earlier output\r\n");

    // /dev/full accepts the open and fails the writes with "No space left on device".
    r = in_dir(dir, {"-o", "/dev/full", "long.hrv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hrv2csv: long.hrv: write error on /dev/full: No space left on device\n");

    // plain is a regular file, so a path through it fails when the output is created, with "Not a
    // directory".
    r = in_dir(dir, {"-o", "plain/x.csv", "long.hrv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hrv2csv: long.hrv: cannot create plain/x.csv: Not a directory\n");

    // stdout_to points the child's standard output at /dev/full, so writing the export there
    // fails.
    ProcessOptions full;
    full.stdout_to = "/dev/full";
    for (const char* input : {"long.hrv", "long.csv"}) {
        // long.csv is no .hrv file, but every byte string is a recording: it converts.
        SCOPED_TRACE(input);
        r = in_dir(dir, {"-o", "-", "--quiet", input}, full);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "hrv2csv: " + std::string(input) +
                             ": write error on standard output: No space left on device\n");
    }
    // None of these runs leaves a temporary or partial file in the folder.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"long.hrv", "long.csv", "plain"}));
}

TEST(Hrv2csv, OneFailingInputDoesNotStopTheOthers) {
    TempDir dir;
    write_file(dir / "a.hrv", small_hrv());
    write_file(dir / "bad.hrv", snan_hrv());
    write_file(dir / "c.hrv", small_hrv());
    fs::create_directory(dir / "folder.hrv");
    // Failures of every kind among good INPUTs: a missing file, a failing conversion and a folder.
    // a.hrv and c.hrv still convert; the summary line counts 2 converted, 6 beats (3 + 3) and 3
    // failed.
    const ProcessResult r = in_dir(dir, {"a.hrv", "missing.hrv", "bad.hrv", "folder.hrv", "c.hrv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        timeless(r.err),
        "hrv2csv: missing.hrv: cannot open: No such file or directory\n"
        "hrv2csv: bad.hrv: warning: does not look like an R-R data file; converted all the same\n"
        "hrv2csv: bad.hrv: invalid floating-point operation\n"
        "hrv2csv: folder.hrv: not a regular file\n"
        "hrv2csv: 2 files converted, 6 beats, 3 failed, T s\n");
    EXPECT_EQ(read_file(dir / "a.csv"), kSmallCsv);
    EXPECT_EQ(read_file(dir / "c.csv"), kSmallCsv);
    EXPECT_FALSE(fs::exists(dir / "bad.csv"));
    EXPECT_FALSE(fs::exists(dir / "missing.csv"));
}

TEST(Hrv2csv, UsageErrorsExitWithTwoAndWriteNothing) {
    TempDir dir;
    write_file(dir / "a.hrv", small_hrv());
    write_file(dir / "b.hrv", small_hrv());
    // Each case is a usage error: no INPUT, an unknown option, an unknown format, one -o for two
    // INPUTs, zero workers, --info with an export option, and "-" as an INPUT name.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--fast", "a.hrv"},
        {"--format", "tsv", "a.hrv"},
        {"-o", "out.csv", "a.hrv", "b.hrv"},
        {"-j", "0", "a.hrv"},
        {"--info", "--full-names", "a.hrv"},
        {"-"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ProcessResult r = in_dir(dir, args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("hrv2csv: ")) << r.err;
        EXPECT_TRUE(contains(r.err, "Usage: hrv2csv")) << r.err;
        EXPECT_TRUE(contains(r.err, "Try 'hrv2csv --help'")) << r.err;
        EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.hrv", "b.hrv"}));
    }
}

TEST(Hrv2csv, HelpAndVersionGoToStandardOutput) {
    ProcessResult r = hrv2csv({"--version"});
    EXPECT_EQ(r.status, 0);
    // The version line and the help text go to standard output with status 0.
    EXPECT_EQ(r.out, "hrv2csv 1.01\n");
    EXPECT_EQ(r.err, "");

    r = hrv2csv({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Which tools read which format.
    for (const char* piece :
         {"Usage: hrv2csv", "--format csv|rr|time-rr", "Kubios", "RHRV", "LoadBeatRR", "HRVTool",
          "NeuroKit2", ".rr.txt", ".time-rr.txt", "--info", "Exit status"}) {
        EXPECT_TRUE(contains(r.out, piece)) << piece;
    }
    ProcessOptions full;
    full.stdout_to = "/dev/full";
    // Help written to a full device fails with status 1 and a write error, rather than succeeding
    // silently.
    r = hrv2csv({"--help"}, full);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hrv2csv: write error on standard output: No space left on device\n");
}

TEST(Hrv2csv, ARunOfSeveralInputsEndsWithItsSummaryUnlessQuiet) {
    TempDir dir;
    write_file(dir / "a.hrv", small_hrv());
    write_file(dir / "long.hrv", long_hrv());
    write_file(dir / "bad.hrv", snan_hrv());
    // Warnings and failures first, in INPUT order whatever the workers; the summary last.
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(jobs);
        // bad.hrv comes first on the command line, so its messages come first with one worker or
        // three; the summary counts a.hrv and long.hrv: 3 + 20000 = 20003 beats.
        const ProcessResult r = in_dir(dir, {"-j", jobs, "bad.hrv", "a.hrv", "long.hrv"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(timeless(r.err),
                  "hrv2csv: bad.hrv: warning: does not look like an R-R data file; converted all "
                  "the same\n"
                  "hrv2csv: bad.hrv: invalid floating-point operation\n"
                  "hrv2csv: 2 files converted, 20003 beats, 1 failed, T s\n");
    }
    // One INPUT: its own messages say it all.
    ProcessResult r = in_dir(dir, {"a.hrv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // --quiet drops bad.hrv's warning and the summary line but keeps its failure.
    r = in_dir(dir, {"--quiet", "bad.hrv", "a.hrv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hrv2csv: bad.hrv: invalid floating-point operation\n");
}

TEST(Hrv2csv, OnlyRegularFilesAreReadAndNothingBlocks) {
    TempDir dir;
    // A FIFO with no writer: opening it to read would block.
    ASSERT_EQ(::mkfifo((dir / "pipe.hrv").c_str(), 0600), 0);
    ProcessOptions quick;
    // The timeout bounds each run, so a hang would show as a killed child instead of a stuck test.
    quick.timeout_seconds = 20;
    // /dev/zero never ends and /dev/null is empty; both are devices and are refused like the FIFO.
    const ProcessResult r = in_dir(dir, {"pipe.hrv", "/dev/zero", "/dev/null"}, quick);
    EXPECT_EQ(r.status, 1);  // not 128 + SIGKILL: nothing hung
    EXPECT_EQ(timeless(r.err),
              "hrv2csv: pipe.hrv: not a regular file\n"
              "hrv2csv: /dev/zero: not a regular file\n"
              "hrv2csv: /dev/null: not a regular file\n"
              "hrv2csv: 0 files converted, 0 beats, 3 failed, T s\n");
    // --info applies the same check before reading.
    const ProcessResult info = in_dir(dir, {"--info", "pipe.hrv"}, quick);
    EXPECT_EQ(info.status, 1);
    EXPECT_EQ(info.err, "hrv2csv: pipe.hrv: not a regular file\n");
    EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"pipe.hrv"});
}

TEST(Hrv2csv, AnOutputNameTakenByAFifoIsRefusedInsteadOfWaitingForAReader) {
    // Nobody reads the FIFO: opening it for writing would wait for ever, and the whole run
    // with it. An INPUT whose auto-save name is one fails; the others still convert.
    TempDir dir;
    write_file(dir / "a.hrv", small_hrv());
    write_file(dir / "b.hrv", small_hrv());
    // The FIFOs take the names that a.hrv's CSV and b.hrv's rr series would be written to.
    ASSERT_EQ(::mkfifo((dir / "a.csv").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "b.rr.txt").c_str(), 0600), 0);
    ProcessOptions quick;
    quick.timeout_seconds = 20;
    ProcessResult r = in_dir(dir, {"a.hrv", "b.hrv"}, quick);
    EXPECT_EQ(r.status, 1);  // not 128 + SIGKILL: nothing hung
    EXPECT_EQ(timeless(r.err),
              "hrv2csv: a.hrv: cannot write a.csv: not a regular file\n"
              "hrv2csv: 1 file converted, 3 beats, 1 failed, T s\n");
    EXPECT_EQ(read_file(dir / "b.csv"), kSmallCsv);

    // With the rr format the clash moves to b.hrv, a.csv is left a FIFO untouched, and two workers
    // give the same message.
    r = in_dir(dir, {"--format", "rr", "-j", "2", "a.hrv", "b.hrv"}, quick);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(timeless(r.err),
              "hrv2csv: b.hrv: cannot write b.rr.txt: not a regular file\n"
              "hrv2csv: 1 file converted, 3 beats, 1 failed, T s\n");
    EXPECT_EQ(read_file(dir / "a.rr.txt"), "781.2500\n1000.0000\n0.0000\n");
    EXPECT_TRUE(fs::is_fifo(dir / "a.csv"));
    EXPECT_TRUE(fs::is_fifo(dir / "b.rr.txt"));
}

TEST(Hrv2csv, FilesThatEndEarlyConvertWithAWarningNamingWhatWasCut) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* warnings;
    };
    HrvContent no_end = small_content();
    no_end.heading_size = 700;  // the patient block (91..689) lies before the beat stream
    no_end.patient_info_offset = 91;
    no_end.end_mark = false;

    HrvContent cut_patient = small_content();
    // The bytes are cut 100 bytes into the patient block; by the warning, the default patient
    // offset here is 140, so 240 bytes remain.
    std::string cut_patient_bytes = tools::hrv_bytes(cut_patient);
    cut_patient_bytes.resize(static_cast<std::size_t>(tools::default_patient_offset(cut_patient)) +
                             100);

    HrvContent far_patient = small_content();
    far_patient.patient_info_offset = 1000000;
    far_patient.patient_block = false;

    HrvContent negative_patient = small_content();
    negative_patient.patient_info_offset = -5;
    negative_patient.patient_block = false;

    HrvContent before_file = small_content();
    before_file.heading_size = -100;
    before_file.words.clear();  // the builder would lay them over the header
    before_file.end_mark = false;

    HrvContent too_long = small_content();
    // One beat over the table: 200001 beats of 781.25 ms last 156250.78 s, shown as 43:24:11; the
    // first 200000 make exactly 156250 s, 43:24:10.
    too_long.words.assign(recording::MAX_BEATS + 1, beat_word(100, 0));

    const Case cases[] = {
        {"more beats than a recording holds", tools::hrv_bytes(too_long),
         "hrv2csv: f.hrv: warning: 200001 beats (43:24:11); only the first 200000 (43:24:10) were "
         "converted; --all-beats converts every beat\n"},
        {"no end mark", tools::hrv_bytes(no_end),
         "hrv2csv: f.hrv: warning: no end mark; beats up to the end of the file were converted\n"},
        {"patient block cut", cut_patient_bytes,
         "hrv2csv: f.hrv: warning: patient block at offset 140 cut short by the end of the file; "
         "its missing fields read as empty\n"},
        {"patient block past the end", tools::hrv_bytes(far_patient),
         "hrv2csv: f.hrv: warning: no patient block (offset 1000000 is at or past the end of the "
         "file); the patient fields are empty\n"},
        {"negative patient offset", tools::hrv_bytes(negative_patient),
         "hrv2csv: f.hrv: warning: no patient block (offset -5 is negative); the patient fields "
         "are empty\n"},
        {"beat stream before the file", tools::hrv_bytes(before_file),
         "hrv2csv: f.hrv: warning: does not look like an R-R data file; converted all the same\n"
         "hrv2csv: f.hrv: warning: beat stream starts before the start of the file (heading_size "
         "-100); no beats were converted\n"},
        {"header cut", small_hrv().substr(0, 50),
         "hrv2csv: f.hrv: warning: does not look like an R-R data file; converted all the same\n"
         "hrv2csv: f.hrv: warning: header cut short by the end of the file; its missing fields "
         "read as zero\n"
         "hrv2csv: f.hrv: warning: no end mark; beats up to the end of the file were converted\n"
         "hrv2csv: f.hrv: warning: patient block at offset 0 cut short by the end of the file; its "
         "missing fields read as empty\n"},
        {"empty file", "",
         "hrv2csv: f.hrv: warning: does not look like an R-R data file; converted all the same\n"
         "hrv2csv: f.hrv: warning: empty file; converted as a recording without beats\n"},
    };
    TempDir dir;
    // Each case runs three ways: to a file with its warnings, quietly to standard output, and with
    // --info. All give status 0, since a warning does not fail a file, and both exports must equal
    // the in-process reference.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "f.hrv", c.bytes);
        ProcessResult r = in_dir(dir, {"f.hrv"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.warnings);
        EXPECT_EQ(read_file(dir / "f.csv"), expected_csv(c.bytes));

        r = in_dir(dir, {"--quiet", "-o", "-", "f.hrv"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, expected_csv(c.bytes));

        r = in_dir(dir, {"--info", "f.hrv"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, c.warnings);
    }
}

TEST(Hrv2csv, InfoPrintsTheFieldsByTheDisplayRules) {
    HrvContent s = small_content();
    s.reserved_indicator = "ABCDEFGHIJK";  // fills its 11 bytes: no NUL
    s.heading_size = 300;
    s.creator_name = "HRVGEN";
    s.creator_revision = "2.10";
    s.modifier_name = "EDIT";
    s.modifier_revision = "0.9";
    s.rr_sampling_freq = 256.0f;
    s.ms_per_rr_unit = 3.90625f;
    s.patient_info_offset = 2000;
    s.data_table_offset = -7;
    // The extremes of these fields are shown as stored: a negative offset and the largest 32-bit
    // length.
    s.data_table_length = 2147483647;
    s.freq_info_offset = 0;
    s.freq_info_length = 12;
    s.del_mar_applications = "APP";
    s.patient[1] = "Dr. Who";  // doc
    s.patient[16] = "08:30";   // st_tim
    const std::string bytes = tools::hrv_bytes(s);
    TempDir dir;
    write_file(dir / "r.hrv", bytes);
    HrvContent odd = small_content();
    odd.rr_sampling_freq = 0.1f;  // its exact value is not 0.1: shown by the real rule
    odd.ms_per_rr_unit = -1e-9f;
    write_file(dir / "odd.hrv", tools::hrv_bytes(odd));

    // missing.hrv fails between the two and makes the status 1, yet odd.hrv's block follows
    // r.hrv's directly on standard output.
    const ProcessResult r = in_dir(dir, {"--info", "r.hrv", "missing.hrv", "odd.hrv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(
        r.err,
        "hrv2csv: missing.hrv: cannot open: No such file or directory\n"
        "hrv2csv: odd.hrv: warning: does not look like an R-R data file; converted all the same\n");
    // The first block: the file name, then the 14 header fields, then the 23 patient fields, each
    // as name, TAB, value; the real 256.0 shows as 256, and the comma in p_name stays as it is.
    const std::string first =
        "file\tr.hrv\n"
        "reserved_indicator\tABCDEFGHIJK\n"
        "heading_size\t300\n"
        "creator_name\tHRVGEN\n"
        "creator_revision\t2.10\n"
        "modifier_name\tEDIT\n"
        "modifier_revision\t0.9\n"
        "rr_sampling_freq\t256\n"
        "ms_per_rr_unit\t3.90625\n"
        "patient_info_offset\t2000\n"
        "data_table_offset\t-7\n"
        "data_table_length\t2147483647\n"
        "freq_info_offset\t0\n"
        "freq_info_length\t12\n"
        "del_mar_applications\tAPP\n"
        "report\tR-17\n"
        "doc\tDr. Who\n"
        "p_name\tDoe, Jane\n"
        "street\t\n"
        "city\t\n"
        "phone\t\n"
        "id\t\n"
        "dob\t\n"
        "age\t54\n"
        "sex\t\n"
        "height\t\n"
        "weight\t\n"
        "rprtdt\t\n"
        "testdt\t\n"
        "indk\t\n"
        "meds\t\n"
        "st_tim\t08:30\n"
        "mode\t\n"
        "version\t\n"
        "hospital\t\n"
        "h_street\t\n"
        "h_city\t\n"
        "h_phone\t0123-4567\n";
    ASSERT_TRUE(r.out.starts_with(first)) << r.out;
    // The second block shows reals exactly as the window's display rules do.
    std::istringstream in(tools::hrv_bytes(odd));
    // The reference for the second block comes from the library's reader and display rules, with
    // '.' as the decimal separator, so the check holds for whatever the odd values display as.
    auto rec = std::make_unique<recording::Recording>();
    (void)recording::read_rr_file(in, *rec);
    std::string second = "file\todd.hrv\n";
    for (const auto& f : display::header_values(rec->header, U'.')) {
        second += std::string(f.name) + "\t" + f.value + "\n";
    }
    for (const auto& f : display::patient_values(rec->patient)) {
        second += std::string(f.name) + "\t" + f.value + "\n";
    }
    // Comparing the rest exactly also shows there is no block for missing.hrv and nothing after
    // odd.hrv's.
    EXPECT_EQ(r.out.substr(first.size()), second);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"r.hrv", "odd.hrv"}));

    ProcessOptions full;
    full.stdout_to = "/dev/full";
    // --info to a full standard output gives status 1 and a write error.
    const ProcessResult f = in_dir(dir, {"--info", "r.hrv"}, full);
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, "hrv2csv: write error on standard output: No space left on device\n");
}

// A folder of recordings of every kind: whole, short (warnings), failing.
std::vector<std::string> make_batch(const TempDir& dir) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 10; ++i) {
        const std::string name = "rec" + std::to_string(i) + ".hrv";
        // Beat counts 3000 + 977 i run from 3000 to 11793; every third recording (rec0, rec3,
        // rec6, rec9) has no end mark and so gives a warning.
        const ProcessResult made =
            run_process({kMkhrv, "-o", (dir / name).string(), "--set",
                         "synth_beats=" + std::to_string(3000 + 977 * i), "--set",
                         "seed=" + std::to_string(i + 1), "--set", "ve_per_hour=20", "--set",
                         "artifacts_per_hour=5", "--set",
                         "end_mark=" + std::string(i % 3 == 0 ? "no" : "yes")});
        EXPECT_EQ(made.status, 0) << made.err;
        inputs.push_back(name);
    }
    write_file(dir / "bad.hrv", snan_hrv());
    // Inserted after the loop: bad.hrv at index 4, then missing.hrv at index 7 of the grown list,
    // giving rec0 to rec3, bad, rec4, rec5, missing, rec6 to rec9 and empty.
    inputs.insert(inputs.begin() + 4, "bad.hrv");
    inputs.insert(inputs.begin() + 7, "missing.hrv");
    write_file(dir / "empty.hrv", "");
    inputs.push_back("empty.hrv");
    return inputs;
}

TEST(Hrv2csv, ResultsAndMessagesDoNotDependOnTheNumberOfWorkers) {
    TempDir one;
    TempDir four;
    const std::vector<std::string> inputs = make_batch(one);
    // Copies every file, so both folders start alike; missing.hrv is in neither.
    for (const auto& e : fs::directory_iterator(one.path())) {
        fs::copy_file(e.path(), four / e.path().filename().string());
    }
    for (const char* format : {"csv", "time-rr"}) {
        SCOPED_TRACE(format);
        std::vector<std::string> args1 = {"-j", "1", "--format", format};
        // -j4 is the attached form of -j 4.
        std::vector<std::string> args4 = {"-j4", "--format", format};
        args1.insert(args1.end(), inputs.begin(), inputs.end());
        args4.insert(args4.end(), inputs.begin(), inputs.end());
        const ProcessResult r1 = in_dir(one, args1);
        const ProcessResult r4 = in_dir(four, args4);
        EXPECT_EQ(r1.status, 1);
        EXPECT_EQ(r4.status, 1);
        EXPECT_EQ(timeless(r1.err), timeless(r4.err));
        EXPECT_TRUE(contains(r1.err, "hrv2csv: rec0.hrv: warning: no end mark")) << r1.err;
        EXPECT_TRUE(contains(r1.err, "hrv2csv: bad.hrv: invalid floating-point operation"))
            << r1.err;
        // After each format, both folders hold the same names with the same bytes.
        ASSERT_EQ(names_in(one.path()), names_in(four.path()));
        for (const std::string& name : names_in(one.path())) {
            SCOPED_TRACE(name);
            EXPECT_EQ(read_file(one / name), read_file(four / name));
        }
    }
    // Messages come in the order of the INPUTs.
    const ProcessResult r = in_dir(four, [&] {
        std::vector<std::string> a = {"-j", "4", "--quiet"};
        a.insert(a.end(), inputs.begin(), inputs.end());
        return a;
    }());
    // With --quiet only the failures remain, in INPUT order: bad.hrv (index 4) before missing.hrv
    // (index 7).
    EXPECT_EQ(r.err,
              "hrv2csv: bad.hrv: invalid floating-point operation\n"
              "hrv2csv: missing.hrv: cannot open: No such file or directory\n");
}

TEST(Hrv2csv, ProgressLineOnlyOnATerminalAndOnlyForManyInputs) {
    if (!pseudo_terminals_available()) {
        GTEST_SKIP() << "no pseudo-terminal to stand for a user's terminal";
    }
    TempDir dir;
    std::vector<std::string> many;
    for (int i = 0; i < 8; ++i) {
        many.push_back("r" + std::to_string(i) + ".hrv");
        write_file(dir / many.back(), long_hrv());
    }
    ProcessOptions terminal;
    // The child's standard error is a pseudo-terminal here; in the other runs it is a pipe.
    terminal.stderr_on_terminal = true;
    ProcessResult r = in_dir(dir, many, terminal);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.err, "hrv2csv: 8/8 files, ")) << r.err;
    EXPECT_TRUE(contains(r.err, " beats/s")) << r.err;
    // Wiped at the end, and the run's summary in its place.
    const std::string summary = "hrv2csv: 8 files converted, 160000 beats, 0 failed, T s";
    // The progress line is wiped with a CR and the erase-to-end-of-line control, and the summary
    // is written in its place, ending in CR LF on the terminal; 8 × 20000 = 160000 beats.
    EXPECT_TRUE(timeless(r.err).ends_with("\r\x1b[K" + summary + "\r\n")) << r.err;

    r = in_dir(dir, many);  // standard error is a pipe
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(timeless(r.err), summary + "\n");

    // Five INPUTs on a terminal get the summary alone, without a progress line.
    r = in_dir(dir, {many.begin(), many.begin() + 5}, terminal);  // a handful
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(timeless(r.err), "hrv2csv: 5 files converted, 100000 beats, 0 failed, T s\r\n");

    std::vector<std::string> quiet = many;
    quiet.insert(quiet.begin(), "--quiet");
    // --quiet silences the progress line as well as the summary.
    r = in_dir(dir, quiet, terminal);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Hrv2csv, AFullBeatTableConvertsLikeTheWindow) {
    HrvContent s = small_content();
    for (int i = 0; i < recording::MAX_BEATS + 10; ++i) {
        // Type codes cycle through 0 to 7 and intervals through 60 to 459 units; with
        // small_content's 3 beats the recording holds 200013.
        s.words.push_back(beat_word(60 + i % 400, i % 8));
    }
    const std::string bytes = tools::hrv_bytes(s);
    TempDir dir;
    write_file(dir / "full.hrv", bytes);
    const ProcessResult r = in_dir(dir, {"--full-names", "full.hrv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "hrv2csv: full.hrv: warning: 200013 beats (112:37:56); only the first 200000 "
              "(112:37:40) were converted; --all-beats converts every beat\n");
    const std::string csv = read_file(dir / "full.csv");
    // {1, 1} is full names with patient rows, as --full-names alone gives.
    EXPECT_EQ(csv, expected_csv(bytes, {1, 1}));
    // 23 patient rows plus one row per converted beat, each ending in LF.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 23 + recording::MAX_BEATS);
}

// 1,200,000 beats, about 11 days: 1,199,999 of 511 units and a last one of 310, 613199799
// units in all (past 2^29), at 7.99999952316284 ms per unit (0x40FFFFFF). The exact time of
// the last beat is 4905598099.603550434... ms, which a double product would round to the
// wrong last digit.
// Line feeds in `text`, found with the C library's memchr: a loop over each byte takes most
// of a second for a long recording's output in an unoptimised build.
std::size_t lines_in(const std::string& text) {
    std::size_t n = 0;
    // Counts LF characters: text that does not end in LF leaves its last line uncounted, and empty
    // text gives 0.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 1)) {
        ++n;
    }
    return n;
}

HrvContent very_long_content() {
    HrvContent s = small_content();
    s.ms_per_rr_unit = std::bit_cast<float>(std::uint32_t{0x40FFFFFF});
    // At this calibration 511 units make 4087.9998 ms, so the first beat's time is 4.0879998 s.
    s.words.assign(1200000, beat_word(511, 0));
    s.words.back() = beat_word(310, 2);
    // Patient-event markers among the beats add no row.
    for (const std::size_t at : {std::size_t{5}, std::size_t{199999}, std::size_t{800000}}) {
        // The markers are inserted at increasing positions; each insert shifts the words after it,
        // so every position refers to the grown vector.
        s.words.insert(s.words.begin() + static_cast<std::ptrdiff_t>(at), {0xFFFF, 0x0001, 0x0002});
    }
    return s;
}

TEST(Hrv2csv, AllBeatsConvertsEveryBeatOfAVeryLongRecording) {
    TempDir dir;
    write_file(dir / "week.hrv", tools::hrv_bytes(very_long_content()));

    ProcessResult r = in_dir(dir, {"--all-beats", "--format", "time-rr", "week.hrv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::string series = read_file(dir / "week.time-rr.txt");
    // 1200000 rows: the markers added none.
    EXPECT_EQ(lines_in(series), 1200000u);
    EXPECT_TRUE(series.starts_with("4.0879998\t4087.9998\tN\n8.1759995\t4087.9998\tN\n"))
        << series.substr(0, 60);
    // The last V row: 310 units give 2479.9999 ms, and the running time reaches 4905598.0996036 s.
    const std::string last = "\n4905598.0996036\t2479.9999\tV\n";
    EXPECT_TRUE(series.ends_with(last)) << series.substr(series.size() - 60);

    // Standard output gets the same bytes, once complete.
    r = in_dir(dir, {"--all-beats", "--format=time-rr", "-o", "-", "week.hrv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // Compared with ==, so that a failure does not print megabytes of both strings.
    EXPECT_TRUE(r.out == series);

    // Without --all-beats: the table's first 200000 beats, with the warning.
    r = in_dir(dir, {"--format", "time-rr", "-o", "table.txt", "week.hrv"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "hrv2csv: week.hrv: warning: 1200000 beats (1362:39:58); only the first 200000 "
              "(227:06:40) were converted; --all-beats converts every beat\n");
    const std::string table = read_file(dir / "table.txt");
    EXPECT_EQ(lines_in(table), static_cast<std::size_t>(recording::MAX_BEATS));
    // The capped series is a prefix of the full one.
    EXPECT_TRUE(series.starts_with(table));
    EXPECT_EQ(names_in(dir.path()),
              (std::set<std::string>{"week.hrv", "week.time-rr.txt", "table.txt"}));
}

TEST(Hrv2csv, AllBeatsToStandardOutputIsAllOrNothing) {
    // An infinite calibration and a zero interval late in a long recording: the rows before
    // it were formed (megabytes of them), then the conversion failed.
    HrvContent s = small_content();
    // Infinity times the zero interval below is an invalid operation; all other beats give
    // infinite intervals.
    s.ms_per_rr_unit = std::numeric_limits<float>::infinity();
    s.words.assign(1200000, beat_word(100, 0));
    s.words[1150000] = beat_word(0, 0);
    TempDir dir;
    write_file(dir / "late.hrv", tools::hrv_bytes(s));
    fs::create_directory(dir / "tmp");
    ProcessOptions spool_here;
    // TMPDIR points at an empty folder, so any temporary file left behind can be seen.
    spool_here.environment = {"TMPDIR=" + (dir / "tmp").string()};

    ProcessResult r = in_dir(dir, {"--all-beats", "-o", "-", "late.hrv"}, spool_here);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(
        r.err,
        "hrv2csv: late.hrv: warning: does not look like an R-R data file; converted all the same\n"
        "hrv2csv: late.hrv: invalid floating-point operation\n");
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << "a temporary file stayed behind";

    // To a file: nothing in its place, no temporary beside it.
    r = in_dir(dir, {"--all-beats", "late.hrv"}, spool_here);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"late.hrv", "tmp"}));

    // No folder to spool in: a failure, and still nothing on standard output.
    ProcessOptions nowhere;
    // TMPDIR names a folder that does not exist: standard output cannot be spooled, so even a
    // small recording fails, with the error of the missing folder.
    nowhere.environment = {"TMPDIR=" + (dir / "absent").string()};
    write_file(dir / "small.hrv", small_hrv());
    r = in_dir(dir, {"--all-beats", "-o", "-", "small.hrv"}, nowhere);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "hrv2csv: small.hrv: write error on standard output: No such file or directory\n");

    // A recording that fits the table gives the same bytes as without --all-beats.
    r = in_dir(dir, {"--all-beats", "-o", "-", "small.hrv"}, spool_here);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, kSmallCsv);
    EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

TEST(Hrv2csv, InfoEscapesControlsSoThatEveryFieldKeepsItsOwnLine) {
    // A file name and texts that would forge records and act on a terminal if printed raw.
    const std::string name = "new\nline\tand\x1B[31m\xC2\x9B.hrv";
    TempDir dir;
    const ProcessResult made =
        run_process({kMkhrv, "-o", (dir / name).string(), "--set", "p_name=Roe\\nage\\t99", "--set",
                     "doc=\\x95\\x5C\\\\", "--set", "creator_name=A\\rB\\x7F"});
    ASSERT_EQ(made.status, 0) << made.err;

    const ProcessResult r = in_dir(dir, {"--info", name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = lines_of(r.out);
    // One file line, 14 header fields and 23 patient fields, each holding exactly one TAB.
    ASSERT_EQ(lines.size(), 1u + 14u + 23u) << r.out;
    for (const std::string& line : lines) {
        // find and rfind agreeing means a single TAB: the TABs inside the file name and p_name
        // must come out escaped.
        EXPECT_EQ(line.find('\t'), line.rfind('\t')) << line;  // one TAB: name and value
        EXPECT_NE(line.find('\t'), std::string::npos) << line;
    }
    // Controls are escaped as \n, \t and \xHH, and the printable characters stay as they are.
    EXPECT_EQ(lines[0], "file\tnew\\nline\\tand\\x1B[31m\\xC2\\x9B.hrv");
    EXPECT_EQ(lines[3], "creator_name\tA\\rB\\x7F");
    // Index 16 is the first patient field after the file line, the 14 header lines and report.
    EXPECT_EQ(lines[16], "doc\t表\\\\");  // 表 (95 5C), then a backslash
    EXPECT_EQ(lines[17], "p_name\tRoe\\nage\\t99");
    EXPECT_EQ(lines[18], "street\t");
}

TEST(Hrv2csv, InfoWritesUtf8TextsDecodedFromCodePage932) {
    // Texts as a Japanese recorder stores them.
    const std::string name = "山田.hrv";
    TempDir dir;
    const ProcessResult made =
        run_process({kMkhrv, "-o", (dir / name).string(), "--set",
                     "p_name=\\x8E\\x52\\x93\\x63\\x91\\xBE\\x98\\x59", "--set",
                     "city=\\xD4\\xCF\\xC0\\xDE \\x87\\x40", "--set", "street=\\x85\\x40\\x80\\x8E",
                     "--set", "creator_name=\\x83\\x5C\\x83\\x74\\x83\\x67"});
    ASSERT_EQ(made.status, 0) << made.err;

    const ProcessResult r = in_dir(dir, {"--info", name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 1u + 14u + 23u) << r.out;
    // The UTF-8 file name is written unchanged.
    EXPECT_EQ(lines[0], "file\t山田.hrv");
    EXPECT_EQ(lines[3], "creator_name\tソフト");
    EXPECT_EQ(lines[17], "p_name\t山田太郎");
    // No character: U+FFFD, the byte after a lead byte read afresh; 80 is U+0080, a C1
    // control, escaped as its UTF-8 bytes.
    EXPECT_EQ(lines[18], "street\t\uFFFD@\\xC2\\x80\uFFFD");
    // city is the patient field after street, at index 19.
    EXPECT_EQ(lines[19], "city\tﾔﾏﾀﾞ ①");
}

TEST(Hrv2csv, InfoEscapesEachByteOfAPathThatIsNoUtf8) {
    // A name in code page 932 (表), as an old archive holds it: the output stays UTF-8.
    const std::string name = "\xFF\x95\x5C-山田.hrv";
    TempDir dir;
    write_file(dir / name, small_hrv());
    const ProcessResult r = in_dir(dir, {"--info", name});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The byte that cannot start UTF-8 is escaped, and the backslash byte is doubled so that it
    // cannot be read as the start of an escape; the valid UTF-8 part of the name stays as it is.
    EXPECT_TRUE(r.out.starts_with("file\t\\xFF\\x95\\\\-山田.hrv\n")) << r.out;
}

}  // namespace
}  // namespace rr::testing
