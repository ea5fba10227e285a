#include "export/output_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "recording/rr_reader.h"
#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using rr::csv::ErrorKind;
using rr::csv::ExportResult;
using rr::csv::open_input;
using rr::csv::Producer;
using rr::csv::write_file;
using rr::testing::file_names;
using rr::testing::read_file;
using rr::testing::TempDir;

// Bytes of every value, CR and LF included, in a pattern that is not periodic in any
// buffer size.
std::string payload(std::size_t n) {
    std::string s(n, '\0');
    std::uint32_t x = 12345;
    for (char& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// Writes `bytes` the ways a writer does: single characters, short pieces and, when there
// is enough, one piece larger than any buffer.
Producer producer_of(std::string bytes) {
    return [bytes = std::move(bytes)](std::ostream& out) {
        std::size_t i = 0;
        for (; i < std::min<std::size_t>(bytes.size(), 1000); ++i) {
            out.put(bytes[i]);
        }
        for (; i + 37 <= std::min<std::size_t>(bytes.size(), 100000); i += 37) {
            out.write(bytes.data() + i, 37);
        }
        out.write(bytes.data() + i, static_cast<std::streamsize>(bytes.size() - i));
        return ExportResult{};
    };
}

// Compares long byte strings without printing them: sizes and the first differing byte.
::testing::AssertionResult same_bytes(const std::string& got, const std::string& want) {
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

unsigned mode_of(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        throw std::runtime_error("cannot stat " + p.string());
    }
    return st.st_mode;
}

class UmaskScope {
public:
    explicit UmaskScope(mode_t m) : old_(::umask(m)) {}
    ~UmaskScope() { ::umask(old_); }

private:
    mode_t old_;
};

void expect_result(const ExportResult& r, ErrorKind kind, int error_number,
                   const std::string& path) {
    EXPECT_EQ(r.kind, kind);
    EXPECT_EQ(r.error_number, error_number) << std::strerror(r.error_number);
    EXPECT_EQ(r.path, path);
}

// Runs `f` in a child process (for limits and identities that must not touch the test
// process) and brings its result back through a pipe.
template <class F>
ExportResult in_child(F f) {
    int fds[2];
    if (::pipe(fds) != 0) {
        throw std::runtime_error("pipe");
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        const ExportResult r = f();
        const int head[3] = {static_cast<int>(r.kind), r.error_number,
                             static_cast<int>(r.path.size())};
        const bool ok =
            ::write(fds[1], head, sizeof head) == sizeof head &&
            ::write(fds[1], r.path.data(), r.path.size()) == static_cast<ssize_t>(r.path.size());
        ::_exit(ok ? 0 : 1);
    }
    ::close(fds[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    int head[3] = {};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || got.size() < sizeof head) {
        throw std::runtime_error("the child process failed");
    }
    std::memcpy(head, got.data(), sizeof head);
    return {static_cast<ErrorKind>(head[0]), head[1], got.substr(sizeof head)};
}

// ---------------------------------------------------------------------------------------
// Writing

TEST(WriteFile, WritesExactlyTheProducersBytes) {
    TempDir dir;
    for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65536},
                                   std::size_t{65537}, std::size_t{300000}}) {
        SCOPED_TRACE(size);
        const std::string bytes = payload(size);
        for (const bool sync : {true, false}) {
            ASSERT_TRUE(write_file(dir / "out.csv", producer_of(bytes), {.sync = sync}));
            EXPECT_TRUE(same_bytes(read_file(dir / "out.csv"), bytes));
            EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"out.csv"});
        }
    }
}

TEST(WriteFile, ReplacesAnExistingTargetWhole) {
    TempDir dir;
    rr::testing::write_file(dir / "out.csv", payload(200000));
    ASSERT_TRUE(write_file(dir / "out.csv", producer_of("short\r\n")));
    EXPECT_EQ(read_file(dir / "out.csv"), "short\r\n");
    ASSERT_TRUE(write_file(dir / "out.csv", producer_of("")));
    EXPECT_EQ(read_file(dir / "out.csv"), "");
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(WriteFile, NewFileGetsTheModeTheUmaskAllows) {
    TempDir dir;
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{027}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const fs::path target = dir / ("new" + std::to_string(mask) + ".csv");
        UmaskScope scope(mask);
        ASSERT_TRUE(write_file(target, producer_of("x")));
        EXPECT_EQ(mode_of(target) & 07777, 0666u & ~mask);
        EXPECT_TRUE(S_ISREG(mode_of(target)));
    }
}

