// End-to-end tests of hrv2csv when the system gives less than it asks for: the program runs
// with its address space limited, so that its Recordings, its workers' threads and their
// buffers run out at chosen points, and every INPUT must still end whole or with its own
// line, never with the run aborted.
//
// The limits are set in the child by the shell (ulimit -v, ulimit -s) and measured from what
// the program needs to start at all, so that they mean the same in every build. They do not
// work under AddressSanitizer, which reserves terabytes of shadow memory: there these tests
// are skipped.

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/cli/expected_csv.h"
#include "tests/cli/process.h"
#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"

#include <sys/resource.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RR_TEST_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(HRV2CSV_SANITIZED)
#define RR_TEST_ADDRESS_SANITIZER 1
#endif

namespace rr::testing {
namespace {

namespace fs = std::filesystem;
using tools::beat_word;
using tools::HrvContent;

const std::string kHrv2csv = HRV2CSV_PATH;

constexpr unsigned long long kMiB = 1024;  // in the KiB that ulimit counts

// A recording of `beats` beats with a few ventricular ones among them.
std::string recording_of(int beats) {
    HrvContent s;
    s.words.reserve(static_cast<std::size_t>(beats));
    for (int i = 0; i < beats; ++i) {
        s.words.push_back(beat_word(90 + i % 37, i % 101 == 0 ? 2 : 0));
    }
    s.patient[2] = "Doe, Jane";
    return tools::hrv_bytes(s);
}

// A day of beats: its CSV is 2.8 MB, more than a Recording and the row buffer together.
const std::string& big_hrv() {
    static const std::string bytes = recording_of(200000);
    return bytes;
}

const std::string& small_hrv() {
    static const std::string bytes = recording_of(2000);
    return bytes;
}

const std::string& big_csv() {
    static const std::string csv = expected_csv(big_hrv());
    return csv;
}

const std::string& small_csv() {
    static const std::string csv = expected_csv(small_hrv());
    return csv;
}

// The file at `p`, or "(none)" when there is none. Read in one piece: a byte at a time, the
// outputs of these tests would take longer to read back than to convert.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary | std::ios::ate);
    if (!in) {
        return "(none)";
    }
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// `actual` is `expected`, byte for byte; told briefly when not, outputs being megabytes.
::testing::AssertionResult same_bytes(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    std::size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    return ::testing::AssertionFailure()
           << actual.size() << " bytes where " << expected.size() << " were expected, the first "
           << at << " the same; it begins \"" << actual.substr(0, 40) << "\"";
}

std::string oom_line(const std::string& shown) {
    return "hrv2csv: " + shown + ": out of memory\n";
}

// Stacks small enough that threads can be had under the limits these tests set.
constexpr unsigned long long kStack = 8 * kMiB;

// hrv2csv in `dir` with its address space limited to `limit` KiB and every stack, its
// workers' too, to `stack` KiB.
ProcessResult limited(const TempDir& dir, unsigned long long limit, std::vector<std::string> args,
                      unsigned long long stack = kStack) {
    std::vector<std::string> argv = {"/bin/sh", "-c",
                                     "ulimit -s " + std::to_string(stack) + " && ulimit -v " +
                                         std::to_string(limit) + " && exec \"$0\" \"$@\"",
                                     kHrv2csv};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.cwd = dir.path();
    options.timeout_seconds = 30;
    return run_process(argv, options);
}

// The least limit, to `step` KiB, within [low, high] under which `works` holds; high + step
// when it holds nowhere.
template <typename Works>
unsigned long long least_limit(unsigned long long low, unsigned long long high,
                               unsigned long long step, Works works) {
    if (!works(high)) {
        return high + step;
    }
    while (high - low > step) {
        const unsigned long long mid = low + (high - low) / 2;
        if (works(mid)) {
            high = mid;
        } else {
            low = mid;
        }
    }
    return high;
}

// What the program needs to start, parse its command line and print a line: the ground
// that every limit here is measured from.
unsigned long long start_need() {
    static const unsigned long long need = [] {
        TempDir dir;
        return least_limit(512, 64 * kMiB, 16, [&](unsigned long long limit) {
            const ProcessResult r = limited(dir, limit, {"--version"});
            return r.status == 0 && r.out.starts_with("hrv2csv ");
        });
    }();
    return need;
}

class Hrv2csvLimits : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef RR_TEST_ADDRESS_SANITIZER
        GTEST_SKIP() << "an address-space limit cannot be set under AddressSanitizer";
#endif
        if (!stacks_allowed(kStack)) {
            GTEST_SKIP() << "stacks of " << kStack << " KiB are not allowed here";
        }
        ASSERT_LT(start_need(), 64 * kMiB) << "hrv2csv --version fails under any limit";
    }

