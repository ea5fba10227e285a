// The input opener: a seekable stream over a regular file, and nothing else opened.

#include "fileio/input_file.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "fileio/errors.h"
#include "recording/rr_reader.h"
#include "tests/fileio/folder_chain.h"
#include "tests/fileio/write_support.h"
#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rr::testing {
namespace {

namespace fs = std::filesystem;
using fileio::Errc;
using fileio::InputFile;
using fileio::open_input;

TEST(OpenInput, ReadsAndSeeksAbsolutely) {
    TempDir dir;
    const std::string bytes = payload(300000);
    write_file(dir / "in.hrv", bytes);
    InputFile input;
    ASSERT_FALSE(open_input(dir / "in.hrv", input));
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
    tools::HrvContent content;
    for (int i = 0; i < 150000; ++i) {
        content.words.push_back(tools::beat_word(i % 512, i % 8));
        if (i % 40000 == 7) {
            content.words.insert(content.words.end(), {0xFFFF, 0x0001, 0x0002});
        }
    }
    content.patient[2] = "TANAKA";
    content.patient[22] = "03-1234-5678";
    const std::string bytes = tools::hrv_bytes(content);
    TempDir dir;
    write_file(dir / "rec.hrv", bytes);

    auto from_memory = std::make_unique<recording::Recording>();
    std::istringstream memory(bytes);
    const auto memory_report = recording::read_rr_file(memory, *from_memory);

    auto from_file = std::make_unique<recording::Recording>();
    InputFile input;
    ASSERT_FALSE(open_input(dir / "rec.hrv", input));
    const auto file_report = recording::read_rr_file(*input.stream, *from_file);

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

// A recording in a folder whose path is longer than the system's limit opens like any
// other, and its identity is the one of the file (what protects it from being written).
TEST(OpenInput, OpensWherePathsAreLongerThanThePathLimit) {
    TempDir dir;
    const FolderChain deep(dir.path(), Depth::Deep);
    const std::string bytes = payload(100000);
    deep.put("in.hrv", bytes);
    deep.symlink("in.hrv", "link.hrv");

    for (const char* name : {"in.hrv", "link.hrv"}) {
        SCOPED_TRACE(name);
        InputFile input;
        ASSERT_FALSE(open_input(deep.path() / name, input));
        const std::string got{std::istreambuf_iterator<char>(*input.stream),
                              std::istreambuf_iterator<char>()};
        EXPECT_TRUE(same_bytes(got, bytes));
        const struct stat st = deep.status("in.hrv");
        EXPECT_EQ(input.identity, (fileio::FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                                                        static_cast<std::uint64_t>(st.st_ino)}));
    }
}

TEST(OpenInput, RefusesWhatIsNotARegularFile) {
    TempDir dir;
    fs::create_directory(dir / "folder");
    fs::create_symlink("folder", dir / "folder-link");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);

    for (const fs::path& p : {dir / "folder", dir / "folder-link", dir / "fifo",
                              fs::path("/dev/zero"), fs::path("/dev/null")}) {
        SCOPED_TRACE(p);
        // A FIFO without a writer must not keep the open waiting.
        auto pending = std::async(std::launch::async, [p] {
            InputFile input;
            const std::error_code e = open_input(p, input);
            return std::pair{e, static_cast<bool>(input.stream)};
        });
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
        const auto [error, has_stream] = pending.get();
        EXPECT_EQ(error, Errc::not_regular_file) << error.message();
        EXPECT_FALSE(has_stream);
    }
}

// Opening a FIFO for reading, even for a moment, lets a program that waits to write into
// it go on, only to find its reader gone (EPIPE, or SIGPIPE) once the refused input is
// closed. What is not a regular file is never opened: the kernel reports every open of
// the FIFO to a watch on it.
TEST(OpenInput, NeverOpensAFifo) {
    TempDir dir;
    const fs::path fifo = dir / "fifo.hrv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("fifo.hrv", dir / "link.hrv");
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
    char events[4096];

    // The watch sees an open when there is one.
    const int probe = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    ::close(probe);
    ASSERT_GT(::read(watch, events, sizeof events), 0);

    for (const char* name : {"fifo.hrv", "link.hrv"}) {
        SCOPED_TRACE(name);
        InputFile input;
        EXPECT_EQ(open_input(dir / name, input), Errc::not_regular_file);
        EXPECT_FALSE(input.stream);
        errno = 0;
        EXPECT_LT(::read(watch, events, sizeof events), 0) << "open_input opened the FIFO";
        EXPECT_EQ(errno, EAGAIN);
    }
    ::close(watch);
}

TEST(OpenInput, MissingFileCannotBeOpened) {
    TempDir dir;
    InputFile input;
    EXPECT_EQ(open_input(dir / "absent.hrv", input), std::errc::no_such_file_or_directory);
    EXPECT_FALSE(input.stream);
}

}  // namespace
}  // namespace rr::testing
