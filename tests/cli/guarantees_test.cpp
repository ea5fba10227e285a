// End-to-end tests of what hrv2csv guarantees about the files around it, whatever the
// paths look like: an input is never overwritten, a file that does not fit the file-size
// limit fails alone, leaving the other outputs complete and no temporary file, an output
// is no more readable than its recording, and a batch never fails a file for want of the
// descriptors it holds itself.

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/expected_csv.h"
#include "tests/cli/process.h"
#include "tests/fileio/folder_chain.h"
#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"

#include <sys/stat.h>

namespace rr::testing {
namespace {

namespace fs = std::filesystem;
using tools::beat_word;
using tools::HrvContent;

const std::string kHrv2csv = HRV2CSV_PATH;

// A small recording: three beats and a patient name.
std::string small_hrv() {
    HrvContent s;
    s.words = {beat_word(100, 0), beat_word(128, 2), beat_word(0, 7)};
    s.patient[2] = "Doe, Jane";
    return tools::hrv_bytes(s);
}

// hrv2csv started in `folder`, reached through its descriptor: a path longer than the
// system's limit cannot be given to chdir.
ProcessResult hrv2csv_in(const FolderChain& folder, std::vector<std::string> args,
                         ProcessOptions options = {}) {
    args.insert(args.begin(), kHrv2csv);
    options.cwd_fd = folder.fd();
    return run_process(args, options);
}

class InputNeverOverwritten : public ::testing::TestWithParam<Depth> {};

// Every way of naming the input as the output is refused before anything is written, and
// the input keeps every byte: names relative to the folder, and the absolute ones, which
// are longer than the path limit in the deep folder.
TEST_P(InputNeverOverwritten, WhateverNameTheOutputReachesItBy) {
    TempDir dir;
    const FolderChain folder(dir.path(), GetParam());
    const std::string hrv = small_hrv();
    folder.put("in.hrv", hrv);
    folder.symlink("in.hrv", "in.csv");  // the auto-save name of in.hrv leads to it
    folder.symlink("in.hrv", "link");
    folder.symlink("link", "chain");
    folder.hard_link("in.hrv", "hard.csv");
    folder.make_folder("sub");
    const std::vector<std::string> names_before = folder.names();
    const std::string absolute_input = (folder.path() / "in.hrv").string();

    const std::vector<std::vector<std::string>> cases = {
        {"in.hrv"},
        {absolute_input},
        {"-o", "link", "in.hrv"},
        {"-o", "chain", "in.hrv"},
        {"-o", "hard.csv", "in.hrv"},
        {"-o", "in.hrv", "in.hrv"},
        {"-o", "sub/../in.hrv", "in.hrv"},
        {"-o", (folder.path() / "hard.csv").string(), "in.hrv"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args).substr(0, 200));
        const ProcessResult r = hrv2csv_in(folder, args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "hrv2csv: " + args.back() + ": would overwrite its input\n");
        EXPECT_TRUE(folder.get("in.hrv") == hrv) << "in.hrv was changed";
        EXPECT_EQ(folder.names(), names_before);
        EXPECT_EQ(folder.link_target("in.csv"), "in.hrv");
        EXPECT_EQ(folder.link_target("link"), "in.hrv");
        EXPECT_EQ(folder.status("hard.csv").st_nlink, 2u);
    }

