// The plan of a run, in process: the output each INPUT gets, which INPUTs are refused
// because their output is the INPUT itself by another name, which runs stop before
// anything is written, and how many workers a run gets.

#include "cli/output_plan.h"

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "cli/batch.h"
#include "cli/cli_args.h"
#include "tests/support/temp_dir.h"

namespace rr::cli {
namespace {

namespace fs = std::filesystem;
using rr::testing::TempDir;
using rr::testing::write_file;

// Runs a test in a fresh folder as the working directory, so that the INPUTs and the
// messages read as a user would type them.
class PlanOutputs : public ::testing::Test {
protected:
    // The working directory is process-wide, so the old one is saved before switching into the
    // temporary folder and TearDown puts it back for the tests that follow; the relative names in
    // every case resolve inside dir_.
    void SetUp() override {
        before_ = fs::current_path();
        fs::current_path(dir_.path());
    }
    void TearDown() override { fs::current_path(before_); }

    // Without format or output, a run writes CSV beside each input, as the first case expects.
    static CliArgs args_for(std::vector<std::string> inputs,
                            OutputFormat format = OutputFormat::Csv,
                            std::optional<std::string> output = std::nullopt) {
        CliArgs a;
        a.inputs = std::move(inputs);
        a.format = format;
        a.output = std::move(output);
        return a;
    }

private:
    // dir_ is made when the fixture is constructed, before SetUp changes into it, and TearDown
    // runs before the fixture is destroyed.
    TempDir dir_;
    fs::path before_;
};

// Planning does not need the INPUT to exist: sub/rec02.HRV was never written yet gets
// sub/rec02.csv, whatever the extension's case. Rr and TimeRr give .rr.txt and .time-rr.txt, -o is
// taken verbatim, and "-" means standard output, shown as words.
TEST_F(PlanOutputs, NamesEachOutputByFormatOrByTheOutputOption) {
    write_file("rec01.hrv", "x");
    write_file("c\nd.hrv", "x");
    struct Case {
        const char* name;
        CliArgs args;
        std::vector<std::string> outputs;
        std::vector<std::string> shown_outputs;
        bool to_stdout;
    };
    const Case cases[] = {
        {"csv beside the input",
         args_for({"rec01.hrv", "sub/rec02.HRV"}),
         {"rec01.csv", "sub/rec02.csv"},
         {"rec01.csv", "sub/rec02.csv"},
         false},
        {"rr",
         args_for({"rec01.hrv"}, OutputFormat::Rr),
         {"rec01.rr.txt"},
         {"rec01.rr.txt"},
         false},
        {"time-rr",
         args_for({"rec01.hrv"}, OutputFormat::TimeRr),
         {"rec01.time-rr.txt"},
         {"rec01.time-rr.txt"},
         false},
        {"-o names the file",
         args_for({"rec01.hrv"}, OutputFormat::Rr, "out"),
         {"out"},
         {"out"},
         false},
        {"-o - is standard output",
         args_for({"rec01.hrv"}, OutputFormat::Csv, "-"),
         {"-"},
         {"standard output"},
         true},
        // Names are shown with their controls escaped, so a message keeps to one line.
        {"a line feed in a name", args_for({"c\nd.hrv"}), {"c\nd.csv"}, {"c\\nd.csv"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Plan plan = plan_outputs(c.args);
        EXPECT_TRUE(plan.conflicts.empty());
        ASSERT_EQ(plan.jobs.size(), c.outputs.size());
        for (std::size_t i = 0; i < plan.jobs.size(); ++i) {
            const Job& job = plan.jobs[i];
            EXPECT_EQ(job.input, c.args.inputs[i]);
            EXPECT_EQ(job.output, c.outputs[i]);
            EXPECT_EQ(job.shown_output, c.shown_outputs[i]);
            EXPECT_EQ(job.to_stdout, c.to_stdout);
            EXPECT_EQ(job.refusal, "");
        }
    }
    // The shown INPUT is escaped the same way as the shown output.
    EXPECT_EQ(plan_outputs(args_for({"c\nd.hrv"})).jobs[0].shown_input, "c\\nd.hrv");
}

// Each case is one INPUT that is refused or not. The links make the output reach x.hrv through a
// symbolic link, a hard link, a linked folder, .. or an absolute path, and "none/../x.hrv" is
// refused although the folder none does not exist.
TEST_F(PlanOutputs, RefusesAnOutputThatIsItsOwnInputByAnyName) {
    write_file("x.hrv", "the recording");
    write_file("x.csv", "a recording named like a CSV");
    write_file("other.csv", "someone's CSV");
    write_file("z.CSV", "a recording");
    fs::create_directory("sub");
    fs::create_symlink("x.hrv", "link.csv");
    fs::create_hard_link("x.hrv", "hard.csv");
    fs::create_directory_symlink(".", "alias");
    // y.csv is made as a link to y.hrv before y.hrv exists; by the time the run is planned it
    // points to the written recording.
    fs::create_symlink("y.hrv", "y.csv");
    write_file("y.hrv", "the recording");
    write_file("w.hrv", "the recording");
    fs::create_hard_link("w.hrv", "w.csv");

    struct Case {
        const char* name;
        CliArgs args;
        bool refused;
    };
    const Case cases[] = {
        {"-o names the input", args_for({"x.hrv"}, OutputFormat::Csv, "x.hrv"), true},
        {"-o through ..", args_for({"x.hrv"}, OutputFormat::Csv, "sub/../x.hrv"), true},
        {"-o through a folder that does not exist and ..",
         args_for({"x.hrv"}, OutputFormat::Csv, "none/../x.hrv"), true},
        {"-o through a linked folder", args_for({"x.hrv"}, OutputFormat::Csv, "alias/x.hrv"), true},
        {"-o a symbolic link to the input", args_for({"x.hrv"}, OutputFormat::Csv, "link.csv"),
         true},
        {"-o a hard link to the input", args_for({"x.hrv"}, OutputFormat::Csv, "hard.csv"), true},
        {"-o the input by an absolute path",
         args_for({"x.hrv"}, OutputFormat::Csv, (fs::current_path() / "x.hrv").string()), true},
        {"the auto-save name is the input", args_for({"x.csv"}), true},
        {"the auto-save name links to the input", args_for({"y.hrv"}), true},
        {"the auto-save name is a hard link to the input", args_for({"w.hrv"}), true},
        {"the input is a link to the -o file", args_for({"link.csv"}, OutputFormat::Csv, "x.hrv"),
         true},
        {"another format's name", args_for({"x.csv"}, OutputFormat::Rr), false},
        {"another file", args_for({"x.hrv"}, OutputFormat::Csv, "other.csv"), false},
        // Here names differ by case: z.csv is another file, to be made.
        {"another case of a file that does not exist", args_for({"z.CSV"}), false},
        {"standard output", args_for({"x.hrv"}, OutputFormat::Csv, "-"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Plan plan = plan_outputs(c.args);
        // A refusal stays on its own job, with the words "would overwrite its input", and is not
        // counted among the conflicts that stop the run.
        EXPECT_TRUE(plan.conflicts.empty());
        ASSERT_EQ(plan.jobs.size(), 1u);
        EXPECT_EQ(plan.jobs[0].refusal, c.refused ? "would overwrite its input" : "");
    }
}

// A conflict reads "<later INPUT>: same output as <earlier INPUT>: <later output>". In the
// four-INPUT case the second a.hrv meets the first, and c.hrv meets b.hrv because c.csv links to
// b.csv. An INPUT whose output is another INPUT gets a message of its own.
TEST_F(PlanOutputs, InputsThatWouldWriteOneFileOrEachOtherStopTheRun) {
    write_file("a.hrv", "one");
    write_file("a.HRV", "another");
    write_file("b.hrv", "one");
    write_file("b.csv", "b's CSV");
    write_file("c.hrv", "one");
    fs::create_symlink("b.csv", "c.csv");
    // x has no extension, so its CSV name is x.csv, which is another INPUT in one case below.
    write_file("x", "one");
    write_file("x.csv", "a recording named like a CSV");
    write_file("e\nf.hrv", "one");

    struct Case {
        const char* name;
        CliArgs args;
        std::vector<std::string> conflicts;
    };
    const Case cases[] = {
        {"two cases of the extension",
         args_for({"a.hrv", "a.HRV"}),
         {"a.HRV: same output as a.hrv: a.csv"}},
        {"one INPUT twice", args_for({"a.hrv", "a.hrv"}), {"a.hrv: same output as a.hrv: a.csv"}},
        {"one INPUT by two names",
         args_for({"a.hrv", "./a.hrv"}),
         {"./a.hrv: same output as a.hrv: ./a.csv"}},
        {"outputs that are one file through a link",
         args_for({"b.hrv", "c.hrv"}),
         {"c.hrv: same output as b.hrv: c.csv"}},
        {"the output of one is another INPUT",
         args_for({"x", "x.csv"}),
         {"x: its output x.csv would overwrite the INPUT x.csv"}},
        {"every conflict is listed",
         args_for({"a.hrv", "b.hrv", "a.hrv", "c.hrv"}),
         {"a.hrv: same output as a.hrv: a.csv", "c.hrv: same output as b.hrv: c.csv"}},
        {"names in a conflict are escaped",
         args_for({"e\nf.hrv", "e\nf.hrv"}),
         {"e\\nf.hrv: same output as e\\nf.hrv: e\\nf.csv"}},
        {"one name each", args_for({"a.hrv", "b.hrv", "x"}, OutputFormat::Rr), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Conflicts are compared as a whole list, so both their order and their text count; with
        // Rr every output gets a distinct .rr.txt name and the list is empty.
        EXPECT_EQ(plan_outputs(c.args).conflicts, c.conflicts);
    }
}

// Traced on the cases: -j N gives N workers but never more than there are INPUTs, 0 asks for one
// per processor, and no INPUTs still gives one worker.
TEST(WorkerCount, AsManyAsAskedForOrProcessorsNeverMoreThanInputs) {
    // hardware_concurrency may return 0 when the count is unknown, so the expectation takes at
    // least one processor.
    const unsigned processors = std::max(1u, std::thread::hardware_concurrency());
    struct Case {
        unsigned requested;
        std::size_t inputs;
        unsigned workers;
    };
    const Case cases[] = {
        {4, 10, 4},
        {4, 2, 2},
        {1, 1000, 1},
        {kMaxJobs, 3, 3},
        {kMaxJobs, 5000, kMaxJobs},
        {4, 0, 1},
        {0, 1000, std::min(processors, 1000u)},
        {0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "-j" << c.requested << ", " << c.inputs << " INPUTs");
        EXPECT_EQ(worker_count(c.requested, c.inputs), c.workers);
    }
}

}  // namespace
}  // namespace rr::cli
