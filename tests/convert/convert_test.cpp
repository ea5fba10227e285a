// The conversion pipeline as every front end calls it: what a read reports, what a write
// refuses, that each format reaches a file exactly as it reaches memory, and that a
// recording streamed beat by beat converts as it does through the beat table.

#include "convert/convert.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/formats.h"
#include "convert/recording_storage.h"
#include "fileio/test_hook.h"
#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"

#include <sys/stat.h>

namespace rr::convert {
namespace {

namespace fs = std::filesystem;
using testing::file_names;
using testing::read_file;
using testing::TempDir;
using testing::write_file;
using tools::beat_word;
using tools::HrvContent;

// Three beats of classes 0, 2 and 4, with "Doe, Jane" in patient field 2; later tests read that
// text back as p_name.
HrvContent small_content() {
    HrvContent c;
    c.words = {beat_word(100, 0), beat_word(128, 2), beat_word(90, 4)};
    c.patient[2] = "Doe, Jane";
    return c;
}

// The copy is truncated to size. Every caller passes a size shorter than the bytes, so no padding
// is ever added.
std::string cut(std::string bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

TEST(Read, ReportsEachKindOfShortOrOverlongFileAsWarnings) {
    HrvContent whole = small_content();
    HrvContent no_end = small_content();
    no_end.end_mark = false;
    no_end.patient_block = false;
    no_end.patient_info_offset = 1 << 30;
    HrvContent negative_patient = small_content();
    negative_patient.patient_info_offset = -5;
    HrvContent far_patient = small_content();
    far_patient.patient_info_offset = 100000;
    far_patient.patient_block = false;
    HrvContent before_file = small_content();
    before_file.heading_size = -10;
    before_file.words.clear();  // nothing to lay over the header
    before_file.end_mark = false;
    HrvContent overlong;
    // MAX_BEATS + 3 beats of 100 units each, so the table is full and three beats remain outside
    // it.
    overlong.words.assign(recording::MAX_BEATS + 3, beat_word(100, 0));
    // A tail of longer beats: counted into the recording's length, not into the converted.
    std::fill(overlong.words.end() - 3, overlong.words.end(), beat_word(500, 0));
    // Both the bytes and the patient offset come from the whole file, so "cut in the patient
    // block" ends 30 bytes into that block.
    const std::string small = tools::hrv_bytes(whole);
    const std::int32_t patient_at = tools::default_patient_offset(whole);

    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Warning> expected;
    };
    // The expected warnings are listed in the order the read must give them. BeatsLeftOut carries
    // the beats kept, the total, and the seconds with and without the tail.
    const Case cases[] = {
        {"whole file", small, {}},
        {"empty file", "", {{WarningKind::NotAnRrFile}, {WarningKind::EmptyFile}}},
        {"cut in the header",
         cut(small, 40),
         // The patient offset lies in the missing part: it reads as 0, inside the file.
         // So does the calibration: no recording's.
         {{WarningKind::NotAnRrFile},
          {WarningKind::HeaderCut},
          {WarningKind::NoEndMark},
          {WarningKind::PatientCut, 0}}},
        {"cut in the patient block",
         cut(small, static_cast<std::size_t>(patient_at) + 30),
         {{WarningKind::PatientCut, patient_at}}},
        {"no end mark",
         tools::hrv_bytes(no_end),
         {{WarningKind::NoEndMark}, {WarningKind::PatientPastEnd, 1 << 30}}},
        {"negative patient offset",
         tools::hrv_bytes(negative_patient),
         {{WarningKind::PatientOffsetNegative, -5}}},
        {"patient offset past the end",
         tools::hrv_bytes(far_patient),
         {{WarningKind::PatientPastEnd, 100000}}},
        {"beat stream before the file",
         tools::hrv_bytes(before_file),
         {{WarningKind::NotAnRrFile}, {WarningKind::BeatStreamOutsideFile, -10}}},
        // 200000 x 100 x 7.8125 ms = 156250 s; with 3 x 500 units more, 156261.72 s.
        {"more beats than the table holds",
         tools::hrv_bytes(overlong),
         {{WarningKind::BeatsLeftOut, recording::MAX_BEATS, recording::MAX_BEATS + 3, 156262,
           156250}}},
    };
    TempDir dir;
    const auto rec = make_recording();
    // One recording serves every case, so each read must replace what the previous case left in
    // it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "r.hrv", c.bytes);
        const ReadResult r = read(dir / "r.hrv", *rec);
        // Every case reads successfully: a short, empty or overlong file gives warnings, not a
        // failure.
        ASSERT_TRUE(r.result);
        EXPECT_EQ(r.warnings, c.expected);
        // report.complete() must be true exactly when there is no warning.
        EXPECT_EQ(r.report.complete(), c.expected.empty());
    }
}

TEST(Read, TellsAFileThatDoesNotLookLikeAnRrDataFile) {
    // The format has no signature: a file is judged by its beat stream and its calibration.
    const auto with_calibration = [](float ms) {
        HrvContent c = small_content();
        c.ms_per_rr_unit = ms;
        return tools::hrv_bytes(c);
    };
    HrvContent no_beat = small_content();
    no_beat.words.clear();
    no_beat.end_mark = false;
    no_beat.patient_block = false;  // which the stream would otherwise read as beats
    no_beat.patient_info_offset = 100000;
    HrvContent end_mark_only = small_content();
    end_mark_only.words.clear();
    // A whole file whose size of heading block says the stream starts far past its end.
    std::string past_end = tools::hrv_bytes(small_content());
    // Bytes 11 and 12 take 30000 low byte first, which puts the start of the beat stream far
    // beyond the file's end.
    past_end[11] = static_cast<char>(30000 & 0xFF);
    past_end[12] = static_cast<char>(30000 >> 8);
    struct Case {
        const char* name;
        std::string bytes;
        bool likely;
    };
    // 0.1 and 100 are accepted while 0.099 and 100.01 are not, so the plausible calibration range
    // includes both ends.
    const Case cases[] = {
        {"0.1 ms per unit", with_calibration(0.1f), true},
        {"100 ms per unit", with_calibration(100.0f), true},
        {"an end mark and no beat", tools::hrv_bytes(end_mark_only), true},
        {"0.099 ms per unit", with_calibration(0.099f), false},
        {"100.01 ms per unit", with_calibration(100.01f), false},
        {"0 ms per unit", with_calibration(0.0f), false},
        {"negative calibration", with_calibration(-7.8125f), false},
        {"infinite calibration", with_calibration(std::numeric_limits<float>::infinity()), false},
        {"calibration not a number", with_calibration(std::numeric_limits<float>::quiet_NaN()),
         false},
        {"no beat and no end mark", tools::hrv_bytes(no_beat), false},
        {"beat stream past the end", past_end, false},
        {"text", "time,rr\r\n0.000,812\r\n0.812,790\r\n", false},
        {"empty", "", false},
    };
    TempDir dir;
    const auto rec = make_recording();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "r.hrv", c.bytes);
        // The plain read and the streamed conversion must reach the same verdict on each file.
        for (const bool streamed : {false, true}) {
            std::vector<Warning> warnings;
            if (streamed) {
                WriteRequest request;
                request.all_beats = true;
                const Conversion conv = convert_file(dir / "r.hrv", dir / "r.csv", request, *rec);
                ASSERT_TRUE(conv.ok());
                warnings = conv.read.warnings;
            } else {
                const ReadResult r = read(dir / "r.hrv", *rec);
                ASSERT_TRUE(r.result);
                warnings = r.warnings;
            }
            // NotAnRrFile must come first when it is given, and it must appear exactly once.
            const bool said =
                !warnings.empty() && warnings.front().kind == WarningKind::NotAnRrFile;
            EXPECT_EQ(said, !c.likely) << (streamed ? "streamed" : "read");
            EXPECT_EQ(std::ranges::count(warnings, WarningKind::NotAnRrFile, &Warning::kind),
                      c.likely ? 0 : 1);
        }
    }
}