    // The folder itself is no obstacle: an output of another name is written.
    const ProcessResult r = hrv2csv_in(folder, {"-o", "out.csv", "in.hrv"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(folder.get("out.csv"), expected_csv(hrv));
    EXPECT_TRUE(folder.get("in.hrv") == hrv) << "in.hrv was changed";
}

INSTANTIATE_TEST_SUITE_P(Folders, InputNeverOverwritten,
                         ::testing::Values(Depth::Short, Depth::Deep),
                         [](const auto& info) { return std::string(depth_name(info.param)); });

// Standard output appended to the input: the recording must not gain a CSV at its end.
TEST(InputNeverOverwritten, ByStandardOutputAppendedToIt) {
    TempDir dir;
    const std::string hrv = small_hrv();
    write_file(dir / "in.hrv", hrv);
    ProcessOptions options;
    options.cwd = dir.path();
    const ProcessResult r =
        run_process({"/bin/sh", "-c", "exec \"$0\" -o - in.hrv >> in.hrv", kHrv2csv}, options);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hrv2csv: in.hrv: would overwrite its input\n");
    EXPECT_TRUE(read_file(dir / "in.hrv") == hrv) << "in.hrv was changed";

    // Into another file it goes as usual.
    const ProcessResult ok =
        run_process({"/bin/sh", "-c", "exec \"$0\" -o - in.hrv >> out.csv", kHrv2csv}, options);
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(read_file(dir / "out.csv"), expected_csv(hrv));
}

// A CSV of about 280 kB.
std::string long_hrv() {
    HrvContent s;
    s.words.assign(20000, beat_word(100, 0));
    return tools::hrv_bytes(s);
}

// The system ends a process that writes past its file-size limit with SIGXFSZ unless the
// process ignores it: the converter must, so that only the file that does not fit fails,
// while the others of the run are written whole. Several workers run, as by default.
TEST(FileSizeLimit, FailsTheFileThatDoesNotFitAndNotTheRun) {
    TempDir dir;
    const FolderChain folder(dir.path(), Depth::Short);
    const std::string small = small_hrv();
    folder.put("a.hrv", small);
    folder.put("big.hrv", long_hrv());
    folder.put("c.hrv", small);

    ProcessOptions limited;
    limited.file_size_limit = 64 * 1024;
    limited.file_size_signal_default = true;
    for (const char* jobs : {"-j1", "-j3"}) {
        SCOPED_TRACE(jobs);
        const ProcessResult r = hrv2csv_in(folder, {jobs, "a.hrv", "big.hrv", "c.hrv"}, limited);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(timeless(r.err), "hrv2csv: big.hrv: write error on big.csv: File too large\n" +
                                       summary_line(2, 6, 1));
        EXPECT_EQ(folder.get("a.csv"), expected_csv(small));
        EXPECT_EQ(folder.get("c.csv"), expected_csv(small));
        EXPECT_EQ(folder.names(),
                  (std::vector<std::string>{"a.csv", "a.hrv", "big.hrv", "c.csv", "c.hrv"}));
    }
}

unsigned permissions_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// A recording only its owner may read gives outputs only their owner may read; a file that
// is replaced keeps its own mode. The umask is the child's, inherited from this process.
TEST(Privacy, AnOutputIsNoMoreReadableThanItsRecording) {
    TempDir dir;
    const std::string hrv = small_hrv();
    write_file(dir / "p.hrv", hrv);
    write_file(dir / "shared.hrv", hrv);
    ASSERT_EQ(::chmod((dir / "p.hrv").c_str(), 0600), 0);
    ASSERT_EQ(::chmod((dir / "shared.hrv").c_str(), 0644), 0);
    write_file(dir / "kept.csv", "old");
    ASSERT_EQ(::chmod((dir / "kept.csv").c_str(), 0640), 0);
    fs::create_directory(dir / "out");

    const mode_t old_mask = ::umask(022);
    const auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), kHrv2csv);
        ProcessOptions options;
        options.cwd = dir.path();
        return run_process(args, options);
    };
    EXPECT_EQ(run({"p.hrv", "shared.hrv"}).status, 0);
    EXPECT_EQ(run({"--all-beats", "-o", "out/streamed.csv", "p.hrv"}).status, 0);
    EXPECT_EQ(run({"-o", "kept.csv", "p.hrv"}).status, 0);
    EXPECT_EQ(run({"--format", "rr", "p.hrv"}).status, 0);
    ::umask(077);
    EXPECT_EQ(run({"-o", "out/masked.csv", "shared.hrv"}).status, 0);
    ::umask(old_mask);

    EXPECT_EQ(permissions_of(dir / "p.csv"), 0600u);
    EXPECT_EQ(permissions_of(dir / "p.rr.txt"), 0600u);
    EXPECT_EQ(permissions_of(dir / "out" / "streamed.csv"), 0600u);
    EXPECT_EQ(permissions_of(dir / "shared.csv"), 0644u);
    EXPECT_EQ(permissions_of(dir / "out" / "masked.csv"), 0600u);
    EXPECT_EQ(permissions_of(dir / "kept.csv"), 0640u);
    EXPECT_EQ(read_file(dir / "kept.csv"), expected_csv(hrv));
}

// Outputs waiting for their group hold their files open. With few descriptors to spare,
// the run must size its groups and its look-ahead to fit, and put a group in place when
// the descriptors run out, instead of failing files with "Too many open files".
TEST(DescriptorLimit, ABatchFailsNoFileForALimitItUsedUpItself) {
    TempDir dir;
    const std::string hrv = small_hrv();
    std::vector<std::string> names;
    for (int i = 0; i < 49; ++i) {
        names.push_back("r" + std::to_string(100 + i) + ".hrv");
        write_file(dir / names.back(), hrv);
    }
    for (const char* limit : {"32", "12"}) {
        for (const char* jobs : {"-j1", "-j64"}) {
            SCOPED_TRACE(std::string("ulimit -n ") + limit + " " + jobs);
            // The limit is set in the child only, by the shell that starts it.
            const std::string script = std::string("ulimit -n ") + limit + " && exec \"$@\"";
            std::vector<std::string> args = {"/bin/sh", "-c", script, "sh", kHrv2csv, jobs};
            args.insert(args.end(), names.begin(), names.end());
            ProcessOptions options;
            options.cwd = dir.path();
            const ProcessResult r = run_process(args, options);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(timeless(r.err), summary_line(49, 147, 0));
            for (const std::string& name : names) {
                const fs::path csv = dir / (name.substr(0, name.size() - 4) + ".csv");
                ASSERT_EQ(read_file(csv), expected_csv(hrv)) << csv;
                fs::remove(csv);
            }
            EXPECT_EQ(file_names(dir.path()).size(), names.size());  // no temporary left
        }
    }
}

}  // namespace
}  // namespace rr::testing
