// The atomic writer: what it writes, where, with which permissions, and that a failure at
// any step leaves an existing target as it was and nothing else behind. Every test of a
// replaced target runs twice: through an unnamed temporary file, and through the hidden
// named one that file systems without unnamed files get.

#include "fileio/output_file.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/errors.h"
#include "fileio/input_file.h"
#include "tests/fileio/folder_chain.h"
#include "tests/fileio/write_support.h"
#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace rr::testing {
namespace {

namespace fs = std::filesystem;
using fileio::Errc;
using fileio::system_error_code;
using fileio::WriteOptions;
using fileio::WriteResult;
using fileio::WriteStep;

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        throw std::runtime_error("cannot stat " + p.string());
    }
    return st.st_mode;
}

class Writer : public ThroughEachTemporary {};

// ---------------------------------------------------------------------------------------
// Writing

TEST_P(Writer, WritesExactlyTheProducersBytes) {
    TempDir dir;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536},
                                   std::size_t{65537}, std::size_t{300000}}) {
        SCOPED_TRACE(size);
        const std::string bytes = payload(size);
        for (const bool sync : {true, false}) {
            const WriteResult r =
                fileio::write_file(dir / "out.csv", producer_of(bytes), options({.sync = sync}));
            ASSERT_TRUE(r) << describe(r);
            EXPECT_TRUE(same_bytes(read_file(dir / "out.csv"), bytes));
            EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"out.csv"});
        }
    }
}

TEST_P(Writer, ReplacesAnExistingTargetWhole) {
    TempDir dir;
    write_file(dir / "out.csv", payload(200000));
    ASSERT_TRUE(fileio::write_file(dir / "out.csv", producer_of("short\r\n"), options()));
    EXPECT_EQ(read_file(dir / "out.csv"), "short\r\n");
    ASSERT_TRUE(fileio::write_file(dir / "out.csv", producer_of(""), options()));
    EXPECT_EQ(read_file(dir / "out.csv"), "");
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST_P(Writer, NewFileGetsTheModeTheUmaskAllows) {
    TempDir dir;
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const fs::path target = dir / ("new" + std::to_string(mask) + ".csv");
        UmaskScope scope(mask);
        ASSERT_TRUE(fileio::write_file(target, producer_of("x"), options()));
        EXPECT_EQ(mode_of(target) & 07777, 0666u & ~mask);
        EXPECT_TRUE(S_ISREG(mode_of(target)));
    }
}

// Emptying a file in place keeps its permissions and owner; replacing it must too.
TEST_P(Writer, ReplacedFileKeepsItsPermissions) {
    TempDir dir;
    UmaskScope scope(022);
    for (const unsigned perms : {0600u, 0640u, 0664u, 0604u}) {
        SCOPED_TRACE(perms);
        const fs::path target = dir / "kept.csv";
        write_file(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), perms), 0);
        ASSERT_TRUE(fileio::write_file(target, producer_of("new"), options()));
        EXPECT_EQ(mode_of(target) & 07777, perms);
        EXPECT_EQ(read_file(target), "new");
    }
}

// Only root can give a file to someone else, so only root can keep a stranger's file his.
TEST_P(Writer, ReplacedFileKeepsItsOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the file away";
    }
    TempDir dir;
    const fs::path target = dir / "theirs.csv";
    write_file(target, "old");
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(fileio::write_file(target, producer_of("new"), options()));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(target), "new");
}

// Without privileges an unnamed file cannot always be linked by its descriptor; the
// writer must still give it its name (through /proc) or use a named one.
TEST_P(Writer, WritesAsAnOrdinaryUser) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    write_file(dir / "theirs.csv", "old");
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown((dir / "theirs.csv").c_str(), 65534, 65534), 0);
    }
    const bool named = GetParam();
    const auto r = in_child([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return WriteResult{WriteStep::Done, system_error_code(EPERM)};
        }
        const WriteOptions o{.named_temporary = named};
        if (const WriteResult w = fileio::write_file(dir / "new.csv", producer_of("new"), o); !w) {
            return w;
        }
        return fileio::write_file(dir / "theirs.csv", producer_of("replaced"), o);
    });
    ASSERT_TRUE(r);
    expect_result(*r, WriteStep::Done, {});
    EXPECT_EQ(read_file(dir / "new.csv"), "new");
    EXPECT_EQ(read_file(dir / "theirs.csv"), "replaced");
    EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"new.csv", "theirs.csv"}));
}

