// End-to-end tests of hrv2csv.exe, under Wine, in what only Windows has: names in UTF-16
// (Japanese file and folder names), devices by their DOS names, another program holding
// the target open, the read-only attribute, the 260-character path limit, the ways of
// spelling one file (case, "\", "..", short 8.3 names), wildcards that the program expands
// itself, a conversion ended from outside, and two outputs that only Windows takes for one.

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording/recording.h"
#include "tests/cli/expected_csv.h"
#include "tests/cli/process.h"
#include "tests/support/temp_dir.h"
#include "tools/hrv_builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rr::testing {
namespace {

namespace fs = std::filesystem;
using tools::beat_word;
using tools::HrvContent;

const std::string kHrv2csv = HRV2CSV_PATH;
const std::string kHelper = WIN_HELPER_PATH;

HrvContent small_content() {
    HrvContent s;
    s.words = {beat_word(100, 0), beat_word(128, 2), beat_word(0, 7)};
    s.patient[2] = "Doe, Jane";
    return s;
}

std::string small_hrv() {
    return tools::hrv_bytes(small_content());
}

std::string snan_hrv() {
    HrvContent s = small_content();
    s.ms_per_rr_unit = std::bit_cast<float>(std::uint32_t{0x7FA00000});
    return tools::hrv_bytes(s);
}

ProcessResult in_dir(const fs::path& dir, std::vector<std::string> args,
                     ProcessOptions options = {}) {
    args.insert(args.begin(), kHrv2csv);
    options.cwd = dir;
    return run_process(args, options);
}

// A Unix path as Windows programs under Wine name it: drive Z: is the root.
std::string windows_form(const fs::path& unix_path) {
    std::string s = "Z:" + unix_path.string();
    for (char& c : s) {
        if (c == '/') {
            c = '\\';
        }
    }
    return s;
}

// Another Windows program that holds a file open and lets nobody else read, write or
// delete it, as a spreadsheet does with the CSV it shows, until the object goes.
class HeldOpen {
public:
    HeldOpen(const fs::path& dir, const std::string& name) {
        int to_child[2];
        int from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) {
            throw std::runtime_error("pipe failed");
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to_child[0], 0);
            ::dup2(from_child[1], 1);
            ::close(to_child[1]);
            ::close(from_child[0]);
            if (::chdir(dir.c_str()) == 0) {
                ::execl(kHelper.c_str(), kHelper.c_str(), "hold", name.c_str(), nullptr);
            }
            ::_exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        stdin_ = to_child[1];
        std::string said;
        char c;
        while (::read(from_child[0], &c, 1) == 1 && c != '\n') {
            said += c;
        }
        ::close(from_child[0]);
        if (said != "held") {
            release();
            throw std::runtime_error("the helper could not hold " + name);
        }
    }
    ~HeldOpen() { release(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;

private:
    void release() {
        if (stdin_ >= 0) {
            ::close(stdin_);
            stdin_ = -1;
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
};

bool is_temporary(const std::string& name) {
    return name.starts_with(".") && name.ends_with(".tmp");
}

TEST(Hrv2csvWindows, JapaneseNamesOfFilesAndFoldersConvertAndShowInMessages) {
    TempDir dir;
    fs::create_directory(dir / "患者データ");
    write_file(dir / "患者データ/山田太郎_心電図.hrv", small_hrv());
    write_file(dir / "表.hrv", small_hrv());
    write_file(dir / "山田.HRV", small_hrv());

    ProcessResult r = in_dir(dir.path(), {"表.hrv", "山田.HRV", "患者データ/山田太郎_心電図.hrv",
                                          "患者データ\\存在しない.hrv"});
    EXPECT_EQ(r.status, 1);
    // A pipe gets UTF-8, and the folder's backslash is shown as the user typed it.
    EXPECT_EQ(timeless(r.err),
              "hrv2csv: 患者データ\\存在しない.hrv: cannot open: No such file or directory\n" +
                  summary_line(3, 9, 1));
    EXPECT_EQ(read_file(dir / "表.csv"), expected_csv(small_hrv()));
    EXPECT_EQ(read_file(dir / "山田.csv"), expected_csv(small_hrv()));
    EXPECT_EQ(read_file(dir / "患者データ/山田太郎_心電図.csv"), expected_csv(small_hrv()));

    r = in_dir(dir.path(), {"--format", "rr", "-o", "患者データ\\結果.txt", "山田.HRV"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir / "患者データ/結果.txt"), "781.2500\n1000.0000\n0.0000\n");

    r = in_dir(dir.path(), {"--info", (dir / "表.hrv").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out.starts_with("file\t" + (dir / "表.hrv").string() + "\n")) << r.out;

    r = in_dir(dir / "患者データ", {"山田太郎_心電図.hrv"});  // started in the folder
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(names_in(dir / "患者データ"),
              (std::set<std::string>{"山田太郎_心電図.hrv", "山田太郎_心電図.csv", "結果.txt"}));
}

TEST(Hrv2csvWindows, DevicesFoldersAndPipesAreNoRegularFiles) {
    TempDir dir;
    fs::create_directory(dir / "folder.hrv");
    write_file(dir / "rec.hrv", small_hrv());
    const std::vector<std::string> inputs = {"NUL",        "nul.hrv", "CON",
                                             "folder.hrv", ".",       "\\\\.\\pipe\\nobody"};
    std::string expected;
    for (const std::string& input : inputs) {
        expected += "hrv2csv: " + input + ": not a regular file\n";
    }
    ProcessOptions quick;
    quick.timeout_seconds = 30;
    std::vector<std::string> args = inputs;
    args.push_back("rec.hrv");
    ProcessResult r = in_dir(dir.path(), args, quick);
    EXPECT_EQ(r.status, 1);  // not 128 + SIGKILL: nothing waited
    EXPECT_EQ(timeless(r.err), expected + summary_line(1, 3, 6));
    EXPECT_EQ(read_file(dir / "rec.csv"), expected_csv(small_hrv()));

    args.front() = "--info";
    args.back() = "NUL";
    r = in_dir(dir.path(), args, quick);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              expected.substr(expected.find('\n') + 1) + "hrv2csv: NUL: not a regular file\n");
    EXPECT_EQ(r.out, "");

    // NUL as the output is written, in place: nothing appears in the folder.
    r = in_dir(dir.path(), {"-o", "NUL", "rec.hrv"}, quick);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"folder.hrv", "rec.hrv", "rec.csv"}));
}

TEST(Hrv2csvWindows, ATargetHeldOpenByAnotherProgramFailsWithTheSystemsReason) {
    TempDir dir;
    for (const char* name : {"a.hrv", "b.hrv", "c.hrv"}) {
        write_file(dir / name, small_hrv());
    }
    write_file(dir / "b.csv", "the CSV a spreadsheet shows\r\n");
    const HeldOpen held(dir.path(), "b.csv");
    ProcessOptions quick;
    quick.timeout_seconds = 30;
    for (const char* jobs : {"-j1", "-j3"}) {
        SCOPED_TRACE(jobs);
        const ProcessResult r = in_dir(dir.path(), {jobs, "a.hrv", "b.hrv", "c.hrv"}, quick);
        EXPECT_EQ(r.status, 1);
        const std::string head = "hrv2csv: b.hrv: cannot create b.csv: ";
        EXPECT_TRUE(r.err.starts_with(head)) << r.err;
        EXPECT_GT(r.err.size(), head.size() + 1) << "no reason given";
        // One line, then the run's summary.
        EXPECT_EQ(timeless(r.err).substr(r.err.find('\n') + 1), summary_line(2, 6, 1)) << r.err;
        EXPECT_EQ(read_file(dir / "a.csv"), expected_csv(small_hrv()));
        EXPECT_EQ(read_file(dir / "c.csv"), expected_csv(small_hrv()));
        EXPECT_EQ(names_in(dir.path()),
                  (std::set<std::string>{"a.hrv", "b.hrv", "c.hrv", "a.csv", "b.csv", "c.csv"}));
    }
    // The -o target too.
    const ProcessResult r = in_dir(dir.path(), {"-o", "b.csv", "a.hrv"}, quick);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("hrv2csv: a.hrv: cannot create b.csv: ")) << r.err;
    EXPECT_EQ(read_file(dir / "b.csv"), "the CSV a spreadsheet shows\r\n");
}