// A good file is read first, so the test can show that each refused read leaves its three beats
// and the patient name in place.
TEST(Read, RefusesWhatIsNoRegularFileAndLeavesTheRecordingAsItWas) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    // A FIFO with no writer: the test can only finish if the read refuses it as not regular.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const auto rec = make_recording();
    write_file(dir / "r.hrv", tools::hrv_bytes(small_content()));
    ASSERT_TRUE(read(dir / "r.hrv", *rec).result);

    struct Case {
        const char* name;
        fs::path path;
        Problem problem;
        int error;
    };
    // Files that are not regular are refused with error 0, meaning no system error. A path that
    // passes through a regular file fails to open with ENOTDIR.
    const Case cases[] = {
        {"missing", dir / "absent.hrv", Problem::CannotOpenInput, ENOENT},
        {"folder", dir / "folder", Problem::InputNotRegular, 0},
        {"fifo", dir / "fifo", Problem::InputNotRegular, 0},
        {"device", "/dev/null", Problem::InputNotRegular, 0},
        {"through a file", dir / "r.hrv" / "x", Problem::CannotOpenInput, ENOTDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReadResult r = read(c.path, *rec);
        EXPECT_EQ(r.result.problem, c.problem);
        EXPECT_EQ(r.result.error.value(), c.error);
        EXPECT_EQ(rec->beats.beat_count, 3);
        EXPECT_EQ(rec->patient.p_name.text(), "Doe, Jane");
    }
}

