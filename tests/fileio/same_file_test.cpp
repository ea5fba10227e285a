// Which file a path names: what tells an output that is its own input, by any name, in a
// short folder and in one whose path is longer than the system's limit.

#include "fileio/same_file.h"

#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "fileio/input_file.h"
#include "tests/fileio/folder_chain.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>

namespace rr::testing {
namespace {

namespace fs = std::filesystem;
using fileio::FileIdentity;

FileIdentity identity_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

class SameFile : public ::testing::TestWithParam<Depth> {};

TEST_P(SameFile, EveryNameOfAFileHasItsIdentity) {
    TempDir dir;
    const FolderChain folder(dir.path(), GetParam());
    folder.put("in.hrv", "the input");
    folder.put("other.hrv", "the input");
    folder.make_folder("sub");
    folder.symlink("in.hrv", "link.csv");
    folder.symlink("../link.csv", "sub/chain.csv");
    folder.hard_link("in.hrv", "hard.csv");
    fileio::InputFile input;
    ASSERT_FALSE(fileio::open_input(folder.path() / "in.hrv", input));
    const FileIdentity in = input.identity;
    ASSERT_EQ(in, identity_of(folder.status("in.hrv")));

    const fs::path& at = folder.path();
    const std::pair<const char*, fs::path> same[] = {
        {"the path", at / "in.hrv"},
        {"a link", at / "link.csv"},
        {"a chain of relative links", at / "sub" / "chain.csv"},
        {"a hard link", at / "hard.csv"},
        {"a path through ..", at / "sub" / ".." / "in.hrv"},
    };
    for (const auto& [label, path] : same) {
        SCOPED_TRACE(label);
        FileIdentity id;
        ASSERT_FALSE(fileio::identify(path, id));
        EXPECT_EQ(id, in);
        bool is = false;
        ASSERT_FALSE(fileio::names_file(path, in, is));
        EXPECT_TRUE(is);
    }

    // Another file, even with the same bytes, and a name where nothing is yet.
    for (const fs::path& path : {at / "other.hrv", at / "absent.csv", at / "sub"}) {
        SCOPED_TRACE(path.filename().string());
        bool is = true;
        ASSERT_FALSE(fileio::names_file(path, in, is));
        EXPECT_FALSE(is);
    }
    FileIdentity absent;
    EXPECT_EQ(fileio::identify(at / "absent.csv", absent), std::errc::no_such_file_or_directory);

    // A path that ends in a separator names the folder itself.
    FileIdentity folder_id;
    ASSERT_FALSE(fileio::identify(at / "sub" / "", folder_id));
    EXPECT_EQ(folder_id, identity_of(folder.status("sub")));
}

INSTANTIATE_TEST_SUITE_P(Folders, SameFile, ::testing::Values(Depth::Short, Depth::Deep),
                         [](const auto& info) { return std::string(depth_name(info.param)); });

}  // namespace
}  // namespace rr::testing