TEST(Hrv2csvWindows, AReadOnlyTargetStaysAsItIs) {
    TempDir dir;
    write_file(dir / "a.hrv", small_hrv());
    write_file(dir / "a.csv", "kept\r\n");
    write_file(dir / "kept.txt", "kept too\n");
    // Without write permission Wine shows the file with the read-only attribute.
    fs::permissions(dir / "a.csv", fs::perms::owner_read | fs::perms::group_read);
    fs::permissions(dir / "kept.txt", fs::perms::owner_read);
    ProcessResult r = in_dir(dir.path(), {"a.hrv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hrv2csv: a.hrv: cannot create a.csv: Permission denied\n");
    r = in_dir(dir.path(), {"-o", "kept.txt", "--format", "rr", "a.hrv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "hrv2csv: a.hrv: cannot create kept.txt: Permission denied\n");
    EXPECT_EQ(read_file(dir / "a.csv"), "kept\r\n");
    EXPECT_EQ(read_file(dir / "kept.txt"), "kept too\n");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"a.hrv", "a.csv", "kept.txt"}));
}

TEST(Hrv2csvWindows, PathsLongerThan260CharactersWork) {
    TempDir dir;
    fs::path deep_relative;
    for (int i = 0; i < 6; ++i) {
        deep_relative /= std::string(50, static_cast<char>('a' + i));
    }
    fs::create_directories(dir.path() / deep_relative);
    const fs::path deep = dir.path() / deep_relative;
    ASSERT_GT(windows_form(deep).size(), 300u);
    write_file(deep / "rec.hrv", small_hrv());

    // Relative, absolute, and in the "\\?\" form that Windows takes literally.
    const std::string relative = (deep_relative / "rec.hrv").string();
    const std::string absolute = (deep / "rec.hrv").string();
    const std::string literal = "\\\\?\\" + windows_form(deep / "rec.hrv");
    struct Case {
        std::vector<std::string> args;
        const char* output;
    };
    const Case cases[] = {
        {{relative}, "rec.csv"},
        {{"--format=rr", absolute}, "rec.rr.txt"},
        {{"--format=time-rr", literal}, "rec.time-rr.txt"},
        {{"-o", "\\\\?\\" + windows_form(deep / "named.csv"), relative}, "named.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const ProcessResult r = in_dir(dir.path(), c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(fs::exists(deep / c.output));
    }
    EXPECT_EQ(read_file(deep / "rec.csv"), expected_csv(small_hrv()));
    EXPECT_EQ(read_file(deep / "named.csv"), expected_csv(small_hrv()));

    // The input by its long names is still refused as the output.
    for (const std::string& name : {absolute, literal}) {
        const ProcessResult r = in_dir(dir.path(), {"-o", name, relative});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "hrv2csv: " + relative + ": would overwrite its input\n");
    }
    EXPECT_EQ(read_file(deep / "rec.hrv"), small_hrv());
    EXPECT_EQ(names_in(deep), (std::set<std::string>{"rec.hrv", "rec.csv", "rec.rr.txt",
                                                     "rec.time-rr.txt", "named.csv"}));
}