TEST(Write, NeverReplacesTheFileThatWasReadByAnyOfItsNames) {
    TempDir dir;
    const std::string bytes = tools::hrv_bytes(small_content());
    write_file(dir / "in.hrv", bytes);
    fs::create_directory(dir / "sub");
    // One file under five names: a symlink, a chain of two symlinks, a hard link, and a path
    // through sub/.. that resolves back to in.hrv.
    fs::create_symlink("in.hrv", dir / "link.csv");
    fs::create_symlink("link.csv", dir / "chain.csv");
    fs::create_hard_link(dir / "in.hrv", dir / "hard.csv");
    const auto rec = make_recording();
    const ReadResult r = read(dir / "in.hrv", *rec);
    ASSERT_TRUE(r.result);

    for (const fs::path& target : {dir / "in.hrv", dir / "link.csv", dir / "chain.csv",
                                   dir / "hard.csv", dir / "sub" / ".." / "in.hrv"}) {
        SCOPED_TRACE(target);
        // Every format is refused for every name, before anything is written.
        for (const FormatRow& f : kFormats) {
            WriteRequest request;
            request.format = f.format;
            request.input = r.input;
            EXPECT_EQ(write(*rec, target, request).problem, Problem::WouldOverwriteInput);
        }
    }
    // The input keeps its bytes, and no new or temporary file appears beside the links.
    EXPECT_EQ(read_file(dir / "in.hrv"), bytes);
    EXPECT_EQ(file_names(dir.path()),
              (std::vector<std::string>{"chain.csv", "hard.csv", "in.hrv", "link.csv", "sub"}));

    // Another file is written as asked, and so is the same path once no input is named.
    WriteRequest request;
    request.input = r.input;
    // request.input is still set here; only the target path changes.
    EXPECT_TRUE(write(*rec, dir / "out.csv", request));
}

TEST(Write, EachFormatReachesAFileExactlyAsItReachesMemory) {
    TempDir dir;
    HrvContent content = small_content();
    // 2500 more beats with intervals from 60 to 459 units, in all eight classes.
    for (int i = 0; i < 2500; ++i) {
        content.words.push_back(beat_word(60 + i % 400, i % 8));
    }
    write_file(dir / "in.hrv", tools::hrv_bytes(content));
    const auto rec = make_recording();
    ASSERT_TRUE(read(dir / "in.hrv", *rec).result);

    std::set<std::string_view> keys;
    for (const FormatRow& f : kFormats) {
        SCOPED_TRACE(f.key);
        // Keys must be unique; format_by_key must map each key back to its format; format_row must
        // return the very row in kFormats, which is checked by comparing addresses.
        EXPECT_TRUE(keys.insert(f.key).second) << "two formats share a key";
        EXPECT_EQ(format_by_key(f.key), f.format);
        EXPECT_EQ(&format_row(f.format), &f);
        for (const std::int32_t label_style : {0, 1}) {
            WriteRequest request;
            request.format = f.format;
            request.options.label_style = label_style;
            std::vector<int> steps;
            // A progress callback is attached as front ends attach one. Its steps are collected
            // but not checked here.
            request.progress = [&steps](int k) { steps.push_back(k); };
            std::string memory;
            ASSERT_TRUE(write_to_memory(*rec, request, memory));
            // Each format gets its own name from output_name, so writing one format does not
            // overwrite another's file.
            const fs::path target = dir / output_name("in.hrv", f.format);
            ASSERT_TRUE(write(*rec, target, request));
            EXPECT_EQ(read_file(target), memory);
            EXPECT_FALSE(memory.empty());
        }
    }
    // Key lookup is case sensitive: "CSV" finds no format.
    EXPECT_FALSE(format_by_key("CSV"));
}