// Emptying a file in place keeps its permissions and owner; replacing it must too.
TEST(WriteFile, ReplacedFileKeepsItsPermissions) {
    TempDir dir;
    UmaskScope scope(022);
    for (const unsigned perms : {0600u, 0640u, 0664u, 0604u}) {
        SCOPED_TRACE(perms);
        const fs::path target = dir / "kept.csv";
        rr::testing::write_file(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), perms), 0);
        ASSERT_TRUE(write_file(target, producer_of("new")));
        EXPECT_EQ(mode_of(target) & 07777, perms);
        EXPECT_EQ(read_file(target), "new");
    }
}

// Only root can give a file to someone else, so only root can keep a stranger's file his.
TEST(WriteFile, ReplacedFileKeepsItsOwner) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the file away";
    }
    TempDir dir;
    const fs::path target = dir / "theirs.csv";
    rr::testing::write_file(target, "old");
    ASSERT_EQ(::chown(target.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_TRUE(write_file(target, producer_of("new")));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 65534u);
    EXPECT_EQ(st.st_gid, 65534u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(read_file(target), "new");
}

TEST(WriteFile, FollowsSymbolicLinks) {
    TempDir dir;
    fs::create_directory(dir / "links");
    rr::testing::write_file(dir / "real.csv", "old");
    // A relative link is read from the folder that holds it; a chain is followed to its end.
    fs::create_symlink("../real.csv", dir / "links" / "first");
    fs::create_symlink("first", dir / "links" / "second");
    // A dangling link names the file to create.
    fs::create_symlink("made.csv", dir / "dangling");

    ASSERT_TRUE(write_file(dir / "links" / "second", producer_of("new")));
    ASSERT_TRUE(write_file(dir / "dangling", producer_of("made")));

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

// As root a rename would put a plain file in place of the device: it must be written where
// it is.
TEST(WriteFile, WritesDevicesInPlace) {
    struct stat before {};
    ASSERT_EQ(::stat("/dev/null", &before), 0);
    ASSERT_TRUE(S_ISCHR(before.st_mode));

    TempDir dir;
    fs::create_symlink("/dev/null", dir / "null-link");
    ASSERT_TRUE(write_file("/dev/null", producer_of(payload(100000))));
    ASSERT_TRUE(write_file(dir / "null-link", producer_of(payload(10))));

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

    const ExportResult r = write_file(fifo, producer_of(bytes));

    std::string got(8000, '\0');
    const ssize_t n = ::read(reader, got.data(), got.size());
    ::close(reader);
    ASSERT_TRUE(r) << std::strerror(r.error_number);
    got.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    EXPECT_TRUE(same_bytes(got, bytes));
    EXPECT_TRUE(S_ISFIFO(mode_of(fifo)));
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"pipe"});
}

// /dev/stdout on a pipe is a link to /proc/self/fd/1, itself a link to "pipe:[N]", which
// names no file: the target must be opened through the link, not through where it points.
TEST(WriteFile, WritesAPipeNamedThroughProc) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
    const fs::path through_proc = "/proc/self/fd/" + std::to_string(fds[1]);
    const std::string bytes = payload(3000);  // fits the pipe's buffer

    const ExportResult r = write_file(through_proc, producer_of(bytes));

    std::string got(6000, '\0');
    const ssize_t n = ::read(fds[0], got.data(), got.size());
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_TRUE(r) << std::strerror(r.error_number);
    got.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    EXPECT_TRUE(same_bytes(got, bytes));
}

// ---------------------------------------------------------------------------------------
// Failures: the kind, the reason and the path come back; an existing target keeps every
// byte and no temporary file stays behind.

class WriteFailure : public ::testing::Test {
protected:
    void SetUp() override { rr::testing::write_file(target_, old_); }

    void expect_target_untouched() {
        EXPECT_TRUE(same_bytes(read_file(target_), old_));
        EXPECT_EQ(file_names(dir_.path()), std::vector<std::string>{"rec01.csv"});
    }

    TempDir dir_;
    const fs::path target_ = dir_ / "rec01.csv";
    const std::string old_ = payload(5000);
};

TEST_F(WriteFailure, FileSizeLimitGivesEfbig) {
    const ExportResult r = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return write_file(target_, producer_of(payload(200000)));
    });
    expect_result(r, ErrorKind::WriteFailed, EFBIG, target_.string());
    expect_target_untouched();
}

// The limit bites at the final flush when all of the output fits the buffer.
TEST_F(WriteFailure, FileSizeLimitAtTheLastFlush) {
    const ExportResult r = in_child([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{100, 100};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        return write_file(target_, producer_of(payload(1000)), {.sync = false});
    });
    expect_result(r, ErrorKind::WriteFailed, EFBIG, target_.string());
    expect_target_untouched();
}

TEST_F(WriteFailure, ParentThatIsAFile) {
    const fs::path inside = target_ / "out.csv";
    expect_result(write_file(inside, producer_of("x")), ErrorKind::CannotOpen, ENOTDIR,
                  inside.string());
    expect_target_untouched();
}