TEST_P(Writer, FollowsSymbolicLinks) {
    TempDir dir;
    fs::create_directory(dir / "links");
    write_file(dir / "real.csv", "old");
    // A relative link is read from the folder that holds it; a chain is followed to its end.
    fs::create_symlink("../real.csv", dir / "links" / "first");
    fs::create_symlink("first", dir / "links" / "second");
    // A dangling link names the file to create.
    fs::create_symlink("made.csv", dir / "dangling");

    ASSERT_TRUE(fileio::write_file(dir / "links" / "second", producer_of("new"), options()));
    ASSERT_TRUE(fileio::write_file(dir / "dangling", producer_of("made"), options()));

    EXPECT_EQ(read_file(dir / "real.csv"), "new");
    EXPECT_EQ(read_file(dir / "made.csv"), "made");
    EXPECT_TRUE(fs::is_symlink(dir / "links" / "first"));
    EXPECT_TRUE(fs::is_symlink(dir / "links" / "second"));
    EXPECT_TRUE(fs::is_symlink(dir / "dangling"));
    EXPECT_EQ(fs::read_symlink(dir / "links" / "second"), "first");
    EXPECT_EQ(file_names(dir.path()),
              (std::vector<std::string>{"dangling", "links", "made.csv", "real.csv"}));
    EXPECT_EQ(file_names(dir / "links"), (std::vector<std::string>{"first", "second"}));
}

// The path of the folder is walked one name at a time where it is too long for the system;
// links in it are followed as anywhere else.
TEST_P(Writer, WritesWherePathsAreLongerThanThePathLimit) {
    TempDir dir;
    const FolderChain deep(dir.path(), Depth::Deep);
    deep.put("real.csv", "old");
    deep.make_folder("sub");
    deep.symlink("../real.csv", "sub/link.csv");

    ASSERT_TRUE(
        fileio::write_file(deep.path() / "new.csv", producer_of(payload(100000)), options()));
    ASSERT_TRUE(
        fileio::write_file(deep.path() / "sub" / "link.csv", producer_of("new"), options()));

    EXPECT_TRUE(same_bytes(deep.get("new.csv"), payload(100000)));
    EXPECT_EQ(deep.get("real.csv"), "new");
    EXPECT_EQ(deep.link_target("sub/link.csv"), "../real.csv");
    EXPECT_EQ(deep.names(), (std::vector<std::string>{"new.csv", "real.csv", "sub"}));
    EXPECT_EQ(deep.names("sub"), std::vector<std::string>{"link.csv"});
}

// The target was another file when the write began and became the input while it was
// written (another program linked the input there): the rename must not put the output
// in the input's place.
TEST_P(Writer, RefusesATargetThatBecameTheInputWhileItWasWritten) {
    TempDir dir;
    write_file(dir / "in.hrv", "the input");
    write_file(dir / "out.csv", "an earlier output");
    fileio::InputFile input;
    ASSERT_FALSE(fileio::open_input(dir / "in.hrv", input));

    const WriteResult r = fileio::write_file(
        dir / "out.csv",
        [&](std::ostream& out) {
            out << payload(100000);
            fs::create_hard_link(dir / "in.hrv", dir / "swap");
            fs::rename(dir / "swap", dir / "out.csv");
            return true;
        },
        options({.protect = input.identity}));

    expect_result(r, WriteStep::Open, Errc::would_overwrite_input);
    EXPECT_EQ(read_file(dir / "in.hrv"), "the input");
    EXPECT_EQ(read_file(dir / "out.csv"), "the input");
    EXPECT_EQ(file_names(dir.path()), (std::vector<std::string>{"in.hrv", "out.csv"}));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, Writer, ::testing::Bool(), temporary_kind);