// What a conversion takes from its input for the output: its permission bits (a new
// output is no more readable), and its folder (the output goes where the input was, even
// when another folder has taken that path between the read and the write), for the table
// and for the beats streamed.
TEST(ConvertFile, TheOutputTakesTheInputsModeAndFolder) {
    // The same checks cover the conversion through the table and the streamed one.
    for (const bool all_beats : {false, true}) {
        SCOPED_TRACE(all_beats ? "streamed" : "through the table");
        TempDir dir;
        fs::create_directory(dir / "rec");
        const std::string hrv = tools::hrv_bytes(small_content());
        write_file(dir / "rec" / "p.hrv", hrv);
        ASSERT_EQ(::chmod((dir / "rec" / "p.hrv").c_str(), 0640), 0);
        // At BeforeOutput, which falls between the read and the creation of the output, the
        // input's folder is moved aside and an empty folder takes its path.
        fileio::set_test_hook([&](fileio::HookPoint point) {
            if (point == fileio::HookPoint::BeforeOutput) {
                fs::rename(dir / "rec", dir / "moved");
                fs::create_directory(dir / "rec");
            }
        });
        WriteRequest request;
        request.all_beats = all_beats;
        const RecordingPtr rec = make_recording();
        // umask 022 would give a new file 0644. An output of 0640 therefore shows the mode came
        // from the input, and the umask is restored right away.
        const mode_t mask = ::umask(022);
        const Conversion c =
            convert_file(dir / "rec" / "p.hrv", dir / "rec" / "p.csv", request, *rec);
        ::umask(mask);
        // The hook is cleared before the ASSERTs, so an early return cannot leave it set for later
        // tests.
        fileio::set_test_hook({});
        ASSERT_TRUE(c.ok());
        // The new rec folder stays empty: the output followed the input into the moved folder.
        EXPECT_EQ(file_names(dir / "rec"), std::vector<std::string>{});
        EXPECT_EQ(file_names(dir / "moved"), (std::vector<std::string>{"p.csv", "p.hrv"}));
        struct stat st {};
        ASSERT_EQ(::stat((dir / "moved" / "p.csv").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u);
    }
}

// write_runs: beats handed out run by run, of runs cut anywhere, give the table's bytes; an
// invalid product stops it as it stops write(), and the file that was read stays protected.
TEST(WriteRuns, BeatsFromASourceGiveTheTablesBytes) {
    TempDir dir;
    HrvContent content = small_content();
    for (int i = 0; i < 9000; ++i) {
        // i % 512 gives intervals from 0 to 511 units, zero included.
        content.words.push_back(beat_word(i % 512, i % 8));
    }
    write_file(dir / "in.hrv", tools::hrv_bytes(content));
    const auto rec = make_recording();
    const ReadResult r = read(dir / "in.hrv", *rec);
    ASSERT_TRUE(r.result);
    const recording::BeatRun table = recording::table_beats(rec->beats);
    // Each call to source(most) makes a fresh reader that starts at beat 0. Per call it copies at
    // most `most` beats, and never more than the room given or the beats left, then moves `at`
    // past them. Returning fewer beats than asked marks the end.
    const auto source = [&table](std::size_t most) {
        return [&table, most, at = std::size_t{0}](std::span<std::int32_t> rr,
                                                   std::span<std::int32_t> cls) mutable {
            // For example, with room for 4096 beats, most 4096 and 9003 beats in the table, the
            // calls return 4096, 4096, 811 and then 0.
            const std::size_t n = std::min({rr.size(), most, table.size() - at});
            std::copy_n(table.rr_interval.begin() + static_cast<std::ptrdiff_t>(at), n, rr.begin());
            std::copy_n(table.beat_class.begin() + static_cast<std::ptrdiff_t>(at), n, cls.begin());
            at += n;
            return n;
        };
    };
    for (const FormatRow& f : kFormats) {
        SCOPED_TRACE(f.key);
        WriteRequest request;
        request.format = f.format;
        request.options.label_style = 1;
        // The whole-table write is the reference that the runs output must match byte for byte.
        ASSERT_TRUE(write(*rec, dir / "table", request));
        ASSERT_TRUE(write_runs(*rec, source(4096), dir / "runs", request));
        EXPECT_EQ(read_file(dir / "runs"), read_file(dir / "table"));
        // A source that hands out fewer beats than asked has ended.
        ASSERT_TRUE(write_runs(*rec, source(1000), dir / "short", request));
        EXPECT_LT(read_file(dir / "short").size(), read_file(dir / "table").size());
    }
    WriteRequest request;
    // With request.input set, write_runs must refuse the input's path just as write() does.
    request.input = r.input;
    EXPECT_EQ(write_runs(*rec, source(4096), dir / "in.hrv", request).problem,
              Problem::WouldOverwriteInput);
    // Some of the 9000 beats have zero intervals (i % 512 == 0), and infinity times zero is
    // invalid; the write fails and creates no file.
    rec->header.ms_per_rr_unit = std::numeric_limits<float>::infinity();  // x 0: invalid
    EXPECT_EQ(write_runs(*rec, source(4096), dir / "invalid", request).problem,
              Problem::InvalidOperation);
    EXPECT_FALSE(fs::exists(dir / "invalid"));
}

TEST(OutputName, EachFormatHasItsOwnNameBesideTheInput) {
    // output_name swaps the extension for the format's own: .csv for Csv, .rr.txt for Rr,
    // .time-rr.txt for TimeRr, even when the input already ends in .csv.
    EXPECT_EQ(output_name("d/rec01.hrv", Format::Csv), "d/rec01.csv");
    EXPECT_EQ(output_name("d/rec01.hrv", Format::Rr), "d/rec01.rr.txt");
    EXPECT_EQ(output_name("d/rec01.hrv", Format::TimeRr), "d/rec01.time-rr.txt");
    EXPECT_EQ(output_name("rec01.csv", Format::Rr), "rec01.rr.txt");
    // No two formats may share an output name for the same input.
    std::set<std::string> names;
    for (const FormatRow& f : kFormats) {
        EXPECT_TRUE(names.insert(output_name("x.hrv", f.format)).second) << f.key;
    }
}

TEST(Write, FailuresLeaveTheOldFileAndNoTemporary) {
    TempDir dir;
    const auto rec = make_recording();
    write_file(dir / "in.hrv", tools::hrv_bytes(small_content()));
    ASSERT_TRUE(read(dir / "in.hrv", *rec).result);
    write_file(dir / "out.csv", "an earlier export");
    // A FIFO as the target, to be refused once refuse_fifo is set.
    ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);

    // An invalid floating-point operation: a signalling NaN calibration.
    auto bad = make_recording();
    *bad = *rec;
    bad->header.ms_per_rr_unit = std::bit_cast<float>(0x7FA00000u);
    // {} is the default request, with no input named, so only the calibration can cause the
    // failure.
    Result r = write(*bad, dir / "out.csv", {});
    EXPECT_EQ(r.problem, Problem::InvalidOperation);

    WriteRequest refuse;
    refuse.refuse_fifo = true;
    EXPECT_EQ(write(*rec, dir / "fifo.csv", refuse).problem, Problem::OutputNotRegular);

    // The output's folder does not exist, so creation fails with ENOENT.
    r = write(*rec, dir / "absent" / "out.csv", {});
    EXPECT_EQ(r.problem, Problem::CannotCreateOutput);
    EXPECT_EQ(r.error.value(), ENOENT);

    // Writes to /dev/full fail with ENOSPC, so the failure comes at write time, not at creation.
    r = write(*rec, "/dev/full", {});
    EXPECT_EQ(r.problem, Problem::WriteFailed);
    EXPECT_EQ(r.error.value(), ENOSPC);

    // After all four failures the earlier export is untouched, and the folder holds only the files
    // the test made.
    EXPECT_EQ(read_file(dir / "out.csv"), "an earlier export");
    EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"fifo.csv", "in.hrv", "out.csv"}));
}

