// What install_process_guards promises a converting process: a signal that ends it in the
// middle of a write leaves no temporary file behind, a signal ignored from the start
// (nohup) stays ignored, and a file-size limit fails the file instead of killing the
// process. Each case runs in a child process, which the test then signals or examines.

#include <cerrno>
#include <csignal>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/output_file.h"
#include "fileio/process.h"
#include "tests/fileio/write_support.h"
#include "tests/support/temp_dir.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rr::testing {
namespace {

namespace fs = std::filesystem;
using fileio::WriteOptions;
using fileio::WriteStep;

// What the old targets hold before a child tries to replace them.
std::string old_bytes(const std::string& name) {
    return "the earlier " + name + "\r\n";
}

struct ChildSetup {
    bool named_temporary = false;
    int ignored_signal = 0;  // ignored before the guards are installed, as nohup does
};

// A child process that writes every target of `targets` in `dir` at once, each write
// inside the producer of the one before, and waits in the innermost producer, after some
// bytes reached every file, until it is signalled or let go.
class WritingChild {
public:
    WritingChild(const fs::path& dir, std::vector<std::string> targets, ChildSetup setup) {
        int ready[2];
        int hold[2];
        if (::pipe(ready) != 0 || ::pipe(hold) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ < 0) {
            throw std::runtime_error("fork failed");
        }
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(hold[1]);
            if (setup.ignored_signal != 0) {
                ::signal(setup.ignored_signal, SIG_IGN);
            }
            fileio::install_process_guards();
            const std::string bytes = payload(100000);  // more than the writer buffers
            std::function<bool(std::size_t)> write_from = [&](std::size_t i) {
                const auto produce = [&](std::ostream& out) {
                    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                    if (i + 1 < targets.size()) {
                        return write_from(i + 1);
                    }
                    char c = 'r';
                    if (::write(ready[1], &c, 1) != 1) {
                        return false;
                    }
                    (void)::read(hold[0], &c, 1);  // returns when the parent lets go
                    return true;
                };
                WriteOptions options;
                options.named_temporary = setup.named_temporary;
                options.sync = false;
                return static_cast<bool>(fileio::write_file(dir / targets[i], produce, options));
            };
            ::_exit(write_from(0) ? 0 : 3);
        }
        ::close(ready[1]);
        ::close(hold[0]);
        ready_ = ready[0];
        hold_ = hold[1];
    }

    ~WritingChild() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            (void)finish();
        }
    }

    WritingChild(const WritingChild&) = delete;
    WritingChild& operator=(const WritingChild&) = delete;

    /// Waits until the child is inside every write; false when it ended before.
    bool wait_until_writing() const {
        char c = 0;
        for (;;) {
            const ssize_t n = ::read(ready_, &c, 1);
            if (n == 1) {
                return true;
            }
            if (n == 0 || errno != EINTR) {
                return false;
            }
        }
    }

    void signal(int s) const { ::kill(pid_, s); }

    /// Lets the child go on (if it still can) and returns how it ended.
    int finish() {
        ::close(hold_);
        ::close(ready_);
        hold_ = ready_ = -1;
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int ready_ = -1;
    int hold_ = -1;
};

const std::vector<std::string> kTargets = {"a.csv", "b.csv"};

void put_old_targets(const TempDir& dir) {
    for (const std::string& name : kTargets) {
        write_file(dir / name, old_bytes(name));
    }
}

void expect_old_targets_only(const TempDir& dir) {
    EXPECT_EQ(file_names(dir.path()), kTargets);
    for (const std::string& name : kTargets) {
        EXPECT_EQ(read_file(dir / name), old_bytes(name));
    }
}

class EndingSignal : public ::testing::TestWithParam<int> {};

std::string signal_name(const ::testing::TestParamInfo<int>& info) {
    switch (info.param) {
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGHUP:
            return "SIGHUP";
    }
    return std::to_string(info.param);
}

// Where the file system has no unnamed files the temporaries have names: the signal must
// remove every one of them, and the process still ends by that signal, so that whoever
// started it sees why.
TEST_P(EndingSignal, RemovesTheNamedTemporariesAndEndsByTheSignal) {
    const int sig = GetParam();
    TempDir dir;
    put_old_targets(dir);
    WritingChild child(dir.path(), kTargets, {.named_temporary = true});
    ASSERT_TRUE(child.wait_until_writing()) << describe_status(child.finish());
    // Each write has its hidden temporary beside its target by now.
    EXPECT_EQ(file_names(dir.path()).size(), 2 * kTargets.size());

    child.signal(sig);
    const int status = child.finish();

    ASSERT_TRUE(WIFSIGNALED(status)) << describe_status(status);
    EXPECT_EQ(WTERMSIG(status), sig) << describe_status(status);
    expect_old_targets_only(dir);
}

// nohup starts a program with SIGHUP ignored so that it outlives its terminal: the guards
// must not take that away. The conversion goes on and completes.
TEST_P(EndingSignal, ASignalIgnoredFromTheStartStaysIgnored) {
    const int sig = GetParam();
    TempDir dir;
    put_old_targets(dir);
    WritingChild child(dir.path(), kTargets, {.named_temporary = true, .ignored_signal = sig});
    ASSERT_TRUE(child.wait_until_writing()) << describe_status(child.finish());

    child.signal(sig);
    const int status = child.finish();

    ASSERT_TRUE(WIFEXITED(status)) << describe_status(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(file_names(dir.path()), kTargets);
    for (const std::string& name : kTargets) {
        EXPECT_TRUE(same_bytes(read_file(dir / name), payload(100000)));
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         signal_name);

// Nothing can catch SIGKILL: an unnamed temporary is what leaves nothing behind then.
TEST(ProcessGuards, KillInTheMiddleOfAWriteLeavesOnlyTheOldTargets) {
    TempDir dir;
    if (const int probe = ::open(dir.path().c_str(), O_TMPFILE | O_WRONLY, 0600); probe >= 0) {
        ::close(probe);
    } else {
        GTEST_SKIP() << "the temporary folder's file system has no unnamed files";
    }
    put_old_targets(dir);
    WritingChild child(dir.path(), kTargets, {});
    ASSERT_TRUE(child.wait_until_writing()) << describe_status(child.finish());
    // The files being written have no names yet.
    EXPECT_EQ(file_names(dir.path()), kTargets);

    child.signal(SIGKILL);
    const int status = child.finish();

    ASSERT_TRUE(WIFSIGNALED(status)) << describe_status(status);
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    expect_old_targets_only(dir);
}

// Past RLIMIT_FSIZE the system sends SIGXFSZ, which by default ends the process: with the
// guards the write fails with EFBIG for that file only and the process goes on.
TEST(ProcessGuards, FileSizeLimitFailsTheWriteInsteadOfEndingTheProcess) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        TempDir dir;
        put_old_targets(dir);
        const auto r = in_child([&] {
            ::signal(SIGXFSZ, SIG_DFL);
            fileio::install_process_guards();
            const rlimit limit{4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            WriteOptions options;
            options.named_temporary = named;
            return fileio::write_file(dir / "a.csv", producer_of(payload(100000)), options);
        });
        ASSERT_TRUE(r);
        expect_result(*r, WriteStep::Write, fileio::system_error_code(EFBIG));
        expect_old_targets_only(dir);
    }
}

}  // namespace
}  // namespace rr::testing