// As root a rename would put a plain file in place of the device: it must be written where
// it is.
TEST(WriteFile, WritesDevicesInPlace) {
    struct stat before {};
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));

    TempDir dir;
    fs::create_symlink("/dev/null", dir / "null-link");
    ASSERT_TRUE(fileio::write_file("/dev/null", producer_of(payload(100000))));
    ASSERT_TRUE(fileio::write_file(dir / "null-link", producer_of(payload(10))));

    struct stat after {};
    ASSERT_EQ(::stat("/dev/null", &after), 0);
    EXPECT_TRUE(S_ISCHR(after.st_mode));
    EXPECT_EQ(after.st_rdev, before.st_rdev);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(fs::is_symlink(dir / "null-link"));
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"null-link"});
}

TEST(WriteFile, WritesIntoAFifoWithoutReplacingIt) {
    TempDir dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Holding the FIFO open for reading and writing lets the writer's open return at once,
    // and a non-blocking read cannot hang if the bytes went elsewhere.
    const int reader = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    const std::string bytes = payload(4000);  // fits the pipe's buffer

    const WriteResult r = fileio::write_file(fifo, producer_of(bytes));

    std::string got(8000, '\0');
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_TRUE(r) << describe(r);
    got.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    EXPECT_TRUE(same_bytes(got, bytes));
    EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"pipe"});
}

// A FIFO nobody reads would keep the open waiting for ever, a socket cannot be opened at
// all: where the caller asks, both are refused before any open, directly or through a link.
TEST(WriteFile, RefusesAFifoOrSocketWhenAskedWithoutWaiting) {
    TempDir dir;
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock_path = (dir / "sock").string();
    ASSERT_LT(sock_path.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sock_path.c_str(), sock_path.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    fs::create_symlink("fifo", dir / "fifo-link.csv");
    const auto before = file_names(dir.path());

    for (const char* name : {"fifo", "sock", "fifo-link.csv"}) {
        SCOPED_TRACE(name);
        expect_result(fileio::write_file(dir / name, producer_of("x"), {.refuse_fifo = true}),
                      WriteStep::Open, Errc::not_regular_file);
    }
    ::close(sock);
    EXPECT_TRUE(S_ISFIFO(mode_of(dir / "fifo")));
    EXPECT_TRUE(S_ISSOCK(mode_of(dir / "sock")));
    EXPECT_EQ(file_names(dir.path()), before);
}

// /dev/stdout on a pipe is a link to /proc/self/fd/1, itself a link to "pipe:[N]", which
// names no file: the target must be opened through the link, not through where it points.
TEST(WriteFile, WritesAPipeNamedThroughProc) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    const fs::path through_proc = "/proc/self/fd/" + std::to_string(fds[1]);
    const std::string bytes = payload(3000);  // fits the pipe's buffer

    const WriteResult r = fileio::write_file(through_proc, producer_of(bytes));

    std::string got(6000, '\0');
    const ssize_t n = ::read(fds[0], got.data(), got.size());
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(r) << describe(r);
    got.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    EXPECT_TRUE(same_bytes(got, bytes));
}

TEST(WriteFile, DevFullFailsWithNoSpace) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const auto dev_before = file_names("/dev");
    TempDir dir;
    fs::create_symlink("/dev/full", dir / "full-link");
    for (const fs::path& target : {fs::path("/dev/full"), dir / "full-link"}) {
        SCOPED_TRACE(target);
        // Small output fails at the final flush, large output at a write in between.
        for (const std::size_t size : {std::size_t{10}, std::size_t{300000}}) {
            expect_result(fileio::write_file(target, producer_of(payload(size))), WriteStep::Write,
                          system_error_code(ENOSPC));
        }
    }
    EXPECT_TRUE(S_ISCHR(mode_of("/dev/full")));
    EXPECT_TRUE(fs::is_symlink(dir / "full-link"));
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"full-link"});
    EXPECT_EQ(file_names("/dev"), dev_before);
}

// ---------------------------------------------------------------------------------------
// Failures: the step and the reason come back; an existing target keeps every byte and no
// temporary file stays behind.

class WriteFailure : public Writer {
protected:
    void SetUp() override { write_file(target_, old_); }

