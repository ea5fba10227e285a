/*
 * Turns the words after the program name into a CliArgs, or into the usage error that stops the
 * run, and holds the --help text and the short usage hint. parse_args builds a Parser over the
 * words. Its run loop sorts each word into INPUTs, after wildcard expansion, or options; each
 * option goes through split_option to a setter chosen by name, and the first error ends the walk
 * with its message in ParseResult::error. Only once every word is read does check weigh the
 * options against each other and against the INPUT count, so a conflict is found whatever the
 * order of the words.
 */
#include "cli/cli_args.h"

#include <charconv>

#include "fileio/arguments.h"

namespace rr::cli {

// The synopsis at the top is written out again in kUsageHint as a separate literal, so an option
// added to one is not shown in the other.
const std::string_view kHelpText =
    R"(Usage: hrv2csv [--full-names] [--no-patient] [--format csv|rr|time-rr] [-o OUTPUT]
               [-j N] [--all-beats] [--quiet] INPUT...
       hrv2csv --summary FILE [--segments FILE] [-j N] [--quiet] INPUT...
       hrv2csv --info INPUT...
       hrv2csv --help | --version

Converts R-R data files (.hrv: one Holter recording each) into text. Each INPUT is
written beside it under its auto-save name (rec01.hrv gives rec01.csv); an existing file
of that name is replaced only once the whole conversion has succeeded. An INPUT is never
overwritten, and two INPUTs with one output name stop the run before anything is written.

Formats (--format):
  csv      (default) the window's CSV, byte for byte: the 23 patient lines, then one row
           per beat, the R-R interval in milliseconds padded to ten characters, a comma
           and the beat class; CR LF line ends. For spreadsheets and for programs written
           for the window's CSV; HRV analysis tools do not read it as it stands.
  rr       one R-R interval in milliseconds per line ("781.2500"), LF, no header.
           Written as NAME.rr.txt. Read directly by Kubios (one-column RR text), RHRV
           (LoadBeatRR), HRVTool and NeuroKit2.
  time-rr  per beat TIME<TAB>RR<TAB>CLASS, LF, no header: the time at the end of the
           interval in seconds ("0.7812500"), the interval in milliseconds and the beat
           class. Written as NAME.time-rr.txt. Read as it is as tab-separated text by R
           (read.delim), Python (pandas.read_csv with sep="\t") and spreadsheets; for
           imports that take a time column with an interval column, and for analyses
           that need the beat classes.
  Every beat keeps its line in every format: nothing is dropped or corrected.

Options:
  --full-names  beat classes as full names (NORMAL, VE, ...), not initials (N, V, ...)
  --no-patient  leave the patient lines out of the CSV (rr and time-rr have none)
  -o OUTPUT     with exactly one INPUT, write to OUTPUT; "-o -" writes to standard
                output, the whole conversion or nothing
  -j N          convert up to N files at once (default: one per processor); results
                and messages are the same for every N
  --all-beats   convert every beat, however long the recording (a 48-hour Holter
                recording has about 230000, a 7-day one over a million); without it, as
                in the window, only the first 200000 are converted, with a warning.
                Memory stays the same whatever the length; recordings of up to 200000
                beats give the same bytes either way
  --quiet       no warnings about files that end early or hold too many beats (they are
                still converted) and no progress line; failures are still reported
  --info        convert nothing: for each INPUT print "file<TAB>PATH", then its 14 header
                and 23 patient fields as "name<TAB>value", one per line, in UTF-8 (the
                file's texts decoded from code page 932)
  --help        print this text
  --version     print the version

HRV analysis: with --summary, nothing is converted; the heart-rate variability of every
INPUT is computed from every beat, however many, and written as one table for all INPUTs,
its rows in the order of the INPUTs (the same for every -j):
  --summary FILE   one row per INPUT: file, patient_id, start, beats, duration_s,
                   count_N .. count_A (N O V U S B K A), nn, nn_pct, mean_nn_ms, sdnn_ms,
                   sdann_ms, sdnn_index_ms, rmssd_ms, nn50, pnn50_pct, hrv_ti,
                   mean_hr_bpm, spectral_segments, vlf_ms2, lf_ms2, hf_ms2, total_ms2,
                   lf_hf, lf_nu, hf_nu
  --segments FILE  with --summary: one row per 300-second segment of each INPUT: file,
                   segment, start_s, nn, mean_nn_ms, sdnn_ms, rmssd_ms, nn50, pnn50_pct,
                   spectral (0/1), vlf_ms2, lf_ms2, hf_ms2, total_ms2, lf_hf
  FILE "-" is standard output (for one of the two at most), written once complete. CSV
  in UTF-8 with a header row, comma, LF; counts as integers, other numbers with 4
  decimals, an empty cell where a value cannot be had. A table is replaced only once
  complete, and a new one is no more readable than the most private of its INPUTs. An
  INPUT that cannot be read has no row. Not with -o, --format, --info, --full-names or
  --no-patient. Every definition, with a worked example: man hrv2csv.

Beat classes: N NORMAL, O OTHER, V VE, U UNCLASSIFIED, S SVE, B NON_BEAT, K UNKNOWN,
A ARTIFACT.

Exit status: 0 when every INPUT was converted (analysed), 1 when any failed (one line
"hrv2csv: PATH: reason" on standard error for each; the others are still converted),
2 on a usage error.
)";

const std::string_view kUsageHint =
    R"(Usage: hrv2csv [--full-names] [--no-patient] [--format csv|rr|time-rr] [-o OUTPUT]
               [-j N] [--all-beats] [--quiet] INPUT...
       hrv2csv --summary FILE [--segments FILE] [-j N] [--quiet] INPUT...
       hrv2csv --info INPUT...
       hrv2csv --help | --version
Try 'hrv2csv --help' for more information.
)";

