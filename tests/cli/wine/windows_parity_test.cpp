// The Windows build writes the same bytes as the Linux build: every sample and a set of
// fixtures of every kind (whole, short, overlong, failing) converted by both, in every
// format and option, to files, to standard output and as --info, compared byte for byte
// with the messages and exit status.

#include <bit>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording/recording.h"
#include "tests/cli/process.h"
#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"

namespace rr::testing {
namespace {

namespace fs = std::filesystem;
using tools::beat_word;
using tools::HrvContent;

// The two converters and the recording generator are named at build time; each test runs both
// converters on byte-identical copies of the same inputs, each in its own folder.
const std::string kWindows = HRV2CSV_PATH;
const std::string kLinux = LINUX_HRV2CSV_PATH;
const std::string kMkhrv = MKHRV_PATH;

// The recordings both builds convert: the samples, and fixtures made here.
std::vector<std::string> make_inputs(const fs::path& dir) {
    // Names are bare file names: each run's working directory is the folder holding them, so they
    // serve as arguments directly.
    std::vector<std::string> names;
    // Only .hrv samples are taken. The order of the names follows the directory iteration, but
    // both builds receive the same list, so the order is the same for both.
    for (const auto& e : fs::directory_iterator(SAMPLES_DIR)) {
        if (e.path().extension() == ".hrv") {
            fs::copy_file(e.path(), dir / e.path().filename());
            names.push_back(e.path().filename().string());
        }
    }
    HrvContent small;
    small.words = {beat_word(100, 0), beat_word(128, 2), beat_word(0, 7), beat_word(511, 3)};
    small.patient[2] = "\x95\x5C\x8E\x52";  // code page 932 text with a 0x5C second byte
    small.patient[5] = "line\r\nbreak\ttab";
    write_file(dir / "small.hrv", tools::hrv_bytes(small));

    HrvContent no_end = small;
    no_end.end_mark = false;
    write_file(dir / "no-end.hrv", tools::hrv_bytes(no_end));

    HrvContent full = small;
    full.words.clear();
    // MAX_BEATS + 3 beats leaves three beats that the beat table cannot hold. i % 470 keeps each
    // interval between 40 and 509 units, and i % 8 cycles through eight beat classes.
    for (int i = 0; i < recording::MAX_BEATS + 3; ++i) {
        full.words.push_back(beat_word(40 + i % 470, i % 8));
    }
    full.rr_sampling_freq = 256.0f;
    full.ms_per_rr_unit = 3.90625f;
    write_file(dir / "full.hrv", tools::hrv_bytes(full));

    HrvContent snan = small;
    snan.ms_per_rr_unit = std::bit_cast<float>(std::uint32_t{0x7FA00000});
    write_file(dir / "snan.hrv", tools::hrv_bytes(snan));

    HrvContent odd = small;
    odd.ms_per_rr_unit = 0.1f;
    odd.rr_sampling_freq = -1e-9f;
    odd.patient_info_offset = 1000000;
    odd.patient_block = false;
    write_file(dir / "odd.hrv", tools::hrv_bytes(odd));

    // Only the first 70 bytes of the small recording are kept, so the builds are compared on a
    // file that stops short.
    write_file(dir / "cut.hrv", tools::hrv_bytes(small).substr(0, 70));
    // An empty input is the shortest case the converters must handle alike.
    write_file(dir / "empty.hrv", "");
    names.insert(names.end(), {"small.hrv", "no-end.hrv", "full.hrv", "snan.hrv", "odd.hrv",
                               "cut.hrv", "empty.hrv"});

    // The generator writes one more recording from these settings. EXPECT rather than ASSERT lets
    // the rest of the setup go on, and its error output is shown on failure.
    const ProcessResult made =
        run_process({kMkhrv, "-o", (dir / "day.hrv").string(), "--set", "synth_beats=30000",
                     "--set", "ve_per_hour=40", "--set", "sve_per_hour=30", "--set",
                     "artifacts_per_hour=10", "--set", "markers_per_hour=4"});
    EXPECT_EQ(made.status, 0) << made.err;
    names.push_back("day.hrv");
    return names;
}

class BothBuilds : public ::testing::Test {
protected:
    // The inputs are made once in the Linux folder and copied into the Windows folder, so both
    // runs start from the same bytes under the same names.
    void SetUp() override {
        inputs_ = make_inputs(linux_.path());
        for (const std::string& name : inputs_) {
            fs::copy_file(linux_ / name, windows_ / name);
        }
    }

    // args is taken by value so the program can be put in front as the first argument without
    // touching the caller's vector.
    ProcessResult run(const std::string& program, const TempDir& dir,
                      std::vector<std::string> args) {
        args.insert(args.begin(), program);
        ProcessOptions options;
        // Running in the build's own folder means relative inputs and default output names resolve
        // and land there.
        options.cwd = dir.path();
        return run_process(args, options);
    }

    // Runs both builds with `args` and expects the same status, streams and files.
    void expect_same(const std::vector<std::string>& args) {
        // The trace prints the arguments, so any failing comparison below names the command that
        // caused it.
        SCOPED_TRACE(::testing::PrintToString(args));
        const ProcessResult l = run(kLinux, linux_, args);
        const ProcessResult w = run(kWindows, windows_, args);
        EXPECT_EQ(w.status, l.status);
        // Only the error stream goes through timeless before comparing; standard output and the
        // files are compared raw.
        EXPECT_EQ(timeless(w.err), timeless(l.err));
        // EXPECT_TRUE on == reports only the message and does not print two possibly large outputs
        // in full.
        EXPECT_TRUE(w.out == l.out) << "standard output differs";
        // ASSERT, because the loop below reads each Linux name from the Windows folder, and that
        // only makes sense once the two lists match.
        ASSERT_EQ(names_in(windows_.path()), names_in(linux_.path()));
        // The inputs sit in the same folders, so a build that changed an input is caught here too.
        for (const std::string& name : names_in(linux_.path())) {
            EXPECT_TRUE(read_file(windows_ / name) == read_file(linux_ / name)) << name;
        }
    }

    TempDir linux_;
    TempDir windows_;
    std::vector<std::string> inputs_;
};

TEST_F(BothBuilds, WriteTheSameFilesInEveryFormatAndOption) {
    // Each option set is run on all inputs in a single call, so handling of several files per run
    // is compared as well.
    const std::vector<std::vector<std::string>> option_sets = {
        {},
        {"--full-names"},
        {"--no-patient"},
        {"--full-names", "--no-patient"},
        {"--format", "rr"},
        {"--format", "time-rr"},
        {"--format", "time-rr", "--full-names"},
        {"--quiet", "-j", "3"},
    };
    for (const auto& options : option_sets) {
        std::vector<std::string> args = options;
        args.insert(args.end(), inputs_.begin(), inputs_.end());
        expect_same(args);
    }
}

TEST_F(BothBuilds, PrintTheSameToStandardOutput) {
    // One --info call covers every input.
    std::vector<std::string> info = {"--info"};
    info.insert(info.end(), inputs_.begin(), inputs_.end());
    expect_same(info);
    for (const std::string& input : inputs_) {
        // "-o -" sends each conversion to standard output. It is tried once in the default format
        // and once in time-rr with full names.
        expect_same({"-o", "-", input});
        expect_same({"--format=time-rr", "--full-names", "-o", "-", input});
    }
    // --help, --version and a bad --format value produce no files, so these three calls compare
    // only messages and exit status.
    expect_same({"--help"});
    expect_same({"--version"});
    expect_same({"--format", "tsv", "x.hrv"});  // a usage error
}

}  // namespace
}  // namespace rr::testing