    void expect_target_untouched() {
        EXPECT_TRUE(same_bytes(read_file(target_), old_));
        EXPECT_EQ(file_names(dir_.path()), std::vector<std::string>{"rec01.csv"});
    }

    TempDir dir_;
    const fs::path target_ = dir_ / "rec01.csv";
    const std::string old_ = payload(5000);
};

// A write past RLIMIT_FSIZE fails with EFBIG (SIGXFSZ ignored, as the converter has it):
// in the middle of the output, or at the final flush when all of it fits the buffer.
TEST_P(WriteFailure, FileSizeLimitGivesEfbig) {
    struct Case {
        rlim_t limit;
        std::size_t size;
    };
    for (const Case c : {Case{4096, 200000}, Case{100, 1000}}) {
        SCOPED_TRACE(c.limit);
        const auto r = in_child([&] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, c.limit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            return fileio::write_file(target_, producer_of(payload(c.size)),
                                      options({.sync = false}));
        });
        ASSERT_TRUE(r);
        expect_result(*r, WriteStep::Write, system_error_code(EFBIG));
        expect_target_untouched();
    }
}

TEST_P(WriteFailure, ParentThatIsAFile) {
    expect_result(fileio::write_file(target_ / "out.csv", producer_of("x"), options()),
                  WriteStep::Open, system_error_code(ENOTDIR));
    expect_target_untouched();
}

TEST_P(WriteFailure, MissingFolder) {
    expect_result(
        fileio::write_file(dir_ / "no-such-folder" / "out.csv", producer_of("x"), options()),
        WriteStep::Open, system_error_code(ENOENT));
    expect_target_untouched();
}

TEST_P(WriteFailure, TargetThatIsAFolder) {
    fs::create_directory(dir_ / "folder");
    expect_result(fileio::write_file(dir_ / "folder", producer_of("x"), options()), WriteStep::Open,
                  system_error_code(EISDIR));
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
    fs::remove(dir_ / "folder");
    expect_target_untouched();
}

TEST_P(WriteFailure, ProducerThatGivesUpKeepsTheOldFile) {
    // More than a buffer's worth reaches the temporary file before the producer gives up.
    const WriteResult r = fileio::write_file(
        target_,
        [](std::ostream& out) {
            const std::string bytes = payload(200000);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
            return false;
        },
        options());
    expect_result(r, WriteStep::Produce, {});
    expect_target_untouched();
}

TEST_P(WriteFailure, ProducerExceptionKeepsTheOldFile) {
    EXPECT_THROW((void)fileio::write_file(
                     target_,
                     [](std::ostream& out) -> bool {
                         out << payload(100000);
                         throw std::bad_alloc();
                     },
                     options()),
                 std::bad_alloc);
    expect_target_untouched();
}

// The last step fails: the target's name was taken by a folder while the output was
// written. The output, which by then has a name of its own, must go.
TEST_P(WriteFailure, RenameThatFailsLeavesNoTemporary) {
    const WriteResult r = fileio::write_file(
        target_,
        [&](std::ostream& out) {
            out << payload(100000);
            fs::remove(target_);
            fs::create_directory(target_);
            return true;
        },
        options());
    expect_result(r, WriteStep::Write, system_error_code(EISDIR));
    EXPECT_TRUE(fs::is_directory(target_));
    EXPECT_TRUE(fs::is_empty(target_));
    EXPECT_EQ(file_names(dir_.path()), std::vector<std::string>{"rec01.csv"});
}

// Nothing was there before: nothing may be there after.
TEST_P(WriteFailure, FailedNewFileLeavesNothing) {
    const fs::path fresh = dir_ / "fresh.csv";
    const auto give_up = [](std::ostream& out) {
        out << payload(100000);
        return false;
    };
    expect_result(fileio::write_file(fresh, give_up, options()), WriteStep::Produce, {});
    const auto r = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return fileio::write_file(fresh, producer_of(payload(100000)), options());
    });
    ASSERT_TRUE(r);
    expect_result(*r, WriteStep::Write, system_error_code(EFBIG));
    expect_target_untouched();
}

