/*
 * Runs the program's actions and routes what they print. hrv2csv_main parses the command line,
 * then prints help or version text or hands off to run_info, run_analyse or run_convert; an
 * exception that escapes them becomes one line on standard error and status 1. run_convert refuses
 * the whole run on any planned conflict, then gives the jobs to run_batch with a callback that
 * counts results and writes each INPUT's messages. run_analyse collects rows from analyse_inputs
 * in INPUT order and writes its tables only after every INPUT is done. Both draw a ProgressLine on
 * a terminal for large batches and wipe it before any message, so the two never share a line.
 */
#include "cli/app.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "cli/analysis_batch.h"
#include "cli/batch.h"
#include "cli/info.h"
#include "cli/messages.h"
#include "cli/output_plan.h"
#include "convert/convert.h"
#include "convert/hrv_tables.h"
#include "convert/recording_storage.h"
#include "english/words.h"
#include "fileio/arguments.h"
#include "fileio/process.h"

namespace rr::cli {

namespace {

void put_stderr(std::string_view text) {
    fileio::write_standard_error(text);
}

// "hrv2csv: 37/200 files, 1234567 beats/s" on one terminal line, redrawn in place at most
// ten times a second, and wiped before any message and at the end.
class ProgressLine {
public:
    explicit ProgressLine(std::size_t total) : total_(total) {}
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void update(std::size_t done, std::int64_t beats) {
        const auto now = Clock::now();
        // Draws are throttled to one per 100 ms once a line is showing, but the final count (done
        // == total) always bypasses the throttle. The first call always draws because shown_ is
        // still false.
        if (shown_ && done < total_ && now - drawn_ < std::chrono::milliseconds(100)) {
            return;
        }
        drawn_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        // Beats per second since construction, truncated: 1234567 beats after 2.0 s shows 617283.
        // When no time has passed yet, the rate is 0, so there is no division by zero.
        const auto rate =
            static_cast<long long>(seconds > 0 ? static_cast<double>(beats) / seconds : 0.0);
        try {
            // A carriage return goes back to the line's start and ESC [K erases to its end, so
            // each draw overwrites the one before.
            put_stderr("\r\x1b[Khrv2csv: " + std::to_string(done) + "/" + std::to_string(total_) +
                       " files, " + std::to_string(rate) + " beats/s");
            // Set only after the write succeeds, so clear() wipes only a line that was actually
            // drawn.
            shown_ = true;
        } catch (const std::bad_alloc&) {
            // Short of memory, the line waits for its next redraw; the run goes on.
        }
    }

