// The conversion pipeline as every face calls it: what a read reports, what a write
// refuses, and that each format reaches a file exactly as it reaches memory.

#include "convert/convert.h"

#include <bit>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "convert/formats.h"
#include "convert/recording_storage.h"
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

HrvContent small_content() {
    HrvContent c;
    c.words = {beat_word(100, 0), beat_word(128, 2), beat_word(90, 4)};
    c.patient[2] = "Doe, Jane";
    return c;
}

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
    overlong.words.assign(recording::MAX_BEATS + 3, beat_word(100, 0));
    const std::string small = tools::hrv_bytes(whole);
    const std::int32_t patient_at = tools::default_patient_offset(whole);

    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Warning> expected;
    };
    const Case cases[] = {
        {"whole file", small, {}},
        {"empty file", "", {{WarningKind::EmptyFile}}},
        {"cut in the header", cut(small, 40),
         // The patient offset lies in the missing part: it reads as 0, inside the file.
         {{WarningKind::HeaderCut}, {WarningKind::NoEndMark}, {WarningKind::PatientCut, 0}}},
        {"cut in the patient block", cut(small, static_cast<std::size_t>(patient_at) + 30),
         {{WarningKind::PatientCut, patient_at}}},
        {"no end mark", tools::hrv_bytes(no_end),
         {{WarningKind::NoEndMark}, {WarningKind::PatientPastEnd, 1 << 30}}},
        {"negative patient offset", tools::hrv_bytes(negative_patient),
         {{WarningKind::PatientOffsetNegative, -5}}},
        {"patient offset past the end", tools::hrv_bytes(far_patient),
         {{WarningKind::PatientPastEnd, 100000}}},
        {"beat stream before the file", tools::hrv_bytes(before_file),
         {{WarningKind::BeatStreamOutsideFile, -10}}},
        {"more beats than the table holds", tools::hrv_bytes(overlong),
         {{WarningKind::BeatsLeftOut, recording::MAX_BEATS}}},
    };
    TempDir dir;
    const auto rec = make_recording();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file(dir / "r.hrv", c.bytes);
        const ReadResult r = read(dir / "r.hrv", *rec);
        ASSERT_TRUE(r.result);
        EXPECT_EQ(r.warnings, c.expected);
        EXPECT_EQ(r.report.complete(), c.expected.empty());
    }
}

TEST(Read, RefusesWhatIsNoRegularFileAndLeavesTheRecordingAsItWas) {
    TempDir dir;
    fs::create_directory(dir / "folder");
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
    fs::create_symlink("in.hrv", dir / "link.csv");
    fs::create_symlink("link.csv", dir / "chain.csv");
    fs::create_hard_link(dir / "in.hrv", dir / "hard.csv");
    const auto rec = make_recording();
    const ReadResult r = read(dir / "in.hrv", *rec);
    ASSERT_TRUE(r.result);

    for (const fs::path& target : {dir / "in.hrv", dir / "link.csv", dir / "chain.csv",
                                   dir / "hard.csv", dir / "sub" / ".." / "in.hrv"}) {
        SCOPED_TRACE(target);
        for (const FormatSpec& f : kFormats) {
            WriteRequest request;
            request.format = f.format;
            request.input = r.input;
            EXPECT_EQ(write(*rec, target, request).problem, Problem::WouldOverwriteInput);
        }
    }
    EXPECT_EQ(read_file(dir / "in.hrv"), bytes);
    EXPECT_EQ(file_names(dir.path()),
              (std::vector<std::string>{"chain.csv", "hard.csv", "in.hrv", "link.csv", "sub"}));

    // Another file is written as asked, and so is the same path once no input is named.
    WriteRequest request;
    request.input = r.input;
    EXPECT_TRUE(write(*rec, dir / "out.csv", request));
}