TEST(ConvertFile, ReadsThenWritesAndKeepsTheReadsWarnings) {
    TempDir dir;
    HrvContent content = small_content();
    // With no end mark the conversion still succeeds, and NoEndMark comes first among the read's
    // warnings.
    content.end_mark = false;
    write_file(dir / "in.hrv", tools::hrv_bytes(content));
    const auto rec = make_recording();

    const Conversion c = convert_file(dir / "in.hrv", dir / "in.csv", {}, *rec);
    EXPECT_TRUE(c.ok());
    ASSERT_FALSE(c.read.warnings.empty());
    EXPECT_EQ(c.read.warnings.front().kind, WarningKind::NoEndMark);

    std::string expected;
    // The same default request through write_to_memory gives the bytes convert_file should have
    // written.
    ASSERT_TRUE(write_to_memory(*rec, {}, expected));
    EXPECT_EQ(read_file(dir / "in.csv"), expected);

    // The input's own name as the target: refused, the recording untouched.
    const std::string before = read_file(dir / "in.hrv");
    // The input is read and then the write is refused, so the failure is reported in written, not
    // in read.
    const Conversion onto = convert_file(dir / "in.hrv", dir / "in.hrv", {}, *rec);
    EXPECT_FALSE(onto.ok());
    EXPECT_EQ(onto.written.problem, Problem::WouldOverwriteInput);
    EXPECT_EQ(read_file(dir / "in.hrv"), before);

    // When the read fails, no write is attempted and no output file appears.
    const Conversion missing = convert_file(dir / "absent.hrv", dir / "x.csv", {}, *rec);
    EXPECT_EQ(missing.read.result.problem, Problem::CannotOpenInput);
    EXPECT_FALSE(fs::exists(dir / "x.csv"));
}

// ---- Every beat, streamed from the input to the output (WriteRequest::all_beats) ----

struct Converted {
    // The whole Conversion, so both failures and warnings can be compared.
    Conversion c;
    std::optional<std::string> output;  // the target's bytes, if it exists
    // Each progress value reported, in order.
    std::vector<int> progress;
};

// The previous output is removed first, so output stays empty unless this very conversion wrote
// the target.
Converted convert_to_file(const TempDir& dir, const std::string& bytes, Format format,
                          csv::ExportOptions options, bool all_beats) {
    write_file(dir / "in.hrv", bytes);
    fs::remove(dir / "out.txt");
    Converted r;
    WriteRequest request;
    request.format = format;
    request.options = options;
    request.all_beats = all_beats;
    // Sync is off for both ways alike.
    request.sync = false;
    request.progress = [&r](int k) { r.progress.push_back(k); };
    const auto rec = make_recording();
    r.c = convert_file(dir / "in.hrv", dir / "out.txt", request, *rec);
    if (fs::exists(dir / "out.txt")) {
        r.output = read_file(dir / "out.txt");
    }
    // A streamed conversion must leave the beat table empty.
    if (all_beats) {
        EXPECT_EQ(rec->beats.beat_count, 0) << "the beat table is not used";
    }
    return r;
}

// Both ways of converting agree on all that a front end shows: bytes, failure, warnings, progress.
void expect_same_conversion(const Converted& streamed, const Converted& table) {
    // The optionals are equal when both are empty or both hold the same bytes.
    EXPECT_TRUE(streamed.output == table.output);
    EXPECT_EQ(streamed.c.read.result.problem, table.c.read.result.problem);
    EXPECT_EQ(streamed.c.written.problem, table.c.written.problem);
    EXPECT_EQ(streamed.c.written.error, table.c.written.error);
    EXPECT_EQ(streamed.c.read.warnings, table.c.read.warnings);
    EXPECT_EQ(streamed.c.read.report.complete(), table.c.read.report.complete());
    EXPECT_EQ(streamed.c.read.beats, table.c.read.beats);
    EXPECT_EQ(streamed.progress, table.progress);
}