TEST_F(WriteFailure, MissingFolder) {
    const fs::path inside = dir_ / "no-such-folder" / "out.csv";
    expect_result(write_file(inside, producer_of("x")), ErrorKind::CannotOpen, ENOENT,
                  inside.string());
    expect_target_untouched();
}

TEST_F(WriteFailure, TargetThatIsAFolder) {
    fs::create_directory(dir_ / "folder");
    expect_result(write_file(dir_ / "folder", producer_of("x")), ErrorKind::CannotOpen, EISDIR,
                  (dir_ / "folder").string());
    EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

TEST_F(WriteFailure, ProducerErrorKeepsTheOldFile) {
    // More than a buffer's worth reaches the temporary file before the producer gives up.
    const ExportResult r = write_file(target_, [](std::ostream& out) {
        const std::string bytes = payload(200000);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return ExportResult{ErrorKind::InvalidOperation, 0, ""};
    });
    expect_result(r, ErrorKind::InvalidOperation, 0, "");
    expect_target_untouched();
}

TEST_F(WriteFailure, ProducerExceptionKeepsTheOldFile) {
    EXPECT_THROW((void)write_file(target_,
                                  [](std::ostream& out) -> ExportResult {
                                      out << payload(100000);
                                      throw std::bad_alloc();
                                  }),
                 std::bad_alloc);
    expect_target_untouched();
}

// Root may write anywhere, so the check runs as an ordinary user: a file the user may not
// write stays as it is even when the folder would allow replacing it.
TEST_F(WriteFailure, FileTheUserMayNotWrite) {
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(target_.c_str(), 0444), 0);
    const ExportResult r = in_child([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            return ExportResult{ErrorKind::None, -1, "cannot drop root"};
        }
        return write_file(target_, producer_of("new"));
    });
    expect_result(r, ErrorKind::CannotOpen, EACCES, target_.string());
    expect_target_untouched();
}

TEST(WriteFile, DevFullFailsWithNoSpace) {
    if (!fs::exists("/dev/full")) {
        GTEST_SKIP() << "no /dev/full";
    }
    const auto dev_before = file_names("/dev");
    TempDir dir;
    fs::create_symlink("/dev/full", dir / "full-link");
    for (const fs::path target : {fs::path("/dev/full"), dir / "full-link"}) {
        SCOPED_TRACE(target);
        // Small output fails at the final flush, large output at a write in between.
        for (const std::size_t size : {std::size_t{10}, std::size_t{300000}}) {
            expect_result(write_file(target, producer_of(payload(size))), ErrorKind::WriteFailed,
                          ENOSPC, target.string());
        }
    }
    EXPECT_TRUE(S_ISCHR(mode_of("/dev/full")));
    EXPECT_TRUE(fs::is_symlink(dir / "full-link"));
    EXPECT_EQ(file_names(dir.path()), std::vector<std::string>{"full-link"});
    EXPECT_EQ(file_names("/dev"), dev_before);
}

// ---------------------------------------------------------------------------------------
// Reading

TEST(OpenInput, ReadsAndSeeksAbsolutely) {
    TempDir dir;
    const std::string bytes = payload(300000);
    rr::testing::write_file(dir / "in.hrv", bytes);
    auto input = open_input(dir / "in.hrv");
    ASSERT_TRUE(input.result);
    ASSERT_TRUE(input.stream);
    std::istream& in = *input.stream;

    struct Read {
        std::streamoff pos;
        std::size_t n;
    };
    // In order: across the buffer's end, a read larger than the buffer, back into bytes
    // already buffered, far back, up to and past the end of the file.
    const Read reads[] = {
        {0, 91},       {65530, 20}, {100000, 150000}, {249990, 5},      {10, 100}, {65536, 1},
        {299990, 100}, {300000, 1}, {1000000, 10},    {123457, 200000}, {3, 1}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.pos);
        in.clear();
        ASSERT_TRUE(in.seekg(r.pos, std::ios::beg));
        EXPECT_EQ(in.tellg(), r.pos);
        std::string got(r.n, '\0');
        in.read(got.data(), static_cast<std::streamsize>(r.n));
        const std::size_t expected =
            r.pos >= 300000 ? 0
                            : std::min<std::size_t>(r.n, 300000 - static_cast<std::size_t>(r.pos));
        ASSERT_EQ(static_cast<std::size_t>(in.gcount()), expected);
        EXPECT_TRUE(same_bytes(
            got.substr(0, expected),
            bytes.substr(std::min(static_cast<std::size_t>(r.pos), bytes.size()), expected)));
    }

    in.clear();
    ASSERT_TRUE(in.seekg(-5, std::ios::end));
    EXPECT_EQ(in.tellg(), 299995);
    ASSERT_TRUE(in.seekg(2, std::ios::cur));
    EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[299997]));
    EXPECT_FALSE(in.seekg(-1, std::ios::beg));

    in.clear();
    in.seekg(0);
    const std::string whole{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_TRUE(same_bytes(whole, bytes));
}