TEST(Hrv2csvWindows, EverySpellingOfTheInputIsRefusedAsItsOutput) {
    TempDir dir;
    const std::string hrv = small_hrv();
    write_file(dir / "a_long_recording_name.hrv", hrv);
    write_file(dir / "x.CSV", hrv);
    fs::create_directory(dir / "sub");
    const ProcessResult short_name =
        run_process({kHelper, "short", windows_form(dir / "a_long_recording_name.hrv")});
    ASSERT_EQ(short_name.status, 0) << short_name.err;
    const std::string short_path = short_name.out.substr(0, short_name.out.size() - 1);
    ASSERT_NE(short_path, windows_form(dir / "a_long_recording_name.hrv"));

    const std::string input = "a_long_recording_name.hrv";
    const std::vector<std::vector<std::string>> cases = {
        {"x.CSV"},  // its auto-save name x.csv is the input itself
        {"-o", "A_LONG_RECORDING_NAME.HRV", input},
        {"-o", ".\\sub\\..\\a_long_recording_name.hrv", input},
        {"-o", "sub/../A_Long_Recording_Name.hrv", input},
        {"-o", windows_form(dir / "a_long_recording_name.hrv"), input},
        {"-o", short_path, input},
        {"-o", input, short_path},
    };
    const std::set<std::string> before = names_in(dir.path());
    for (const auto& args : cases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const ProcessResult r = in_dir(dir.path(), args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "hrv2csv: " + args.back() + ": would overwrite its input\n");
        EXPECT_EQ(read_file(dir / "a_long_recording_name.hrv"), hrv);
        EXPECT_EQ(read_file(dir / "x.CSV"), hrv);
        EXPECT_EQ(names_in(dir.path()), before);
    }
    // Two spellings of one INPUT have one output: the run stops before writing anything.
    const ProcessResult r = in_dir(dir.path(), {input, "A_LONG_RECORDING_NAME.HRV"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "hrv2csv: A_LONG_RECORDING_NAME.HRV: same output as a_long_recording_name.hrv: "
              "A_LONG_RECORDING_NAME.csv\nhrv2csv: nothing was converted\n");
    EXPECT_EQ(names_in(dir.path()), before);
}

TEST(Hrv2csvWindows, WildcardsAreExpandedByTheProgramInNameOrder) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    // Failing recordings, so that the messages show the order the INPUTs took.
    for (const char* name : {"sub/b.hrv", "sub/C.hrv", "sub/a.hrv", "sub/表.hrv"}) {
        write_file(dir / name, snan_hrv());
    }
    write_file(dir / "sub/notes.txt", "not a recording");
    write_file(dir / "sub/ok.hrvx", small_hrv());  // its short name ends in .HRV
    write_file(dir / "good.hrv", small_hrv());

    ProcessResult r = in_dir(dir.path(), {"--quiet", "sub/*.hrv", "g??d.*", "none*.hrv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "hrv2csv: sub/a.hrv: invalid floating-point operation\n"
              "hrv2csv: sub/b.hrv: invalid floating-point operation\n"
              "hrv2csv: sub/C.hrv: invalid floating-point operation\n"
              "hrv2csv: sub/表.hrv: invalid floating-point operation\n"
              "hrv2csv: none*.hrv: cannot open: no file matches\n");
    EXPECT_EQ(read_file(dir / "good.csv"), expected_csv(small_hrv()));
    EXPECT_FALSE(fs::exists(dir / "sub/ok.csv"));

    // -o takes one INPUT: a wildcard that matches more is a usage error.
    r = in_dir(dir.path(), {"-o", "out.csv", "sub\\*.hrv"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.starts_with("hrv2csv: -o takes exactly one INPUT, 4 given\n")) << r.err;

    // Many INPUTs into a pipe: no progress line, however many workers.
    r = in_dir(dir.path(), {"-j", "4", "sub/*.*", "*.hrv"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.find('\r'), std::string::npos) << r.err;
    EXPECT_EQ(read_file(dir / "sub/notes.csv"), expected_csv("not a recording"));
    EXPECT_EQ(read_file(dir / "sub/ok.csv"), expected_csv(small_hrv()));
}

TEST(Hrv2csvWindows, AConversionEndedFromOutsideLeavesNoTemporaryFile) {
    // The process is killed (as by the Task Manager) while it writes: whatever it had in
    // progress goes, the targets that existed stay whole, nothing is left beside them.
    TempDir dir;
    HrvContent big = small_content();
    big.words.clear();
    for (int i = 0; i < recording::MAX_BEATS; ++i) {
        big.words.push_back(beat_word(60 + i % 400, i % 8));
    }
    const std::string bytes = tools::hrv_bytes(big);
    std::vector<std::string> args = {kHrv2csv, "-j", "2"};
    for (int i = 0; i < 8; ++i) {
        const std::string name = "r" + std::to_string(i) + ".hrv";
        write_file(dir / name, bytes);
        write_file(dir / ("r" + std::to_string(i) + ".csv"), "earlier\r\n");
        args.push_back(name);
    }
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (::chdir(dir.path().c_str()) == 0) {
            ::execv(argv[0], argv.data());
        }
        ::_exit(127);
    }
    // Killed once a temporary file has its first bytes: an output is being written.
    bool writing = false;
    for (int i = 0; i < 30000 && !writing; ++i) {
        for (const std::string& name : names_in(dir.path())) {
            std::error_code ec;
            writing = writing || (is_temporary(name) && fs::file_size(dir / name, ec) > 0);
        }
        if (!writing) {
            ::usleep(1000);
        }
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(writing) << "no temporary file was seen";
    EXPECT_TRUE(WIFSIGNALED(status)) << "converted all before it could be ended";

    // The Wine server closes the ended process's files, and with them its temporaries.
    bool left = true;
    for (int i = 0; i < 100 && left; ++i) {
        left = false;
        for (const std::string& name : names_in(dir.path())) {
            left = left || is_temporary(name);
        }
        if (left) {
            ::usleep(50000);
        }
    }
    const std::string complete = expected_csv(bytes);
    for (const std::string& name : names_in(dir.path())) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(is_temporary(name));
        if (name.ends_with(".csv")) {
            const std::string content = read_file(dir / name);
            EXPECT_TRUE(content == "earlier\r\n" || content == complete);
        }
    }
}

TEST(Hrv2csvWindows, AutoSaveNamesReplaceTheExtensionOfTheWindowsName) {
    const std::pair<const char*, const char*> cases[] = {
        {"rec01.hrv", "rec01.csv"},
        {"REC02.HRV", "REC02.csv"},
        {"rec.03.hrv", "rec.03.csv"},
        {"rec04", "rec04.csv"},
        {"rec05.hrv.bak", "rec05.hrv.csv"},
        {"sub.d\\rec07.hrv", "sub.d/rec07.csv"},
        {"表.hrv", "表.csv"},
        {"山田.HRV", "山田.csv"},
        {"表示\\心電図.hrv", "表示/心電図.csv"},  // 表 ends in 0x5C in code page 932, not here
    };
    TempDir dir;
    fs::create_directory(dir / "sub.d");
    fs::create_directory(dir / "表示");
    std::vector<std::string> inputs;
    for (const auto& [input, output] : cases) {
        std::string unix_name = input;
        std::replace(unix_name.begin(), unix_name.end(), '\\', '/');
        write_file(dir / unix_name, small_hrv());
        inputs.emplace_back(input);
    }
    const ProcessResult r = in_dir(dir.path(), inputs);
    EXPECT_EQ(r.status, 0) << r.err;
    for (const auto& [input, output] : cases) {
        SCOPED_TRACE(input);
        EXPECT_EQ(read_file(dir / output), expected_csv(small_hrv()));
    }
}

// In a folder that tells case apart (a Linux one under Wine), "A.hrv" and "a.hrv" are two
// recordings, but Windows takes "A.csv" and "a.csv" for one name: their outputs would be
// one file, which the planner cannot see before either exists. The second must not replace
// the first: it fails as the planner words two INPUTs with one output, and the first keeps
// its own conversion.
TEST(Hrv2csvWindows, TwoOutputsOfARunThatWindowsTakesForOneNameAreNotOneFile) {
    HrvContent upper = small_content();
    upper.patient[2] = "Upper, Ann";
    HrvContent lower = small_content();
    lower.patient[2] = "Lower, Bob";
    for (const char* jobs : {"-j1", "-j2"}) {
        SCOPED_TRACE(jobs);
        TempDir dir;
        write_file(dir / "A.hrv", tools::hrv_bytes(upper));
        write_file(dir / "a.hrv", tools::hrv_bytes(lower));
        const ProcessResult r = in_dir(dir.path(), {jobs, "A.hrv", "a.hrv"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(timeless(r.err),
                  "hrv2csv: a.hrv: same output as A.hrv: a.csv\n" + summary_line(1, 3, 1));
        EXPECT_EQ(read_file(dir / "A.csv"), expected_csv(tools::hrv_bytes(upper)));
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path())) {
            names.insert(e.path().filename().string());
        }
        EXPECT_EQ(names, (std::set<std::string>{"A.csv", "A.hrv", "a.hrv"}));
    }
}

}  // namespace
}  // namespace rr::testing