namespace {

// Wraps a name or value in single quotes for a message, with no escaping: quoted("-x") gives '-x',
// and a value holding a quote is shown as it is. Reserving two bytes more than the text lets the
// string be built with one allocation.
std::string quoted(std::string_view s) {
    std::string q;
    q.reserve(s.size() + 2);
    q.push_back('\'');
    q.append(s);
    q.push_back('\'');
    return q;
}

// A name the format table has no key for gives an empty optional, which set_format turns into the
// "unknown format" error.
std::optional<OutputFormat> format_of(std::string_view name) {
    return convert::format_by_key(name);
}

// Takes only a decimal number that fills the whole text. "4x" stops short of the end; an empty
// text, a sign or a leading space fail in from_chars; a number too large for unsigned fails as out
// of range. Of the rest, 0 and anything over kMaxJobs are refused, so "0" and "2000" give no value
// and 1024 is the largest accepted.
std::optional<unsigned> jobs_of(std::string_view text) {
    unsigned n = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, n);
    if (ec != std::errc{} || ptr != end || n < 1 || n > kMaxJobs) {
        return std::nullopt;
    }
    return n;
}

// An option as written: its name, and the value given in the same argument ("-j4",
// "--format=rr"), which may be empty ("--format=").
struct OptionArg {
    std::string_view name;
    // Present even when empty, so value() can tell "--format=" (a usage error) from "--format"
    // followed by a separate word.
    std::optional<std::string_view> attached;
};

// A long option is split at its first '=' only, so "--format=a=b" gives the value "a=b". A short
// option longer than two characters is split after them: "-j4" gives "-j" and "4", and "-o-" gives
// "-o" and "-", standard output. A long option without '=' and a bare two-character one have no
// attached value and take the next word if they need one.
OptionArg split_option(std::string_view a) {
    if (a.starts_with("--")) {
        if (const auto eq = a.find('='); eq != std::string_view::npos) {
            return {a.substr(0, eq), a.substr(eq + 1)};
        }
        return {a, std::nullopt};
    }
    if (a.size() > 2) {
        return {a.substr(0, 2), a.substr(2)};
    }
    return {a, std::nullopt};
}

// Walks the arguments; an option's value is the rest of the same argument ("-j4",
// "--format=rr") or the next argument.
class Parser {
public:
    explicit Parser(std::span<const std::string_view> args) : args_(args) {}