// Intervals are 1 + (i * 37) % 511, between 1 and 511 and never zero; for example i = 0 gives 1
// and i = 1 gives 38. By default the three beats of small_content come first.
HrvContent with_beats(int count, HrvContent c = small_content()) {
    for (int i = 0; i < count; ++i) {
        c.words.push_back(beat_word(1 + (i * 37) % 511, i % 8));
    }
    return c;
}

TEST(AllBeats, StreamedOutputIsTheTablesForEveryFileFormatAndOption) {
    // Two three-word records that start with 0xFFFF are inserted. The one at word 10 goes in
    // second, so the earlier one moves to word 1503.
    HrvContent markers = with_beats(2500);
    markers.words.insert(markers.words.begin() + 1500, {0xFFFF, 0x0001, 0xFFFF});
    markers.words.insert(markers.words.begin() + 10, {0xFFFF, 0x0002, 0x0003});
    markers.patient[0] = "line one\nline two\r";
    HrvContent no_end = with_beats(1200);
    no_end.end_mark = false;
    no_end.patient_block = false;
    no_end.patient_info_offset = 1 << 30;
    HrvContent negative_patient = with_beats(10);
    negative_patient.patient_info_offset = -5;
    HrvContent patient_first = with_beats(1000);
    patient_first.heading_size = 2000;  // the patient block lies between header and beats
    patient_first.patient_info_offset = 200;
    HrvContent before_file = small_content();
    before_file.heading_size = -10;
    before_file.words.clear();
    before_file.end_mark = false;
    HrvContent snan = with_beats(50);
    snan.ms_per_rr_unit = std::bit_cast<float>(0x7FA00000u);
    HrvContent zero_late = with_beats(2500);
    zero_late.ms_per_rr_unit = std::numeric_limits<float>::infinity();
    zero_late.words[2100] = beat_word(0, 3);  // rows up to here stand, then the failure
    HrvContent odd_unit = with_beats(3000);
    odd_unit.ms_per_rr_unit = 1.0f / 3.0f;

    const std::string small = tools::hrv_bytes(small_content());
    const std::string many = tools::hrv_bytes(markers);
    const std::size_t patient_at = static_cast<std::size_t>(tools::default_patient_offset(markers));
    // A marker record cut after its first word: the file ends inside the beat stream.
    std::string marker_cut = tools::hrv_bytes(markers);
    // At two bytes per word this keeps 128 + 3004 = 3132 bytes.
    marker_cut.resize(128 + 2 * 1502);

    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"small", small},
        {"markers, 2500 beats, line breaks in the patient", many},
        {"no end mark, no patient block", tools::hrv_bytes(no_end)},
        {"cut inside a marker record", marker_cut},
        {"cut in the patient block", cut(many, patient_at + 100)},
        {"cut in the header", cut(small, 40)},
        {"empty file", ""},
        {"negative patient offset", tools::hrv_bytes(negative_patient)},
        {"patient block before the beats", tools::hrv_bytes(patient_first)},
        {"beat stream before the file", tools::hrv_bytes(before_file)},
        {"signalling NaN calibration", tools::hrv_bytes(snan)},
        {"infinite calibration, zero interval at beat 2100", tools::hrv_bytes(zero_late)},
        {"a third of a millisecond per unit", tools::hrv_bytes(odd_unit)},
    };
    // 13 files, each format, and four export options, each converted both ways.
    TempDir dir;
    for (const Case& c : cases) {
        for (const FormatRow& f : kFormats) {
            // ExportOptions is {label_style, include_patient}, as the trace labels show; all four
            // combinations are tried.
            for (const csv::ExportOptions options :
                 {csv::ExportOptions{0, 1}, csv::ExportOptions{1, 1}, csv::ExportOptions{0, 0},
                  csv::ExportOptions{1, 0}}) {
                SCOPED_TRACE(std::string(c.name) + ", " + std::string(f.key) + ", label_style " +
                             std::to_string(options.label_style) + ", include_patient " +
                             std::to_string(options.include_patient));
                const Converted table = convert_to_file(dir, c.bytes, f.format, options, false);
                const Converted streamed = convert_to_file(dir, c.bytes, f.format, options, true);
                expect_same_conversion(streamed, table);
            }
        }
    }
    // No temporary file stayed behind, whatever failed.
    EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"in.hrv", "out.txt"}));
}

