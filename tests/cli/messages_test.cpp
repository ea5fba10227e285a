// The command line's words, in process: the lines a conversion ends with, the English for
// every kind of failure and warning the pipeline reports, and the name of every format in
// the help text and on the command line.

#include "cli/messages.h"

#include <array>
#include <cerrno>
#include <set>
#include <string>
#include <system_error>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "cli/cli_args.h"
#include "convert/convert.h"
#include "convert/formats.h"
#include "english/words.h"

namespace rr::cli {
namespace {

using convert::Problem;
using convert::Result;
using convert::Warning;
using convert::WarningKind;

// Wraps an errno value in the generic category, so the expected texts below are that category's
// messages, such as "No such file or directory" for ENOENT.
std::error_code system_error(int e) {
    return std::make_error_code(static_cast<std::errc>(e));
}

// Builds a conversion from the read's result, the warnings the read reported in file order, and
// the write's result; a Result left as {} stands for a step that did not fail, as the "converted"
// case shows.
convert::Conversion conversion(Result read, std::vector<Warning> warnings, Result written) {
    convert::Conversion c;
    c.read.result = read;
    c.read.warnings = std::move(warnings);
    c.written = written;
    return c;
}

// Each expected line starts with the program name and the shown input name; a write failure also
// names the output and ends with the error's text.
constexpr const char* kNoEndMark =
    "hrv2csv: in.hrv: warning: no end mark; beats up to the end of the file were converted\n";
constexpr const char* kPatientCut =
    "hrv2csv: in.hrv: warning: patient block at offset 600 cut short by the end of the file; "
    "its missing fields read as empty\n";
constexpr const char* kNoSpace =
    "hrv2csv: in.hrv: write error on out.csv: No space left on device\n";

// Traced on the cases below: without quiet every warning line comes first, in vector order, and
// the failure line comes last. With quiet the warnings are dropped but the failure line is kept,
// and a run with nothing to report gives an empty string.
TEST(ConversionMessages, WarningsInTheOrderOfTheFileThenTheFailureQuietKeepsOnlyTheFailure) {
    const std::vector<Warning> two = {{WarningKind::NoEndMark}, {WarningKind::PatientCut, 600}};
    const Result no_space{Problem::WriteFailed, system_error(ENOSPC)};
    struct Case {
        const char* name;
        convert::Conversion c;
        bool quiet;
        std::string lines;
    };
    // The two warning lines in the order of two, so the expectations also fix the order in which
    // warnings are printed.
    const std::string both = std::string(kNoEndMark) + kPatientCut;
    const Case cases[] = {
        {"converted", conversion({}, {}, {}), false, ""},
        {"converted with warnings", conversion({}, two, {}), false, both},
        {"converted with warnings, quiet", conversion({}, two, {}), true, ""},
        {"warnings, then the write failed", conversion({}, two, no_space), false, both + kNoSpace},
        {"the write failed, quiet", conversion({}, two, no_space), true, kNoSpace},
        {"the read failed", conversion({Problem::CannotOpenInput, system_error(ENOENT)}, {}, {}),
         false, "hrv2csv: in.hrv: cannot open: No such file or directory\n"},
        {"the read failed, quiet", conversion({Problem::OutOfMemory, {}}, {}, {}), true,
         "hrv2csv: in.hrv: out of memory\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(conversion_messages("in.hrv", "out.csv", c.c, c.quiet), c.lines);
    }
}

// conversion_messages prints names as given, so they go through shown_path first. There each
// control becomes an escape: a line feed "\n", a carriage return "\r", and the escape byte "\x1B"
// in upper-case hex, so "\x1b[2K" comes out as "\x1B[2K" and each message stays on one line.
TEST(ConversionMessages, NamesWithControlsStayOnTheirOwnLine) {
    const convert::Conversion c = conversion({}, {{WarningKind::NoEndMark}},
                                             {Problem::CannotCreateOutput, system_error(EACCES)});
    EXPECT_EQ(
        conversion_messages(shown_path("in\nput.hrv"), shown_path("out\r\x1b[2K.csv"), c, false),
        "hrv2csv: in\\nput.hrv: warning: no end mark; beats up to the end of the file were "
        "converted\n"
        "hrv2csv: in\\nput.hrv: cannot create out\\r\\x1B[2K.csv: Permission denied\n");
    // A tab becomes "\t" and a backslash is doubled, so an escaped name reads apart from a name
    // that held those characters; message_line frames any words in the same prefix and newline.
    EXPECT_EQ(message_line(shown_path("a\tb\\c"), "out of memory"),
              "hrv2csv: a\\tb\\\\c: out of memory\n");
}

// Counts take the singular at exactly one ("1 file", "1 beat") and the seconds keep one decimal:
// 12.34 gives 12.3, 0.04 gives 0.0, 0.96 gives 1.0, and the tie 3725.25 is expected as 3725.3.
TEST(RunSummary, CountsInPlainDigitsAndTheTimeToATenth) {
    const struct {
        RunTotals totals;
        const char* line;
    } cases[] = {
        {{200, 19958765, 0, 12.34},
         "hrv2csv: 200 files converted, 19958765 beats, 0 failed, 12.3 s\n"},
        {{1, 1, 1, 0.04}, "hrv2csv: 1 file converted, 1 beat, 1 failed, 0.0 s\n"},
        {{0, 0, 3, 0.96}, "hrv2csv: 0 files converted, 0 beats, 3 failed, 1.0 s\n"},
        {{1500, 4000000000, 2, 3725.25},
         "hrv2csv: 1500 files converted, 4000000000 beats, 2 failed, 3725.3 s\n"},
        // Every count at its largest still fits.
        {{18446744073709551615u, 9223372036854775807, 18446744073709551615u, 9e17},
         "hrv2csv: 18446744073709551615 files converted, 9223372036854775807 beats, "
         "18446744073709551615 failed, 900000000000000000.0 s\n"},
    };
    for (const auto& c : cases) {
        // The buffer is a fixed kRunSummarySize bytes. The last case, with both unsigned counts at
        // the 64-bit maximum, beats at the signed 64-bit maximum and 9e17 seconds, checks that the
        // longest line still fits.
        std::array<char, kRunSummarySize> buffer;
        EXPECT_EQ(run_summary_line(c.totals, buffer), c.line);
    }
}

template <typename E>
constexpr int number(E e) {
    // Reads an enumerator as its number through the enum's underlying type, for traces and for the
    // sets of kinds already covered.
    return static_cast<int>(static_cast<std::underlying_type_t<E>>(e));
}

// The last kind of each: words for every kind up to it are checked below. A kind added after
// it fails to compile in the words' switch (-Wswitch) before it gets here.
constexpr Problem kLastProblem = Problem::OutOfMemory;
constexpr WarningKind kLastWarning = WarningKind::PatientPastEnd;

// Each row pins one Problem's words. The output name is passed already escaped and appears only in
// the words of the three problems about the output.
TEST(EnglishWords, EveryFailureHasItsOwnWordsNamingTheOutputWhereItIsConcerned) {
    struct Case {
        Result result;
        const char* words;
    };
    const Case cases[] = {
        {{Problem::InputNotRegular, {}}, "not a regular file"},
        {{Problem::CannotOpenInput, system_error(ENOENT)},
         "cannot open: No such file or directory"},
        {{Problem::OutputNotRegular, {}}, "cannot write o\\n.csv: not a regular file"},
        {{Problem::CannotCreateOutput, system_error(EACCES)},
         "cannot create o\\n.csv: Permission denied"},
        {{Problem::WriteFailed, system_error(EFBIG)}, "write error on o\\n.csv: File too large"},
        {{Problem::WouldOverwriteInput, {}}, "would overwrite its input"},
        {{Problem::InvalidOperation, {}}, "invalid floating-point operation"},
        {{Problem::OutOfMemory, {}}, "out of memory"},
    };
    std::set<int> covered;
    for (const Case& c : cases) {
        SCOPED_TRACE(number(c.result.problem));
        EXPECT_EQ(english::failure_reason(c.result, "o\\n.csv"), c.words);
        covered.insert(number(c.result.problem));
    }

    // Every kind but None has words of its own, not the words for a kind unknown.
    const std::string unknown = english::failure_reason({static_cast<Problem>(-1), {}}, "o");
    std::set<std::string> seen;
    // Walks every number from just after None to kLastProblem, so each number in that range must
    // be a kind with distinct words and a row in the table; EIO is supplied for the kinds that
    // print an error's text.
    for (int p = number(Problem::None) + 1; p <= number(kLastProblem); ++p) {
        SCOPED_TRACE(p);
        const std::string words =
            english::failure_reason({static_cast<Problem>(p), system_error(EIO)}, "o");
        EXPECT_NE(words, unknown);
        EXPECT_TRUE(seen.insert(words).second) << "the words of another kind: " << words;
        EXPECT_TRUE(covered.count(p)) << "not in the table above";
    }
}

// The second field is the warning's value, such as the offset 600. For BeatsLeftOut it is the
// converted count, then the total count, then the total and converted lengths in seconds: 360000 s
// prints as 100:00:00, 3599 s as 0:59:59, and lengths of -1 drop both clock parts.
TEST(EnglishWords, EveryWarningHasItsOwnWordsWithItsValue) {
    struct Case {
        Warning warning;
        const char* words;
    };
    const Case cases[] = {
        {{WarningKind::NotAnRrFile},
         "warning: does not look like an R-R data file; converted all the same"},
        {{WarningKind::EmptyFile}, "warning: empty file; converted as a recording without beats"},
        {{WarningKind::HeaderCut},
         "warning: header cut short by the end of the file; its missing fields read as zero"},
        {{WarningKind::NoEndMark},
         "warning: no end mark; beats up to the end of the file were converted"},
        {{WarningKind::BeatStreamOutsideFile, -200},
         "warning: beat stream starts before the start of the file (heading_size -200); no beats "
         "were converted"},
        {{WarningKind::BeatsLeftOut, 200000, 1234567, 360000, 3599},
         "warning: 1234567 beats (100:00:00); only the first 200000 (0:59:59) were converted; "
         "--all-beats converts every beat"},
        // A calibration that gives no length: the counts alone.
        {{WarningKind::BeatsLeftOut, 200000, 200001, -1, -1},
         "warning: 200001 beats; only the first 200000 were converted; --all-beats converts "
         "every beat"},
        {{WarningKind::PatientCut, 600},
         "warning: patient block at offset 600 cut short by the end of the file; its missing "
         "fields read as empty"},
        {{WarningKind::PatientOffsetNegative, -5},
         "warning: no patient block (offset -5 is negative); the patient fields are empty"},
        {{WarningKind::PatientPastEnd, 70000},
         "warning: no patient block (offset 70000 is at or past the end of the file); the "
         "patient fields are empty"},
    };
    std::set<int> covered;
    for (const Case& c : cases) {
        SCOPED_TRACE(number(c.warning.kind));
        EXPECT_EQ(english::warning_text(c.warning), c.words);
        covered.insert(number(c.warning.kind));
    }

    const std::string unknown = english::warning_text({static_cast<WarningKind>(-1)});
    std::set<std::string> seen;
    // WarningKind is walked from 0, unlike Problem, so every number up to kLastWarning must be a
    // kind. Each gets the value 7, and its words must begin "warning: " and differ both from the
    // fallback and from each other.
    for (int k = 0; k <= number(kLastWarning); ++k) {
        SCOPED_TRACE(k);
        const std::string words = english::warning_text({static_cast<WarningKind>(k), 7});
        EXPECT_NE(words, unknown);
        // rfind from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(words.rfind("warning: ", 0), 0u) << words;
        EXPECT_TRUE(seen.insert(words).second) << "the words of another kind: " << words;
        EXPECT_TRUE(covered.count(k)) << "not in the table above";
    }
}

// "csv|rr|time-rr" and "csv, rr or time-rr", from the table of formats.
std::string keys_joined(std::string_view between, std::string_view before_last) {
    std::string s;
    for (std::size_t i = 0; i < convert::kFormats.size(); ++i) {
        if (i > 0) {
            // The separator before the last key is before_last and every other one is between;
            // with a single format no separator is added.
            s += i + 1 == convert::kFormats.size() ? before_last : between;
        }
        s += convert::kFormats[i].key;
    }
    return s;
}

// The usage fragment, the hint and the parse error are each compared with text built from
// kFormats, so a row added there must be named in all three.
TEST(FormatNames, EveryFormatIsNamedOnTheCommandLineInTheHelpAndInEnglish) {
    const std::string help(kHelpText);
    const std::string usage = "[--format " + keys_joined("|", "|") + "]";
    EXPECT_NE(help.find(usage), std::string::npos) << usage;
    EXPECT_NE(std::string(kUsageHint).find(usage), std::string::npos) << usage;
    // The "--format=NAME" spelling, with an input "a" so that the format is the only error.
    const ParseResult unknown = parse_args(std::vector<std::string_view>{"--format=tsv", "a"});
    EXPECT_EQ(unknown.error, "unknown format 'tsv' (" + keys_joined(", ", " or ") + ")");

    std::set<std::string_view> english_names;
    for (const convert::FormatRow& f : convert::kFormats) {
        SCOPED_TRACE(f.key);
        EXPECT_FALSE(f.key.empty());
        EXPECT_EQ(format_name(f.format), f.key);
        // The spelling with the name as its own argument must parse and select the row's format.
        const ParseResult r = parse_args(std::vector<std::string_view>{"--format", f.key, "a"});
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.args.format, f.format);

        // Its own paragraph under "Formats (--format):", and the name it is written under.
        EXPECT_NE(help.find("\n  " + std::string(f.key) + " "), std::string::npos);
        // Only formats other than Csv are checked for a "Written as NAME<suffix>." sentence in the
        // help.
        if (f.format != convert::Format::Csv) {
            EXPECT_NE(help.find("Written as NAME" + std::string(f.suffix) + "."),
                      std::string::npos);
        }

        // english::format_name gives the prose name; the set catches two formats sharing one.
        const std::string_view english = english::format_name(f.format);
        EXPECT_FALSE(english.empty());
        EXPECT_TRUE(english_names.insert(english).second) << english;
    }
}

}  // namespace
}  // namespace rr::cli