    // Reads each word once, moving at_ forward. value() may move it again to take an option's
    // value from the next word, so that word is never seen as an INPUT. The first usage error
    // returns at once, and the cross checks of check() run only when every word was accepted.
    ParseResult run() {
        bool options_done = false;
        while (at_ < args_.size()) {
            const std::string_view a = args_[at_++];
            // A single character, a word not starting with '-', and every word after "--" are
            // INPUTs: "-x" is an option, "x-" a file.
            if (options_done || a.size() < 2 || a[0] != '-') {
                // A lone "-" is refused only before "--"; after it, "-" is passed on as a file
                // name.
                if (a == "-" && !options_done) {
                    return fail("standard input cannot be an INPUT; name the file");
                }
                // Windows' shells leave wildcards to the program: fileio expands them there.
                for (std::string& input : fileio::expand_wildcards(a)) {
                    r_.args.inputs.push_back(std::move(input));
                }
                continue;
            }
            if (a == "--") {
                options_done = true;
                continue;
            }
            // --help and --version return before check(), so they answer even with no INPUT or
            // with conflicting options; only a usage error in an earlier word comes before them.
            if (a == "--help") {
                r_.args.action = Action::Help;
                return r_;
            }
            if (a == "--version") {
                r_.args.action = Action::Version;
                return r_;
            }
            if (!option(a)) {
                return r_;
            }
        }
        return check();
    }

private:
    // Keeps the message in r_ and returns a copy of the whole result. The caller may return that
    // copy, or discard it and return false as value() and the setters do; either way r_ carries
    // the error out of run().
    ParseResult fail(std::string message) {
        r_.error = std::move(message);
        return r_;
    }

    // The value of an option that takes one; empty optional after a usage error.
    std::optional<std::string_view> value(const OptionArg& o) {
        if (o.attached) {
            // Only a long option can have an empty attached value ("--summary="). It is refused
            // rather than taking the next word.
            if (o.attached->empty()) {
                fail("option " + quoted(o.name) + " requires a value");
                return std::nullopt;
            }
            return o.attached;
        }
        if (at_ >= args_.size()) {
            fail("option " + quoted(o.name) + " requires a value");
            return std::nullopt;
        }
        // The next word is taken whatever it looks like: "-o --quiet" writes to a file named
        // --quiet.
        return args_[at_++];
    }

    // Reads one option other than --help, --version and "--"; false after a usage error.
    bool option(std::string_view a) {
        const OptionArg o = split_option(a);
        if (is_switch(o.name)) {
            return set_switch(o);
        }
        if (o.name == "--format") {
            return set_format(o);
        }
        if (o.name == "-o") {
            return set_output(o);
        }
        if (o.name == "-j") {
            return set_jobs(o);
        }
        if (o.name == "--summary" || o.name == "--segments") {
            return set_table(o);
        }
        // For an unknown long option the message quotes the name without its "=value"; for a short
        // one it quotes the whole word, so "-x5" is reported as '-x5'.
        fail("unknown option " + quoted(a.starts_with("--") ? o.name : a));
        return false;
    }

    static bool is_switch(std::string_view name) {
        return name == "--full-names" || name == "--no-patient" || name == "--quiet" ||
               name == "--info" || name == "--all-beats";
    }

    bool set_switch(const OptionArg& o) {
        // "--quiet=1" and the like are refused: a switch never takes an attached value.
        if (o.attached) {
            fail("option " + quoted(o.name) + " takes no value");
            return false;
        }
        CliArgs& args = r_.args;
        if (o.name == "--full-names") {
            args.options.label_style = 1;
        } else if (o.name == "--no-patient") {
            args.options.include_patient = 0;
        } else if (o.name == "--quiet") {
            args.quiet = true;
        } else if (o.name == "--all-beats") {
            args.all_beats = true;
        } else {
            // Only --info reaches here: is_switch admits five names and the other four are matched
            // above.
            args.action = Action::Info;
        }
        return true;
    }

    bool set_format(const OptionArg& o) {
        const auto v = value(o);
        if (!v) {
            return false;
        }
        const auto f = format_of(*v);
        if (!f) {
            fail("unknown format " + quoted(*v) + " (csv, rr or time-rr)");
            return false;
        }
        r_.args.format = *f;
        // Kept apart from args.format because "--format csv" leaves the default value unchanged,
        // yet --info and --summary still have to refuse it.
        format_given_ = true;
        return true;
    }