// Root may write anywhere, so the check runs as an ordinary user: a file the user may not
// write stays as it is even when the folder would allow replacing it.
TEST_P(WriteFailure, FileTheUserMayNotWrite) {
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(target_.c_str(), 0444), 0);
    const auto r = in_child([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return WriteResult{WriteStep::Done, system_error_code(EPERM)};
        }
        return fileio::write_file(target_, producer_of("new"), options());
    });
    ASSERT_TRUE(r);
    expect_result(*r, WriteStep::Open, system_error_code(EACCES));
    expect_target_untouched();
}

INSTANTIATE_TEST_SUITE_P(Temporaries, WriteFailure, ::testing::Bool(), temporary_kind);

// ---------------------------------------------------------------------------------------
// The input is never written: a target that is the protected file by any name is refused,
// in a short folder and in one whose path is longer than the system's limit.

// `absolute` as a path relative to the working folder, climbing out of it with "..".
fs::path relative_from_here(const fs::path& absolute) {
    fs::path rel;
    for (const auto& part : fs::current_path().relative_path()) {
        (void)part;
        rel /= "..";
    }
    return rel / absolute.relative_path();
}

class Protection : public ::testing::TestWithParam<Depth> {};

TEST_P(Protection, RefusesTheInputByAnyName) {
    TempDir dir;
    const FolderChain folder(dir.path(), GetParam());
    const std::string hrv = tools::hrv_bytes({.words = {tools::beat_word(100, 0)}});
    folder.put("in.hrv", hrv);
    folder.put("copy.hrv", hrv);  // the same bytes in another file: no reason to refuse
    folder.make_folder("sub");
    folder.symlink("in.hrv", "link.csv");
    folder.symlink("link.csv", "chain.csv");
    folder.symlink("../in.hrv", "sub/up.csv");  // read from the folder that holds the link
    folder.hard_link("in.hrv", "hard.csv");
    const auto names_before = folder.names();

    fileio::InputFile input;
    ASSERT_FALSE(fileio::open_input(folder.path() / "in.hrv", input));
    const fs::path& at = folder.path();
    const std::pair<const char*, fs::path> targets[] = {
        {"the same path", at / "in.hrv"},
        {"a link", at / "link.csv"},
        {"a chain of links", at / "chain.csv"},
        {"a hard link", at / "hard.csv"},
        {"a relative link in a sub-folder", at / "sub" / "up.csv"},
        {"a path through ..", at / "sub" / ".." / "in.hrv"},
        {"a path through .", at / "." / "in.hrv"},
        {"a relative path", relative_from_here(at / "sub" / ".." / "hard.csv")},
    };
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
        for (const auto& [label, target] : targets) {
            SCOPED_TRACE(label);
            expect_result(fileio::write_file(target, producer_of(payload(1000)),
                                             {.protect = input.identity, .named_temporary = named}),
                          WriteStep::Open, Errc::would_overwrite_input);
            EXPECT_TRUE(same_bytes(folder.get("in.hrv"), hrv));
            EXPECT_EQ(folder.names(), names_before);
            EXPECT_EQ(folder.names("sub"), std::vector<std::string>{"up.csv"});
            EXPECT_EQ(folder.link_target("link.csv"), "in.hrv");
            EXPECT_EQ(folder.link_target("chain.csv"), "link.csv");
        }
    }
    // What is not the input is written as usual beside it.
    ASSERT_TRUE(
        fileio::write_file(at / "copy.hrv", producer_of("copy"), {.protect = input.identity}));
    ASSERT_TRUE(
        fileio::write_file(at / "out.csv", producer_of("out"), {.protect = input.identity}));
    EXPECT_EQ(folder.get("copy.hrv"), "copy");
    EXPECT_EQ(folder.get("out.csv"), "out");
    EXPECT_TRUE(same_bytes(folder.get("in.hrv"), hrv));
}

INSTANTIATE_TEST_SUITE_P(Folders, Protection, ::testing::Values(Depth::Short, Depth::Deep),
                         [](const auto& info) { return std::string(depth_name(info.param)); });

}  // namespace
}  // namespace rr::testing
