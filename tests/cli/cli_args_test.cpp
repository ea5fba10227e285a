/*
 * Checks the command-line parser and output naming against tables of cases. Each accepted command
 * line is parsed, and every field of the result is compared with the case's expectation. Each
 * rejected one must fail with a message containing a given piece, so the message may carry more
 * text around it. One test drives the argc/argv overload, and the last maps input paths and
 * formats to output paths.
 */
#include "cli/cli_args.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cli/output_plan.h"

namespace rr::cli {
namespace {

ParseResult parse(std::vector<std::string_view> args) {
    return parse_args(args);
}

// One accepted command line and every parsed field it should yield; all_beats defaults to false,
// so only the cases that set it give it a value.
struct ValidCase {
    const char* name;
    std::vector<std::string_view> args;
    Action action;
    OutputFormat format;
    std::int32_t label_style;
    std::int32_t include_patient;
    std::optional<std::string> output;
    unsigned jobs;
    bool quiet;
    std::vector<std::string> inputs;
    bool all_beats = false;
};

TEST(ParseArgs, AcceptsEachOptionInEachSpelling) {
    using enum convert::Format;
    // The defaults shown are label style 0, patient included (1), jobs 0 when no -j is given, no
    // output and not quiet. The table also pins down these rules: the last --format wins; -o and
    // -j take their value attached or separate; -j accepts 1024; options may follow INPUTs;
    // everything after -- is an INPUT even when it looks like an option or is a lone dash; and
    // --help ends parsing before an unknown option can fail it.
    const std::vector<ValidCase> cases{
        {"defaults are the window's",
         {"a.hrv"},
         Action::Convert,
         Csv,
         0,
         1,
         {},
         0,
         false,
         {"a.hrv"}},
        {"full names",
         {"--full-names", "a.hrv"},
         Action::Convert,
         Csv,
         1,
         1,
         {},
         0,
         false,
         {"a.hrv"}},
        {"no patient",
         {"a.hrv", "--no-patient"},
         Action::Convert,
         Csv,
         0,
         0,
         {},
         0,
         false,
         {"a.hrv"}},
        {"format rr",
         {"--format", "rr", "a.hrv"},
         Action::Convert,
         Rr,
         0,
         1,
         {},
         0,
         false,
         {"a.hrv"}},
        {"format=time-rr",
         {"--format=time-rr", "a"},
         Action::Convert,
         TimeRr,
         0,
         1,
         {},
         0,
         false,
         {"a"}},
        {"last format wins",
         {"--format=rr", "--format", "csv", "a"},
         Action::Convert,
         Csv,
         0,
         1,
         {},
         0,
         false,
         {"a"}},
        {"-o separate",
         {"-o", "out.csv", "a"},
         Action::Convert,
         Csv,
         0,
         1,
         "out.csv",
         0,
         false,
         {"a"}},
        {"-o attached", {"-oout.csv", "a"}, Action::Convert, Csv, 0, 1, "out.csv", 0, false, {"a"}},
        {"-o stdout", {"a", "-o", "-"}, Action::Convert, Csv, 0, 1, "-", 0, false, {"a"}},
        {"-j separate",
         {"-j", "4", "a", "b"},
         Action::Convert,
         Csv,
         0,
         1,
         {},
         4,
         false,
         {"a", "b"}},
        {"-j attached", {"-j16", "a"}, Action::Convert, Csv, 0, 1, {}, 16, false, {"a"}},
        {"-j largest", {"-j", "1024", "a"}, Action::Convert, Csv, 0, 1, {}, 1024, false, {"a"}},
        {"quiet", {"--quiet", "a"}, Action::Convert, Csv, 0, 1, {}, 0, true, {"a"}},
        {"all beats, to standard output",
         {"--all-beats", "-o", "-", "a"},
         Action::Convert,
         Csv,
         0,
         1,
         "-",
         0,
         false,
         {"a"},
         true},
        {"all beats after INPUTs, with a format",
         {"a", "b", "--format=time-rr", "--all-beats"},
         Action::Convert,
         TimeRr,
         0,
         1,
         {},
         0,
         false,
         {"a", "b"},
         true},
        {"-- ends options",
         {"--", "-x.hrv", "--quiet", "-"},
         Action::Convert,
         Csv,
         0,
         1,
         {},
         0,
         false,
         {"-x.hrv", "--quiet", "-"}},
        {"order of INPUTs kept",
         {"c", "-j2", "a", "b"},
         Action::Convert,
         Csv,
         0,
         1,
         {},
         2,
         false,
         {"c", "a", "b"}},
        {"info", {"--info", "a", "b"}, Action::Info, Csv, 0, 1, {}, 0, false, {"a", "b"}},
        {"info quiet", {"--quiet", "--info", "a"}, Action::Info, Csv, 0, 1, {}, 0, true, {"a"}},
        {"help wins over what follows",
         {"--help", "--bogus"},
         Action::Help,
         Csv,
         0,
         1,
         {},
         0,
         false,
         {}},
        {"version without INPUT", {"--version"}, Action::Version, Csv, 0, 1, {}, 0, false, {}},
    };
    // SCOPED_TRACE names the case in any failure message; a failing ASSERT ends the whole test,
    // leaving later cases unchecked.
    for (const ValidCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParseResult r = parse(c.args);
        // The parser's error text is printed when a case that should pass is rejected.
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.args.action, c.action);
        EXPECT_EQ(r.args.format, c.format);
        EXPECT_EQ(r.args.options.label_style, c.label_style);
        EXPECT_EQ(r.args.options.include_patient, c.include_patient);
        EXPECT_EQ(r.args.output, c.output);
        EXPECT_EQ(r.args.jobs, c.jobs);
        EXPECT_EQ(r.args.quiet, c.quiet);
        EXPECT_EQ(r.args.inputs, c.inputs);
        EXPECT_EQ(r.args.all_beats, c.all_beats);
    }
}

TEST(ParseArgs, RejectsUsageErrorsWithAReasonThatNamesTheProblem) {
    struct ErrorCase {
        const char* name;
        std::vector<std::string_view> args;
        const char* reason;  // a piece of the message
    };
    // The pieces pin the limits: -j takes 1 to 1024, so 0 and 1025 fail; -o needs a non-empty
    // value, may appear once and allows one INPUT only, even for standard output; an empty
    // --format= counts as no value; format names are case-sensitive; and --info refuses every
    // conversion option.
    const std::vector<ErrorCase> cases{
        {"nothing at all", {}, "no INPUT"},
        {"options only", {"--quiet", "-j", "2"}, "no INPUT"},
        {"unknown long option", {"--fast", "a"}, "unknown option '--fast'"},
        {"unknown long option with value", {"--speed=3", "a"}, "unknown option '--speed'"},
        {"unknown short option", {"-x", "a"}, "unknown option '-x'"},
        {"unknown format", {"--format", "tsv", "a"}, "unknown format 'tsv'"},
        {"format case matters", {"--format=CSV", "a"}, "unknown format 'CSV'"},
        {"format without value", {"a", "--format"}, "'--format' requires a value"},
        {"empty format", {"--format=", "a"}, "'--format' requires a value"},
        {"-o without value", {"a", "-o"}, "'-o' requires a value"},
        {"-o empty", {"-o", "", "a"}, "'-o' requires a value"},
        {"-o twice", {"-o", "x", "-o", "y", "a"}, "'-o' given twice"},
        {"-o with two INPUTs", {"-o", "x.csv", "a", "b"}, "-o takes exactly one INPUT, 2 given"},
        {"-o - with two INPUTs", {"-o", "-", "a", "b"}, "-o takes exactly one INPUT, 2 given"},
        {"-j zero", {"-j", "0", "a"}, "-j takes a whole number from 1 to 1024, not '0'"},
        {"-j negative", {"-j-2", "a"}, "not '-2'"},
        {"-j too large", {"-j", "1025", "a"}, "not '1025'"},
        {"-j not a number", {"-j", "four", "a"}, "not 'four'"},
        {"-j trailing junk", {"-j", "4x", "a"}, "not '4x'"},
        {"-j without value", {"a", "-j"}, "'-j' requires a value"},
        {"flag with a value", {"--quiet=yes", "a"}, "'--quiet' takes no value"},
        {"standard input", {"-"}, "standard input cannot be an INPUT"},
        {"info with -o", {"--info", "-o", "x", "a"}, "--info converts nothing"},
        {"info with a format", {"--info", "--format=csv", "a"}, "--info converts nothing"},
        {"info with full names", {"--info", "--full-names", "a"}, "--info converts nothing"},
        {"info with -j", {"--info", "-j2", "a"}, "--info converts nothing"},
        {"info without INPUT", {"--info"}, "no INPUT"},
        {"info with all beats", {"--info", "--all-beats", "a"}, "--info converts nothing"},
        {"all beats with a value", {"--all-beats=1", "a"}, "'--all-beats' takes no value"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ParseResult r = parse(c.args);
        ASSERT_FALSE(r.ok());
        // Substring search: a piece such as "not '-2'" matches whatever wording surrounds it.
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
    }
}

TEST(ParseArgs, TakesArgvAfterTheProgramName) {
    const char* argv[] = {"hrv2csv", "--format", "rr", "x.hrv", nullptr};
    // argc is 4 because the program name counts and the null terminator does not; getting back
    // only x.hrv as input shows that the overload skips argv[0].
    const ParseResult r = parse_args(4, argv);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.args.format, OutputFormat::Rr);
    EXPECT_EQ(r.args.inputs, std::vector<std::string>{"x.hrv"});
}

TEST(OutputPathFor, NamesEachFormatBesideTheInput) {
    struct Case {
        const char* input;
        OutputFormat format;
        const char* output;
    };
    // Only the last extension is replaced, whatever its case: rec.01.hrv keeps rec.01, and a dot
    // in a folder name such as data.old is not an extension. An input with no extension gets the
    // suffix appended. The rr suffix is .rr.txt, so rec01.rr.txt loses only .txt and becomes
    // rec01.rr.rr.txt, and a .csv input named for CSV maps to itself.
    const Case cases[] = {
        {"rec01.hrv", OutputFormat::Csv, "rec01.csv"},
        {"dir/rec01.HRV", OutputFormat::Csv, "dir/rec01.csv"},
        {"rec.01.hrv", OutputFormat::Csv, "rec.01.csv"},
        {"data.old/rec01", OutputFormat::Csv, "data.old/rec01.csv"},
        {"rec01.csv", OutputFormat::Csv, "rec01.csv"},
        {"rec01.hrv", OutputFormat::Rr, "rec01.rr.txt"},
        {"rec01.hrv", OutputFormat::TimeRr, "rec01.time-rr.txt"},
        {"/a/b/rec01.csv", OutputFormat::Rr, "/a/b/rec01.rr.txt"},
        {"rec01", OutputFormat::TimeRr, "rec01.time-rr.txt"},
        {"rec01.rr.txt", OutputFormat::Rr, "rec01.rr.rr.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(output_path_for(c.input, c.format), c.output);
    }
}

}  // namespace
}  // namespace rr::cli
