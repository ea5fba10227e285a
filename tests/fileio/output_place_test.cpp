// Where an output goes and who may read it: a new output is no more readable than the
// recording it holds, and private while it is written; it is created in the folder its
// input was opened from, whatever that folder's path names by then; a link that another
// user planted in a shared folder is not followed; the names a group put in place are
// durable (their folders synced); and no output of a run replaces another of the same run.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fileio/errors.h"
#include "fileio/input_file.h"
#include "fileio/output_file.h"
#include "fileio/test_hook.h"
#include "tests/fileio/write_support.h"
#include "tests/support/temp_dir.h"

#include <sys/stat.h>
#include <unistd.h>

namespace rr::testing {
namespace {

namespace fs = std::filesystem;
using fileio::Errc;
using fileio::HookPoint;
using fileio::WriteOptions;
using fileio::WriteResult;
using fileio::WriteStep;

unsigned permissions_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Sets the file layer's test hook for one test.
class HookScope {
public:
    explicit HookScope(fileio::TestHook hook) { fileio::set_test_hook(std::move(hook)); }
    ~HookScope() { fileio::set_test_hook({}); }
    HookScope(const HookScope&) = delete;
    HookScope& operator=(const HookScope&) = delete;
};

class Place : public ThroughEachTemporary {};

// ---- Permissions ----

TEST_P(Place, NewOutputIsNoMoreReadableThanItsInputsLessTheUmask) {
    TempDir dir;
    struct Case {
        unsigned input_mode;  // the & of the inputs' modes, as the caller gives it
        mode_t umask;
        unsigned expected;
    };
    for (const Case c :
         {Case{0600, 022, 0600}, Case{0644, 022, 0644}, Case{0640, 0, 0640}, Case{0664, 022, 0644},
          Case{0755, 022, 0644}, Case{0400, 022, 0400}, Case{0644 & 0600, 022, 0600},
          Case{0666, 077, 0600}, Case{04755, 0, 0644}}) {
        SCOPED_TRACE(std::to_string(c.input_mode) + " umask " + std::to_string(c.umask));
        const fs::path target = dir / "new.csv";
        fs::remove(target);
        const UmaskScope mask(c.umask);
        ASSERT_TRUE(fileio::write_file(target, producer_of("x"), options({.mode = c.input_mode})));
        EXPECT_EQ(permissions_of(target), c.expected);
    }
}

TEST_P(Place, ReplacedOutputKeepsItsOwnModeWhateverTheInputs) {
    TempDir dir;
    const UmaskScope mask(077);
    const fs::path target = dir / "kept.csv";
    write_file(target, "old");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    ASSERT_TRUE(fileio::write_file(target, producer_of("new"), options({.mode = 0600})));
    EXPECT_EQ(permissions_of(target), 0644u);
    EXPECT_EQ(read_file(target), "new");
}

// The mode comes from the input that was opened, not from the path afterwards.
TEST(InputMode, IsThePermissionOfTheFileOpened) {
    TempDir dir;
    for (const unsigned mode : {0600u, 0640u, 0644u, 0400u}) {
        write_file(dir / "in.hrv", "x");
        ASSERT_EQ(::chmod((dir / "in.hrv").c_str(), mode), 0);
        fileio::InputFile input;
        ASSERT_FALSE(fileio::open_input(dir / "in.hrv", input));
        EXPECT_EQ(input.mode, mode);
        fs::remove(dir / "in.hrv");
    }
}

// While the output is written under a name, nobody but its owner may read it: a patient's
// data must not be readable for the moment before its mode is set.
TEST(TemporaryMode, NamedTemporaryIsPrivateUntilComplete) {
    TempDir dir;
    const UmaskScope mask(0);
    std::vector<unsigned> seen;
    const WriteResult r =
        fileio::write_file(dir / "out.csv",
                           [&](std::ostream& out) {
                               out << "x";
                               for (const std::string& name : file_names(dir.path())) {
                                   seen.push_back(permissions_of(dir / name));
                               }
                               return true;
                           },
                           {.mode = 0666, .named_temporary = true});
    ASSERT_TRUE(r) << describe(r);
    EXPECT_EQ(seen, std::vector<unsigned>{0600});
    EXPECT_EQ(permissions_of(dir / "out.csv"), 0666u);
}

// ---- The folder the input was opened from ----

// Between the read of the input and the creation of its output, its folder is renamed and
// another (or a link to another) put in its place: the output goes where the input was.
TEST_P(Place, OutputGoesToTheFolderTheInputWasOpenedFromWhateverItsPathNamesNow) {
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a symbolic link put in its place" : "a folder put in its place");
        TempDir dir;
        fs::create_directory(dir / "rec");
        fs::create_directory(dir / "elsewhere");
        write_file(dir / "rec" / "p.hrv", "recording");
        fileio::InputFile input;
        ASSERT_FALSE(fileio::open_input(dir / "rec" / "p.hrv", input));

        const HookScope hook([&](HookPoint point) {
            if (point != HookPoint::BeforeOutput) {
                return;
            }
            fs::rename(dir / "rec", dir / "moved");
            if (link) {
                fs::create_directory_symlink(dir / "elsewhere", dir / "rec");
            } else {
                fs::create_directory(dir / "rec");
            }
        });
        const WriteResult r =
            fileio::write_file(dir / "rec" / "p.csv", producer_of("patient"),
                               options({.protect = input.identity, .folder = input.folder}));
        ASSERT_TRUE(r) << describe(r);
        EXPECT_EQ(read_file(dir / "moved" / "p.csv"), "patient");
        EXPECT_EQ(file_names(dir / "rec"), std::vector<std::string>{});
        EXPECT_EQ(file_names(dir / "elsewhere"), std::vector<std::string>{});
    }
}

// A folder opened for the outputs serves only the names in it; another target is found by
// its path.
TEST(OutputFolder, ServesOnlyTheTargetsInIt) {
    TempDir dir;
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    fileio::Folder a;
    ASSERT_FALSE(fileio::open_folder(dir / "a", a));
    EXPECT_TRUE(a.holds(dir / "a" / "x.csv"));
    EXPECT_FALSE(a.holds(dir / "b" / "x.csv"));
    EXPECT_FALSE(a.holds(dir / "a" / "sub" / "x.csv"));
    ASSERT_TRUE(fileio::write_file(dir / "b" / "x.csv", producer_of("b"), {.folder = a}));
    EXPECT_EQ(read_file(dir / "b" / "x.csv"), "b");
    EXPECT_EQ(file_names(dir / "a"), std::vector<std::string>{});
}

// ---- Links in shared folders ----

// The kernel's rule for sticky folders that everyone may write to: a link there is followed
// only when the caller or the folder's owner owns it. Root is the caller here; the folder
// belongs to another user, and the links to a third or to one of the two.
TEST_P(Place, LinkOfAnotherUserInASharedStickyFolderIsNotFollowed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the folder and the links away";
    }
    constexpr uid_t kFolderOwner = 65534;
    constexpr uid_t kStranger = 65533;
    struct Case {
        const char* what;
        mode_t folder_mode;
        uid_t link_owner;
        bool followed;
    };
    for (const Case c :
         {Case{"a stranger's link in a sticky shared folder", 01777, kStranger, false},
          Case{"the folder owner's link", 01777, kFolderOwner, true},
          Case{"the caller's own link", 01777, 0, true},
          Case{"a stranger's link, folder not sticky", 0777, kStranger, true},
          Case{"a stranger's link, folder sticky but not shared", 01775, kStranger, true}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directory(dir / "shared");
        ASSERT_EQ(::chown((dir / "shared").c_str(), kFolderOwner, kFolderOwner), 0);
        ASSERT_EQ(::chmod((dir / "shared").c_str(), c.folder_mode), 0);
        write_file(dir / "victim.csv", "precious");
        // A link to the caller's file, and a dangling one to a file to be made.
        fs::create_symlink(dir / "victim.csv", dir / "shared" / "out.csv");
        fs::create_symlink(dir / "made.csv", dir / "shared" / "dangling.csv");
        for (const char* name : {"out.csv", "dangling.csv"}) {
            ASSERT_EQ(::lchown((dir / "shared" / name).c_str(), c.link_owner, c.link_owner), 0);
        }

        const WriteResult r1 =
            fileio::write_file(dir / "shared" / "out.csv", producer_of("new"), options());
        const WriteResult r2 =
            fileio::write_file(dir / "shared" / "dangling.csv", producer_of("made"), options());
        if (c.followed) {
            EXPECT_TRUE(r1) << describe(r1);
            EXPECT_TRUE(r2) << describe(r2);
            EXPECT_EQ(read_file(dir / "victim.csv"), "new");
            EXPECT_EQ(read_file(dir / "made.csv"), "made");
        } else {
            expect_result(r1, WriteStep::Open, Errc::untrusted_link);
            expect_result(r2, WriteStep::Open, Errc::untrusted_link);
            EXPECT_EQ(read_file(dir / "victim.csv"), "precious");
            EXPECT_FALSE(fs::exists(dir / "made.csv"));
        }
        EXPECT_TRUE(fs::is_symlink(dir / "shared" / "out.csv"));
    }
}

// The same rule for a link that leads to a device or FIFO, which is opened through the
// name: a stranger's link to /dev/null in a shared folder is not opened either.
TEST(SharedFolder, StrangersLinkToADeviceIsNotOpened) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give the folder and the link away";
    }
    TempDir dir;
    fs::create_directory(dir / "shared");
    ASSERT_EQ(::chown((dir / "shared").c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
    fs::create_symlink("/dev/null", dir / "shared" / "out.csv");
    ASSERT_EQ(::lchown((dir / "shared" / "out.csv").c_str(), 65533, 65533), 0);
    expect_result(fileio::write_file(dir / "shared" / "out.csv", producer_of("x")), WriteStep::Open,
                  Errc::untrusted_link);
}

// ---- A group put in place ----

// Each folder that received a name is synced once, after its last rename of the group,
// before the group's results are given.
TEST(GroupCommit, SyncsEachFolderAfterItsLastRename) {
    TempDir dir;
    fs::create_directory(dir / "a");
    fs::create_directory(dir / "b");
    std::vector<fileio::StagedOutput> group(4);
    const fs::path targets[] = {dir / "a" / "1.csv", dir / "b" / "2.csv", dir / "a" / "3.csv",
                                dir / "b" / "4.csv"};
    for (std::size_t i = 0; i < group.size(); ++i) {
        ASSERT_TRUE(fileio::stage_file(targets[i], producer_of("x"), {}, group[i]));
    }
    std::string events;
    const HookScope hook([&](HookPoint point) {
        if (point == HookPoint::Renamed || point == HookPoint::FolderSynced) {
            events += point == HookPoint::Renamed ? 'R' : 'S';
        }
    });
    for (const WriteResult& r : fileio::commit_staged(group)) {
        EXPECT_TRUE(r) << describe(r);
    }
    EXPECT_EQ(events, "RRRRSS");

    // Without durability asked for, no folder is synced either.
    events.clear();
    std::vector<fileio::StagedOutput> unsynced(1);
    ASSERT_TRUE(fileio::stage_file(targets[0], producer_of("y"), {.sync = false}, unsynced[0]));
    for (const WriteResult& r : fileio::commit_staged(unsynced)) {
        EXPECT_TRUE(r) << describe(r);
    }
    EXPECT_EQ(events, "R");
}

// Two outputs of one run that the file system takes for one file: the second would replace
// the first. It is refused, the first keeps its place, and the run learns which output
// was there, within a group and across groups.
TEST(GroupCommit, NoOutputOfARunReplacesAnother) {
    TempDir dir;
    fileio::RunOutputs run;
    fs::create_symlink("first.csv", dir / "alias.csv");
    std::vector<fileio::StagedOutput> group(3);
    ASSERT_TRUE(fileio::stage_file(dir / "first.csv", producer_of("1"), {}, group[0]));
    ASSERT_TRUE(fileio::stage_file(dir / "other.csv", producer_of("2"), {}, group[1]));
    ASSERT_TRUE(fileio::stage_file(dir / "first.csv", producer_of("3"), {}, group[2]));
    const std::size_t tags[] = {10, 11, 12};
    const auto results = fileio::commit_staged(group, &run, tags);
    ASSERT_EQ(results.size(), 3u);
    EXPECT_TRUE(results[0]) << describe(results[0]);
    EXPECT_TRUE(results[1]) << describe(results[1]);
    expect_result(results[2], WriteStep::Open, Errc::replaces_run_output);
    EXPECT_EQ(run.collision(12), std::optional<std::size_t>(10));
    EXPECT_EQ(run.collision(11), std::nullopt);

    // A later group, through a link to the first output.
    std::vector<fileio::StagedOutput> later(1);
    ASSERT_TRUE(fileio::stage_file(dir / "alias.csv", producer_of("4"), {}, later[0]));
    const std::size_t later_tag[] = {13};
    expect_result(fileio::commit_staged(later, &run, later_tag).front(), WriteStep::Open,
                  Errc::replaces_run_output);
    EXPECT_EQ(run.collision(13), std::optional<std::size_t>(10));

    EXPECT_EQ(read_file(dir / "first.csv"), "1");
    EXPECT_EQ(read_file(dir / "other.csv"), "2");
    EXPECT_EQ(file_names(dir.path()),
              (std::vector<std::string>{"alias.csv", "first.csv", "other.csv"}));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, Place, ::testing::Bool(), temporary_kind);

}  // namespace
}  // namespace rr::testing