TEST(Write, EachFormatReachesAFileExactlyAsItReachesMemory) {
    TempDir dir;
    HrvContent content = small_content();
    for (int i = 0; i < 2500; ++i) {
        content.words.push_back(beat_word(60 + i % 400, i % 8));
    }
    write_file(dir / "in.hrv", tools::hrv_bytes(content));
    const auto rec = make_recording();
    ASSERT_TRUE(read(dir / "in.hrv", *rec).result);

    std::set<std::string_view> keys;
    for (const FormatSpec& f : kFormats) {
        SCOPED_TRACE(f.key);
        EXPECT_TRUE(keys.insert(f.key).second) << "two formats share a key";
        EXPECT_EQ(format_by_key(f.key), f.format);
        EXPECT_EQ(&format_spec(f.format), &f);
        for (const std::int32_t label_style : {0, 1}) {
            WriteRequest request;
            request.format = f.format;
            request.options.label_style = label_style;
            std::vector<int> steps;
            request.progress = [&steps](int k) { steps.push_back(k); };
            std::string memory;
            ASSERT_TRUE(write_to_memory(*rec, request, memory));
            const fs::path target = dir / output_name("in.hrv", f.format);
            ASSERT_TRUE(write(*rec, target, request));
            EXPECT_EQ(read_file(target), memory);
            EXPECT_FALSE(memory.empty());
        }
    }
    EXPECT_FALSE(format_by_key("CSV"));
}

TEST(OutputName, EachFormatHasItsOwnNameBesideTheInput) {
    EXPECT_EQ(output_name("d/rec01.hrv", Format::Csv), "d/rec01.csv");
    EXPECT_EQ(output_name("d/rec01.hrv", Format::Rr), "d/rec01.rr.txt");
    EXPECT_EQ(output_name("d/rec01.hrv", Format::TimeRr), "d/rec01.time-rr.txt");
    EXPECT_EQ(output_name("rec01.csv", Format::Rr), "rec01.rr.txt");
    std::set<std::string> names;
    for (const FormatSpec& f : kFormats) {
        EXPECT_TRUE(names.insert(output_name("x.hrv", f.format)).second) << f.key;
    }
}

TEST(Write, FailuresLeaveTheOldFileAndNoTemporary) {
    TempDir dir;
    const auto rec = make_recording();
    write_file(dir / "in.hrv", tools::hrv_bytes(small_content()));
    ASSERT_TRUE(read(dir / "in.hrv", *rec).result);
    write_file(dir / "out.csv", "an earlier export");
    ASSERT_EQ(::mkfifo((dir / "fifo.csv").c_str(), 0600), 0);

    // An invalid floating-point operation: a signalling NaN calibration.
    auto bad = make_recording();
    *bad = *rec;
    bad->header.ms_per_rr_unit = std::bit_cast<float>(0x7FA00000u);
    Result r = write(*bad, dir / "out.csv", {});
    EXPECT_EQ(r.problem, Problem::InvalidOperation);

    WriteRequest refuse;
    refuse.refuse_fifo = true;
    EXPECT_EQ(write(*rec, dir / "fifo.csv", refuse).problem, Problem::OutputNotRegular);

    r = write(*rec, dir / "absent" / "out.csv", {});
    EXPECT_EQ(r.problem, Problem::CannotCreateOutput);
    EXPECT_EQ(r.error.value(), ENOENT);

    r = write(*rec, "/dev/full", {});
    EXPECT_EQ(r.problem, Problem::WriteFailed);
    EXPECT_EQ(r.error.value(), ENOSPC);

    EXPECT_EQ(read_file(dir / "out.csv"), "an earlier export");
    EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"fifo.csv", "in.hrv", "out.csv"}));
}

TEST(ConvertFile, ReadsThenWritesAndKeepsTheReadsWarnings) {
    TempDir dir;
    HrvContent content = small_content();
    content.end_mark = false;
    write_file(dir / "in.hrv", tools::hrv_bytes(content));
    const auto rec = make_recording();

    const Conversion c = convert_file(dir / "in.hrv", dir / "in.csv", {}, *rec);
    EXPECT_TRUE(c.ok());
    ASSERT_FALSE(c.read.warnings.empty());
    EXPECT_EQ(c.read.warnings.front().kind, WarningKind::NoEndMark);

    std::string expected;
    ASSERT_TRUE(write_to_memory(*rec, {}, expected));
    EXPECT_EQ(read_file(dir / "in.csv"), expected);

    // The input's own name as the target: refused, the recording untouched.
    const std::string before = read_file(dir / "in.hrv");
    const Conversion onto = convert_file(dir / "in.hrv", dir / "in.hrv", {}, *rec);
    EXPECT_FALSE(onto.ok());
    EXPECT_EQ(onto.written.problem, Problem::WouldOverwriteInput);
    EXPECT_EQ(read_file(dir / "in.hrv"), before);

    const Conversion missing = convert_file(dir / "absent.hrv", dir / "x.csv", {}, *rec);
    EXPECT_EQ(missing.read.result.problem, Problem::CannotOpenInput);
    EXPECT_FALSE(fs::exists(dir / "x.csv"));
}

}  // namespace
}  // namespace rr::convert