    void clear() {
        if (shown_) {
            put_stderr("\r\x1b[K");
            shown_ = false;
        }
    }

private:
    using Clock = std::chrono::steady_clock;
    std::size_t total_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point drawn_{};
    bool shown_ = false;
};

}  // namespace

int run_convert(const CliArgs& args) {
    const auto started = std::chrono::steady_clock::now();
    const Plan plan = plan_outputs(args);
    // Any conflict stops the run before a single file is touched.
    if (!plan.conflicts.empty()) {
        for (const std::string& c : plan.conflicts) {
            put_stderr("hrv2csv: " + c + "\n");
        }
        put_stderr("hrv2csv: nothing was converted\n");
        return 1;
    }

    std::unique_ptr<ProgressLine> line;
    ProgressSink progress;
    // The line appears only for a run that is not quiet, has more than kProgressAbove jobs (six or
    // more with the value 5) and writes standard error to a terminal.
    if (!args.quiet && plan.jobs.size() > kProgressAbove && fileio::standard_error_is_terminal()) {
        line = std::make_unique<ProgressLine>(plan.jobs.size());
        // Captures `line` by reference; it stays valid because `line` is reset only after
        // run_batch returns.
        progress = [&line](std::size_t done, std::int64_t beats) { line->update(done, beats); };
    }
    RunTotals totals;
    // An outcome with no messages and no out-of-memory flag prints nothing. Otherwise the progress
    // line is cleared first, and write_outcome supplies the out-of-memory line when there are no
    // words.
    const auto report = [&line, &plan, &totals](std::size_t i, const Outcome& o) {
        if (o.ok) {
            ++totals.converted;
            totals.beats += o.beats;
        }
        if (o.messages.empty() && !o.out_of_memory) {
            return;
        }
        if (line) {
            line->clear();
        }
        write_outcome(plan.jobs[i], o);
    };
    const unsigned workers = worker_count(args.jobs, plan.jobs.size());
    totals.failed = run_batch(plan.jobs, args, workers, report, progress);
    // Destroying the ProgressLine wipes it, so the summary line below starts on a clean line.
    line.reset();
    if (!args.quiet && plan.jobs.size() > 1) {
        totals.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::array<char, kRunSummarySize> buffer;
        put_stderr(run_summary_line(totals, buffer));
    }
    return totals.failed == 0 ? 0 : 1;
}

namespace {

// Writes one table to `target` ("-": standard output, once complete); false, with its line
// on standard error, when it could not be written. A table never replaces one of the
// recordings it was made from, by whatever name.
bool write_table(const std::string& bytes, const std::string& target, std::uint32_t mode,
                 const std::vector<fileio::FileIdentity>& inputs) {
    if (target == "-") {
        if (const auto e = fileio::write_standard_output(bytes)) {
            put_stderr("hrv2csv: write error on standard output: " + english::system_reason(e) +
                       "\n");
            return false;
        }
        return true;
    }
    const std::string shown = shown_path(target);
    const std::filesystem::path path = fileio::path_from_utf8(target);
    convert::BytesRequest request;
    request.mode = mode;
    // The identity check runs only when the target already exists; it is compared with every INPUT
    // that analysed successfully.
    if (const auto existing = convert::identify(path)) {
        for (const fileio::FileIdentity& input : inputs) {
            if (*existing == input) {
                put_stderr(message_line(shown, "would overwrite an INPUT"));
                return false;
            }
        }
    }
    const convert::Result r = convert::write_bytes(bytes, path, request);
    if (!r) {
        put_stderr("hrv2csv: " + english::failure_reason(r, shown) + "\n");
        return false;
    }
    return true;
}

}  // namespace

int run_analyse(const CliArgs& args) {
    const auto started = std::chrono::steady_clock::now();
    const bool segments = args.segments.has_value();
    // Each table starts with its header, so a run in which every INPUT fails still writes
    // header-only tables.
    std::string summary = convert::summary_table_header();
    std::string segment_rows = segments ? convert::segment_table_header() : std::string();
    // Starts at 0666 and is narrowed by each successful INPUT's bits: INPUTs with 0644 and 0600
    // give 0600.
    std::uint32_t mode = 0666;
    std::vector<fileio::FileIdentity> inputs;

    std::unique_ptr<ProgressLine> line;
    if (!args.quiet && args.inputs.size() > kProgressAbove &&
        fileio::standard_error_is_terminal()) {
        line = std::make_unique<ProgressLine>(args.inputs.size());
    }
    RunTotals totals;
    totals.analysed = true;
    // analyse_inputs calls this on the calling thread in INPUT order, so rows are appended in that
    // order and the totals need no lock.
    const auto report = [&](std::size_t i, AnalysisOutcome& o) {
        if (o.ok) {
            ++totals.converted;
            totals.beats += o.beats;
            summary += o.summary_row;
            segment_rows += o.segment_rows;
            // A table is never more readable than a recording it holds.
            mode &= o.mode;
            inputs.push_back(o.input);
        } else {
            ++totals.failed;
        }
        if (!o.messages.empty()) {
            if (line) {
                line->clear();
            }
            put_stderr(o.messages);
        }
        if (line) {
            // `i` is zero-based, so i + 1 INPUTs have been reported.
            line->update(i + 1, totals.beats);
        }
    };
    analyse_inputs(args.inputs, segments, args.quiet, worker_count(args.jobs, args.inputs.size()),
                   report);
    line.reset();

    // The summary table is written even when every INPUT failed.
    bool written = write_table(summary, *args.summary, mode, inputs);
    if (segments) {
        // write_table is evaluated before `&& written`, so a failed summary write does not skip
        // the segment table.
        written = write_table(segment_rows, *args.segments, mode, inputs) && written;
    }
    if (!args.quiet && args.inputs.size() > 1) {
        totals.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        std::array<char, kRunSummarySize> buffer;
        put_stderr(run_summary_line(totals, buffer));
    }
    // Status 1 when any INPUT failed or either table could not be written.
    return totals.failed == 0 && written ? 0 : 1;
}

int run_info(const CliArgs& args) {
    // One Recording is reused for every INPUT in turn.
    const convert::RecordingPtr rec = convert::make_recording();
    int status = 0;
    for (const std::string& path : args.inputs) {
        const std::string shown = shown_path(path);
        const convert::ReadResult read = convert::read(fileio::path_from_utf8(path), *rec);
        if (!read.result) {
            put_stderr(message_line(shown, english::failure_reason(read.result, {})));
            status = 1;
            // A failed INPUT sets status 1, but the remaining INPUTs are still read.
            continue;
        }
        if (!args.quiet) {
            for (const convert::Warning& w : read.warnings) {
                put_stderr(message_line(shown, english::warning_text(w)));
            }
        }
        // An error on standard output ends the loop with status 1, leaving the remaining INPUTs
        // unread.
        if (const auto e = fileio::write_standard_output_text(info_text(path, *rec))) {
            put_stderr("hrv2csv: write error on standard output: " + english::system_reason(e) +
                       "\n");
            return 1;
        }
    }
    return status;
}

int hrv2csv_main(int argc, const char* const* argv) {
    fileio::install_process_guards();
    try {
        const ParseResult parsed = parse_args(argc, argv);
        // A parse error is a usage error: its message, the usage hint, and status 2.
        if (!parsed.ok()) {
            put_stderr("hrv2csv: " + parsed.error + "\n");
            put_stderr(kUsageHint);
            return 2;
        }
        const CliArgs& args = parsed.args;
        switch (args.action) {
            case Action::Help:
            case Action::Version:
                // The help and version texts share one write path and one error message.
                if (const auto e = fileio::write_standard_output(
                        args.action == Action::Help ? kHelpText : kVersionText)) {
                    put_stderr("hrv2csv: write error on standard output: " +
                               english::system_reason(e) + "\n");
                    return 1;
                }
                return 0;
            case Action::Info:
                return run_info(args);
            case Action::Analyse:
                return run_analyse(args);
            case Action::Convert:
                break;
        }
        return run_convert(args);
    } catch (const std::bad_alloc&) {
        put_stderr("hrv2csv: out of memory\n");
    } catch (const std::exception& e) {
        put_stderr(std::string("hrv2csv: ") + e.what() + "\n");
    }
    return 1;
}

}  // namespace rr::cli