TEST(AllBeats, EveryBeatPastTheTableAndTheSameBytesUpToIt) {
    // Exactly MAX_BEATS beats, with no small_content beats in front.
    const HrvContent full = with_beats(recording::MAX_BEATS, HrvContent{});
    HrvContent longer = with_beats(recording::MAX_BEATS + 1005, HrvContent{});
    // A marker record at the table's limit, so the stream must carry it past where the table
    // stops.
    longer.words.insert(longer.words.begin() + recording::MAX_BEATS, {0xFFFF, 0x0001, 0x0002});
    HrvContent full_no_end = full;
    full_no_end.end_mark = false;
    full_no_end.patient_block = false;
    // No patient block and an offset of 0.
    full_no_end.patient_info_offset = 0;

    TempDir dir;
    // Exactly a full table: nothing differs.
    const std::string full_bytes = tools::hrv_bytes(full);
    expect_same_conversion(convert_to_file(dir, full_bytes, Format::Csv, {}, true),
                           convert_to_file(dir, full_bytes, Format::Csv, {}, false));

    // Longer: the table's output is where the stream's begins, and the stream goes on.
    const std::string long_bytes = tools::hrv_bytes(longer);
    const Converted long_table = convert_to_file(dir, long_bytes, Format::Csv, {}, false);
    const Converted long_streamed = convert_to_file(dir, long_bytes, Format::Csv, {}, true);
    ASSERT_TRUE(long_table.output && long_streamed.output);
    // The table's read gives only BeatsLeftOut. The streamed read gives no warning, because it
    // keeps every beat.
    ASSERT_EQ(long_table.c.read.warnings.size(), 1u);
    EXPECT_EQ(long_table.c.read.warnings[0].kind, WarningKind::BeatsLeftOut);
    EXPECT_EQ(long_table.c.read.warnings[0].total_beats, recording::MAX_BEATS + 1005);
    EXPECT_TRUE(long_streamed.c.ok());
    EXPECT_TRUE(long_streamed.c.read.warnings.empty());
    EXPECT_EQ(long_streamed.c.read.beats, recording::MAX_BEATS + 1005);
    EXPECT_TRUE(long_streamed.output->starts_with(*long_table.output));
    const std::string& out = *long_streamed.output;
    // Besides one line per beat, the CSV here has 23 lines: for MAX_BEATS + 1005 beats, that many
    // plus 23 newlines.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 23 + recording::MAX_BEATS + 1005);
    // The streamed conversion reports progress 201 times.
    EXPECT_EQ(long_streamed.progress.size(), 201u);

    // A full table and then the end of the file: the table needs no end mark there, but a
    // stream that goes on past the table does, so only the stream finds it missing.
    const std::string cut_bytes = tools::hrv_bytes(full_no_end);
    const Converted table = convert_to_file(dir, cut_bytes, Format::Csv, {}, false);
    const Converted streamed = convert_to_file(dir, cut_bytes, Format::Csv, {}, true);
    // Both outputs are the same, yet only the stream, which looks past the table, reports the
    // missing end mark.
    EXPECT_TRUE(streamed.output == table.output);
    EXPECT_TRUE(table.c.read.warnings.empty());
    EXPECT_EQ(streamed.c.read.warnings, (std::vector<Warning>{{WarningKind::NoEndMark}}));
}

TEST(AllBeats, KeepsThePipelinesRefusalsAndWarnings) {
    TempDir dir;
    HrvContent content = with_beats(3000);
    content.end_mark = false;  // a warning that the read finds only at the end of the stream
    content.patient_block = false;
    content.patient_info_offset = 1 << 30;
    const std::string bytes = tools::hrv_bytes(content);
    write_file(dir / "in.hrv", bytes);
    fs::create_symlink("in.hrv", dir / "link.csv");
    fs::create_hard_link(dir / "in.hrv", dir / "hard.csv");
    write_file(dir / "old.csv", "an earlier export");
    const auto rec = make_recording();
    // The read's warnings must survive every refused or failed write below.
    const std::vector<Warning> warnings = {{WarningKind::NoEndMark},
                                           {WarningKind::PatientPastEnd, 1 << 30}};
    WriteRequest request;
    request.all_beats = true;

    for (const fs::path& target : {dir / "in.hrv", dir / "link.csv", dir / "hard.csv"}) {
        SCOPED_TRACE(target);
        const Conversion c = convert_file(dir / "in.hrv", target, request, *rec);
        EXPECT_EQ(c.written.problem, Problem::WouldOverwriteInput);
        EXPECT_EQ(c.read.warnings, warnings);
        // 3003 beats: the three of small_content plus the 3000 added.
        EXPECT_EQ(c.read.beats, 3003);
    }
    EXPECT_EQ(read_file(dir / "in.hrv"), bytes);

    Conversion c = convert_file(dir / "in.hrv", dir / "absent" / "out.csv", request, *rec);
    EXPECT_EQ(c.written.problem, Problem::CannotCreateOutput);
    EXPECT_EQ(c.read.warnings, warnings);

    c = convert_file(dir / "in.hrv", "/dev/full", request, *rec);
    EXPECT_EQ(c.written.problem, Problem::WriteFailed);
    EXPECT_EQ(c.written.error.value(), ENOSPC);
    EXPECT_EQ(c.read.warnings, warnings);

    // A late invalid operation leaves the earlier export as it was.
    HrvContent late = with_beats(5000);
    late.ms_per_rr_unit = -std::numeric_limits<float>::infinity();
    late.words[4321] = beat_word(0, 0);
    write_file(dir / "late.hrv", tools::hrv_bytes(late));
    c = convert_file(dir / "late.hrv", dir / "old.csv", request, *rec);
    EXPECT_EQ(c.written.problem, Problem::InvalidOperation);
    // An infinite calibration is no recorder's.
    EXPECT_EQ(c.read.warnings, std::vector<Warning>{{WarningKind::NotAnRrFile}});
    EXPECT_EQ(read_file(dir / "old.csv"), "an earlier export");

    EXPECT_EQ(file_names(dir.path()),
              (std::vector<std::string>{"hard.csv", "in.hrv", "late.hrv", "link.csv", "old.csv"}));

    // The recording holds the header and patient fields of the file, and no beats.
    EXPECT_EQ(rec->patient.p_name.text(), "Doe, Jane");
    // The recording keeps the header and patient fields from the last file read, late.hrv, but
    // never its beats.
    EXPECT_EQ(rec->header.ms_per_rr_unit, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(rec->beats.beat_count, 0);
}

}  // namespace
}  // namespace rr::convert