    bool set_output(const OptionArg& o) {
        const auto v = value(o);
        if (!v) {
            return false;
        }
        // A second -o is refused whatever the values. The empty check below catches an empty next
        // word (-o ''), which value() lets through because it only tests attached values for
        // emptiness.
        if (r_.args.output) {
            fail("option '-o' given twice");
            return false;
        }
        if (v->empty()) {
            fail("option '-o' requires a value");
            return false;
        }
        r_.args.output = std::string(*v);
        return true;
    }

    bool set_table(const OptionArg& o) {
        const auto v = value(o);
        if (!v) {
            return false;
        }
        // A reference to the field the option names, so one body serves both. Each is refused when
        // given twice, but the two may name the same FILE until analysis_conflict compares them.
        std::optional<std::string>& table =
            o.name == "--summary" ? r_.args.summary : r_.args.segments;
        if (table) {
            fail("option " + quoted(o.name) + " given twice");
            return false;
        }
        table = std::string(*v);
        return true;
    }

    bool set_jobs(const OptionArg& o) {
        const auto v = value(o);
        if (!v) {
            return false;
        }
        const auto n = jobs_of(*v);
        if (!n) {
            fail("-j takes a whole number from 1 to " + std::to_string(kMaxJobs) + ", not " +
                 quoted(*v));
            return false;
        }
        r_.args.jobs = *n;
        return true;
    }

    // The order decides which error is reported: --info's conflicts first, then those of the
    // tables, then a missing INPUT, then -o's count. So "--info -o x" with no INPUT reports the
    // --info conflict, not the missing INPUT.
    ParseResult check() {
        const CliArgs& args = r_.args;
        if (args.action == Action::Info) {
            // jobs is 0 only when -j was not given, since jobs_of never accepts 0. label_style 0
            // and include_patient 1 are the defaults, so each test here means its option was
            // written.
            if (args.output || format_given_ || args.jobs != 0 || args.options.label_style != 0 ||
                args.options.include_patient != 1 || args.all_beats) {
                return fail("--info converts nothing and takes no conversion option");
            }
        }
        if (args.summary || args.segments) {
            if (const std::string e = analysis_conflict(); !e.empty()) {
                return fail(e);
            }
            // The action becomes Analyse only here, after all words, so --summary may come before
            // or after INPUTs and switches.
            r_.args.action = Action::Analyse;
        }
        if (args.inputs.empty()) {
            return fail("no INPUT given");
        }
        // The count is taken after wildcard expansion, so a single pattern matching two files
        // fails here for -o FILE and -o - alike.
        if (args.output && args.inputs.size() != 1) {
            return fail("-o takes exactly one INPUT, " + std::to_string(args.inputs.size()) +
                        " given");
        }
        return r_;
    }

    // Why --summary and --segments cannot be had as asked; empty when they can.
    std::string analysis_conflict() const {
        const CliArgs& args = r_.args;
        // Reached with --segments alone, since check() calls this when either table is set. -j and
        // --quiet are not tested here and so are allowed with the tables.
        if (!args.summary) {
            return "--segments needs --summary";
        }
        if (args.action == Action::Info || args.output || format_given_ ||
            args.options.label_style != 0 || args.options.include_patient != 1) {
            return "--summary and --segments convert nothing and take none of --info, -o, "
                   "--format, --full-names and --no-patient";
        }
        // Names are compared as written: "out.csv" and "./out.csv" are not seen as the same FILE.
        if (args.segments && *args.summary == *args.segments) {
            // One would replace the other.
            return *args.summary == "-"
                       ? "--summary and --segments cannot both write to standard output"
                       : "--summary and --segments name the same FILE";
        }
        return {};
    }

    std::span<const std::string_view> args_;
    // Index of the next word to read, moved by run() and by value().
    std::size_t at_ = 0;
    ParseResult r_;
    bool format_given_ = false;
};

}  // namespace

std::string_view format_name(OutputFormat f) {
    return convert::format_row(f).key;
}

ParseResult parse_args(std::span<const std::string_view> args) {
    return Parser(args).run();
}

// Starts at 1 to skip the program name. The views live only for this call, which is enough because
// every value CliArgs keeps is copied into a std::string.
ParseResult parse_args(int argc, const char* const* argv) {
    std::vector<std::string_view> args;
    for (int i = 1; i < argc; ++i) {
        args.emplace_back(argv[i]);
    }
    return parse_args(args);
}

}  // namespace rr::cli