// The reader jumps between the header, the beat stream and the patient block: through a
// file it must find what it finds in memory.
TEST(OpenInput, FeedsTheReaderLikeMemory) {
    rr::tools::HrvContent content;
    for (int i = 0; i < 150000; ++i) {
        content.words.push_back(rr::tools::beat_word(i % 512, i % 8));
        if (i % 40000 == 7) {
            content.words.insert(content.words.end(), {0xFFFF, 0x0001, 0x0002});
        }
    }
    content.patient[2] = "TANAKA";
    content.patient[22] = "03-1234-5678";
    const std::string bytes = rr::tools::hrv_bytes(content);
    TempDir dir;
    rr::testing::write_file(dir / "rec.hrv", bytes);

    auto from_memory = std::make_unique<rr::recording::Recording>();
    std::istringstream memory(bytes);
    const auto memory_report = rr::recording::read_rr_file(memory, *from_memory);

    auto from_file = std::make_unique<rr::recording::Recording>();
    auto input = open_input(dir / "rec.hrv");
    ASSERT_TRUE(input.result);
    const auto file_report = rr::recording::read_rr_file(*input.stream, *from_file);

    EXPECT_TRUE(file_report.complete());
    EXPECT_EQ(file_report.beat_stream, memory_report.beat_stream);
    ASSERT_EQ(from_file->beats.beat_count, 150000);
    const auto n = static_cast<std::size_t>(from_file->beats.beat_count);
    EXPECT_TRUE(std::equal(from_file->beats.rr_interval.begin(),
                           from_file->beats.rr_interval.begin() + n,
                           from_memory->beats.rr_interval.begin()));
    EXPECT_TRUE(std::equal(from_file->beats.beat_class.begin(),
                           from_file->beats.beat_class.begin() + n,
                           from_memory->beats.beat_class.begin()));
    EXPECT_EQ(from_file->header.creator_name.text(), "HRVGEN");
    EXPECT_EQ(from_file->patient.p_name.text(), "TANAKA");
    EXPECT_EQ(from_file->patient.h_phone.text(), "03-1234-5678");
}

TEST(OpenInput, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    fs::create_symlink("folder", dir / "folder-link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    for (const fs::path p : {dir / "folder", dir / "folder-link", dir / "fifo",
                             fs::path("/dev/zero"), fs::path("/dev/null")}) {
        SCOPED_TRACE(p);
        // A FIFO without a writer must not keep the open waiting.
        auto pending = std::async(std::launch::async, [p] { return open_input(p); });
        if (pending.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            // Let the stuck open go by giving it a writer, then fail.
            const int fd = ::open(p.c_str(), O_WRONLY | O_NONBLOCK);
            pending.wait();
            if (fd >= 0) {
                ::close(fd);
            }
            ADD_FAILURE() << "open_input waited on " << p;
            continue;
        }
        const auto input = pending.get();
        expect_result(input.result, ErrorKind::NotRegularFile, 0, p.string());
        EXPECT_FALSE(input.stream);
    }
}

TEST(OpenInput, LeavesAProgramWaitingToWriteIntoAFifoWaiting) {
    // Opening a FIFO for reading, even for a moment, lets a program that waits to write
    // into it go on, only to find its reader gone (EPIPE, or SIGPIPE) once the refused
    // input is closed. What is not a regular file is never opened.
    using namespace std::chrono_literals;
    TempDir dir;
    const fs::path fifo = dir / "fifo.hrv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto writer = std::async(std::launch::async, [fifo] {
        const int fd = ::open(fifo.c_str(), O_WRONLY);  // waits for a reader
        if (fd >= 0) {
            ::close(fd);
        }
    });
    std::this_thread::sleep_for(200ms);  // the writer is waiting in its open by now
    const auto input = open_input(fifo);
    expect_result(input.result, ErrorKind::NotRegularFile, 0, fifo.string());
    const bool let_through = writer.wait_for(500ms) == std::future_status::ready;
    // Let the writer go, whatever happened.
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.wait();
    if (fd >= 0) {
        ::close(fd);
    }
    EXPECT_FALSE(let_through) << "open_input opened the FIFO";
}

TEST(OpenInput, MissingFileCannotBeOpened) {
    TempDir dir;
    const auto input = open_input(dir / "absent.hrv");
    expect_result(input.result, ErrorKind::CannotOpen, ENOENT, (dir / "absent.hrv").string());
    EXPECT_FALSE(input.stream);
}

}  // namespace
