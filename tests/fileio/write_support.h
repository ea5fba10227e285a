#pragma once

// What the tests of the file layer share: byte patterns, producers that write them the ways
// the exporters do, a byte comparison that does not print megabytes, a way to run a write in
// a child process (for limits and identities that must not touch the test), a umask for one
// scope, and tests run through each kind of temporary file.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "fileio/errors.h"
#include "fileio/output_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rr::testing {

/// The process's umask, set for one scope.
class UmaskScope {
public:
    explicit UmaskScope(mode_t m) : old_(::umask(m)) {}
    ~UmaskScope() { ::umask(old_); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t old_;
};

/// A test run twice, its parameter saying whether the write goes through the hidden named
/// temporary file that file systems without unnamed ones get.
class ThroughEachTemporary : public ::testing::TestWithParam<bool> {
protected:
    fileio::WriteOptions options(fileio::WriteOptions o = {}) const {
        o.named_temporary = GetParam();
        return o;
    }
};

/// The name of each run of a ThroughEachTemporary test.
inline std::string temporary_kind(const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "NamedTemporary" : "UnnamedTemporary";
}

/// Bytes of every value, CR and LF included, in a pattern that is not periodic in any
/// buffer size.
inline std::string payload(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

/// Writes `bytes` the ways a writer does: single characters, short pieces and, when there
/// is enough, one piece larger than any buffer.
inline fileio::Producer producer_of(std::string bytes) {
    return [bytes = std::move(bytes)](std::ostream& out) {
        std::size_t i = 0;
        for (; i < std::min<std::size_t>(bytes.size(), 1000); ++i) {
            out.put(bytes[i]);
        }
        for (; i + 37 <= std::min<std::size_t>(bytes.size(), 100000); i += 37) {
            out.write(bytes.data() + i, 37);
        }
        out.write(bytes.data() + i, static_cast<std::streamsize>(bytes.size() - i));
        return true;
    };
}

/// Compares long byte strings without printing them: sizes and the first differing byte.
inline ::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
    if (got == want) {
        return ::testing::AssertionSuccess();
    }
    const auto n = std::min(got.size(), want.size());
    const auto at =
        std::mismatch(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(n), want.begin())
            .first -
        got.begin();
    return ::testing::AssertionFailure() << got.size() << " bytes where " << want.size()
                                         << " were expected, first difference at byte " << at;
}

inline std::string describe(const fileio::WriteResult& r) {
    static const char* const steps[] = {"Done", "Open", "Produce", "Write"};
    return std::string(steps[static_cast<int>(r.step)]) +
           (r.error ? " (" + r.error.message() + ")" : "");
}

inline void expect_result(const fileio::WriteResult& r, fileio::WriteStep step,
                          std::error_code error) {
    EXPECT_EQ(r.step, step) << describe(r);
    EXPECT_EQ(r.error, error) << describe(r);
}

/// A description of how a child process ended, for failure messages.
inline std::string describe_status(int status) {
    if (WIFEXITED(status)) {
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return std::string("signal ") + ::strsignal(WTERMSIG(status));
    }
    return "status " + std::to_string(status);
}

/// Runs `f` (returning a WriteResult) in a child process and brings its result back through
/// a pipe; nullopt, with a test failure, when the child did not report one.
template <class F>
std::optional<fileio::WriteResult> in_child(F f) {
    int fds[2];
    if (::pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return std::nullopt;
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork failed";
        return std::nullopt;
    }
    if (pid == 0) {
        ::close(fds[0]);
        const fileio::WriteResult r = f();
        const int category = !r.error                                          ? 0
                             : r.error.category() == std::generic_category()   ? 1
                             : r.error.category() == fileio::fileio_category() ? 2
                                                                               : 3;
        const int words[3] = {static_cast<int>(r.step), r.error.value(), category};
        ::_exit(::write(fds[1], words, sizeof words) == sizeof words ? 0 : 1);
    }
    ::close(fds[1]);
    int words[3] = {};
    std::size_t got = 0;
    for (ssize_t n; got < sizeof words && (n = ::read(fds[0], reinterpret_cast<char*>(words) + got,
                                                      sizeof words - got)) > 0;) {
        got += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got != sizeof words) {
        ADD_FAILURE() << "the child gave no result: " << describe_status(status);
        return std::nullopt;
    }
    std::error_code error;
    if (words[2] == 1) {
        error = fileio::system_error_code(words[1]);
    } else if (words[2] == 2) {
        error = static_cast<fileio::Errc>(words[1]);
    } else if (words[2] == 3) {
        ADD_FAILURE() << "an error of an unexpected category: " << words[1];
    }
    return fileio::WriteResult{static_cast<fileio::WriteStep>(words[0]), error};
}

}  // namespace rr::testing