    // Whether a child may be given stacks of `kib` KiB.
    static bool stacks_allowed(unsigned long long kib) {
        rlimit stack{};
        return getrlimit(RLIMIT_STACK, &stack) == 0 &&
               (stack.rlim_max == RLIM_INFINITY || stack.rlim_max >= kib * 1024);
    }
};

TEST_F(Hrv2csvLimits, WithNoRoomForOneRecordingEveryInputFailsOnItsOwnLine) {
    // Room to start and plan the outputs, none for a Recording (1.6 MB).
    const unsigned long long limit = start_need() + 1 * kMiB;
    for (const char* jobs : {"-j1", "-j8"}) {
        SCOPED_TRACE(jobs);
        TempDir dir;
        write_file(dir / "a.hrv", big_hrv());
        write_file(dir / "b.hrv", small_hrv());
        write_file(dir / "c\nd.hrv", small_hrv());
        write_file(dir / "a.csv", "an earlier CSV\r\n");

        ProcessResult r = limited(dir, limit, {jobs, "a.hrv", "b.hrv", "c\nd.hrv"});
        EXPECT_EQ(r.status, 1);
        // In INPUT order, the name escaped as ever, though nothing more could be had.
        EXPECT_EQ(timeless(r.err), oom_line("a.hrv") + oom_line("b.hrv") + oom_line("c\\nd.hrv") +
                                       summary_line(0, 0, 3));
        EXPECT_EQ(contents(dir / "a.csv"), "an earlier CSV\r\n");
        EXPECT_EQ(names_in(dir.path()),
                  (std::set<std::string>{"a.hrv", "b.hrv", "c\nd.hrv", "a.csv"}));

        r = limited(dir, limit, {jobs, "-o", "-", "a.hrv"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, oom_line("a.hrv"));
    }
}

TEST_F(Hrv2csvLimits, UnderEveryLimitAnOutputIsWholeOrNotWrittenAtAll) {
    // From no room for a Recording to room for the whole CSV in memory (standard output is
    // written only once complete), in steps of 1.5 MiB: each run converts or fails, cleanly.
    const std::vector<std::string> targets[] = {{"-o", "-"}, {}};
    for (const std::vector<std::string>& target : targets) {
        SCOPED_TRACE(::testing::PrintToString(target));
        const bool to_stdout = !target.empty() && target[1] == "-";
        const std::string output = target.empty() ? "big.csv" : target[1];
        TempDir dir;
        write_file(dir / "big.hrv", big_hrv());
        if (!to_stdout) {
            write_file(dir / output, "an earlier CSV\r\n");
        }
        int converted = 0;
        int failed = 0;
        for (unsigned long long extra = 1 * kMiB; extra <= 16 * kMiB; extra += 3 * kMiB / 2) {
            SCOPED_TRACE(extra);
            std::vector<std::string> args = target;
            args.push_back("big.hrv");
            const ProcessResult r = limited(dir, start_need() + extra, args);
            if (r.status == 0) {
                ++converted;
                EXPECT_EQ(r.err, "");
                EXPECT_TRUE(same_bytes(to_stdout ? r.out : contents(dir / output), big_csv()));
                if (!to_stdout) {
                    write_file(dir / output, "an earlier CSV\r\n");
                }
            } else {
                ++failed;
                EXPECT_EQ(r.status, 1);
                EXPECT_EQ(r.err, oom_line("big.hrv"));
                EXPECT_EQ(r.out, "");
                if (!to_stdout) {
                    EXPECT_EQ(contents(dir / output), "an earlier CSV\r\n");
                }
            }
            // No temporary left beside the output.
            const std::set<std::string> left = to_stdout ? std::set<std::string>{"big.hrv"}
                                                         : std::set<std::string>{"big.hrv", output};
            EXPECT_EQ(names_in(dir.path()), left);
        }
        EXPECT_GT(converted, 0);
        EXPECT_GT(failed, 0);
    }
}

TEST_F(Hrv2csvLimits, WithoutThreadsManyWorkersConvertWhatOneConverts) {
    // Stacks of 1 GiB: not one worker thread can be had under these limits, so every run
    // falls back to the main thread, after having taken a Recording for each worker it
    // asked for. Those must go back first, whatever the limit: under any limit at which
    // -j1 converts the INPUTs, -j8 (a worker for each INPUT) converts them too.
    constexpr unsigned long long kHugeStack = 1024 * kMiB;
    if (!stacks_allowed(kHugeStack)) {
        GTEST_SKIP() << "stacks of 1 GiB are not allowed here";
    }
    TempDir dir;
    const std::vector<std::string> inputs = {"a.hrv", "b.hrv"};
    for (const std::string& input : inputs) {
        write_file(dir / input, small_hrv());
    }
    const auto converts = [&](unsigned long long limit, const char* jobs) {
        std::vector<std::string> args = {jobs};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const ProcessResult r = limited(dir, limit, args, kHugeStack);
        return r.status == 0 && timeless(r.err) == summary_line(2, 4000, 0);
    };
    const unsigned long long one = least_limit(start_need(), start_need() + 32 * kMiB, 64,
                                               [&](auto limit) { return converts(limit, "-j1"); });
    ASSERT_LE(one, start_need() + 32 * kMiB) << "one worker converts under no limit tried";

    // Steps finer than the room one conversion needs beside its Recording, over more than
    // the room of another Recording, so that one run lands where the two Recordings taken
    // leave next to nothing.
    for (unsigned long long limit = one + 256; limit <= one + 6 * kMiB; limit += 256) {
        SCOPED_TRACE(limit - one);
        for (const std::string& input : inputs) {
            fs::remove(dir / (input.substr(0, 1) + ".csv"));
        }
        std::vector<std::string> args = {"-j8"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const ProcessResult r = limited(dir, limit, args, kHugeStack);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(timeless(r.err), summary_line(2, 4000, 0));
        for (const std::string& input : inputs) {
            const fs::path csv = dir / (input.substr(0, 1) + ".csv");
            EXPECT_TRUE(same_bytes(contents(csv), small_csv())) << csv;
        }
    }
}

TEST_F(Hrv2csvLimits, WorkersShortOfMemoryFailOnlyTheInputsTheyHoldEachOnItsOwnLine) {
    // Up to sixteen workers asked for, under limits that let the Recordings and threads run
    // out at different points, with 8 MiB stacks and 2 MiB ones. Which INPUTs fail depends
    // on timing; what may not: each INPUT's output is whole or absent, and an absent one has
    // its own line, in INPUT order; the status says whether any failed; nothing else is left.
    const std::vector<std::pair<std::string, const std::string*>> inputs = {
        {"a.hrv", &big_hrv()},
        {"b.hrv", &small_hrv()},
        {"c.hrv", &big_hrv()},
        {"d.hrv", &small_hrv()},
        {"e.hrv", &small_hrv()}};
    const std::string csv_of[] = {big_csv(), small_csv(), big_csv(), small_csv(), small_csv()};
    for (const unsigned long long stack : {8 * kMiB, 2 * kMiB}) {
        for (unsigned long long extra = 5 * kMiB; extra <= 40 * kMiB; extra += 7 * kMiB) {
            SCOPED_TRACE("stack " + std::to_string(stack) + " KiB, limit +" +
                         std::to_string(extra) + " KiB");
            TempDir dir;
            std::vector<std::string> args = {"-j16"};
            std::set<std::string> names;
            for (const auto& [name, bytes] : inputs) {
                write_file(dir / name, *bytes);
                args.push_back(name);
                names.insert(name);
            }
            const ProcessResult r = limited(dir, start_need() + extra, args, stack);
            std::string expected_err;
            int converted = 0;
            long long beats = 0;
            for (std::size_t i = 0; i < inputs.size(); ++i) {
                const std::string& name = inputs[i].first;
                const std::string csv = name.substr(0, 1) + ".csv";
                if (fs::exists(dir / csv)) {
                    EXPECT_TRUE(same_bytes(contents(dir / csv), csv_of[i])) << csv;
                    names.insert(csv);
                    ++converted;
                    beats += inputs[i].second == &big_hrv() ? 200000 : 2000;
                } else {
                    expected_err += oom_line(name);
                }
            }
            const bool all = expected_err.empty();
            const int failed = static_cast<int>(inputs.size()) - converted;
            EXPECT_EQ(timeless(r.err), expected_err + summary_line(converted, beats, failed));
            EXPECT_EQ(r.status, all ? 0 : 1);
            EXPECT_EQ(names_in(dir.path()), names);
        }
    }
}

}  // namespace
}  // namespace rr::testing