namespace rr::convert {
namespace {

// A batch's outputs wait, complete but unnamed, until the whole group is made durable with
// one sync; then each takes its place. A failure of one of them in between leaves that
// target as it was and the others complete, with no temporary file anywhere.
TEST(Commit, AGroupTakesItsPlacesOnlyWhenDurableAndAFailureInItsMiddleHarmsNoOther) {
    TempDir dir;
    const auto rec = make_recording();
    write_file(dir / "in.hrv", tools::hrv_bytes(small_content()));
    const std::vector<std::string> names{"a.csv", "b.csv", "c.csv", "d.csv"};
    for (const std::string& n : names) {
        write_file(dir / n, "old " + n);
    }
    WriteRequest request;
    // stage keeps each output complete in c.staged instead of putting it in place; commit does
    // that later.
    request.stage = true;
    std::vector<fileio::StagedOutput> group;
    std::string expected;
    for (const std::string& n : names) {
        Conversion c = convert_file(dir / "in.hrv", dir / n, request, *rec);
        ASSERT_TRUE(c.ok());
        ASSERT_FALSE(c.staged.empty());
        group.push_back(std::move(c.staged));
    }
    ASSERT_TRUE(write_to_memory(*rec, {}, expected));
    // Each staged output knows its size, which bounds the bytes a group's sync writes back.
    for (const fileio::StagedOutput& s : group) {
        // Every staged output holds exactly as many bytes as the memory export.
        EXPECT_EQ(s.bytes(), expected.size());
    }
    // Staged: nothing has changed where anyone can look.
    for (const std::string& n : names) {
        EXPECT_EQ(read_file(dir / n), "old " + n);
    }
    // Meanwhile b.csv became a folder and c.csv a hard link to the input.
    fs::remove(dir / "b.csv");
    fs::create_directory(dir / "b.csv");
    fs::remove(dir / "c.csv");
    fs::create_hard_link(dir / "in.hrv", dir / "c.csv");

    // commit gives one Result per staged output, in the group's order.
    const std::vector<Result> results = commit(group);
    ASSERT_EQ(results.size(), names.size());
    EXPECT_TRUE(results[0]);
    // The folder cannot be replaced, so it fails with WriteFailed. The hard link is the input
    // under another name, so it is refused with WouldOverwriteInput. a and d still take their
    // places.
    EXPECT_EQ(results[1].problem, Problem::WriteFailed);
    EXPECT_EQ(results[2].problem, Problem::WouldOverwriteInput);
    EXPECT_TRUE(results[3]);
    EXPECT_EQ(read_file(dir / "a.csv"), expected);
    EXPECT_TRUE(fs::is_directory(dir / "b.csv"));
    EXPECT_EQ(read_file(dir / "c.csv"), read_file(dir / "in.hrv"));
    EXPECT_EQ(read_file(dir / "d.csv"), expected);
    EXPECT_EQ(file_names(dir.path()),
              (std::vector<std::string>{"a.csv", "b.csv", "c.csv", "d.csv", "in.hrv"}));
    // After commit every staged output is empty, whether it took its place or failed.
    for (const fileio::StagedOutput& s : group) {
        EXPECT_TRUE(s.empty());
    }
}

// Staged outputs that are never committed leave nothing and change nothing.
TEST(Commit, StagedOutputsThatAreDroppedLeaveTheirTargetsAsTheyWere) {
    TempDir dir;
    const auto rec = make_recording();
    write_file(dir / "in.hrv", tools::hrv_bytes(small_content()));
    write_file(dir / "out.csv", "old");
    WriteRequest request;
    request.stage = true;
    {
        Conversion c = convert_file(dir / "in.hrv", dir / "out.csv", request, *rec);
        ASSERT_TRUE(c.ok());
        Conversion fresh = convert_file(dir / "in.hrv", dir / "new.csv", request, *rec);
        ASSERT_TRUE(fresh.ok());
    }
    // The existing target keeps "old", new.csv never appears, and no temporary file remains.
    EXPECT_EQ(read_file(dir / "out.csv"), "old");
    EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"in.hrv", "out.csv"}));
}

}  // namespace
}  // namespace rr::convert
