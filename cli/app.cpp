#include "cli/app.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "cli/batch.h"
#include "cli/convert.h"
#include "cli/info.h"
#include "cli/messages.h"
#include "cli/output_plan.h"
#include "cli/recording_storage.h"
#include "export/output_file.h"
#include "recording/rr_reader.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace rr::cli {

namespace {

void put_stderr(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

bool stderr_is_terminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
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
        if (shown_ && done < total_ && now - drawn_ < std::chrono::milliseconds(100)) {
            return;
        }
        drawn_ = now;
        const double seconds = std::chrono::duration<double>(now - start_).count();
        const auto rate =
            static_cast<long long>(seconds > 0 ? static_cast<double>(beats) / seconds : 0.0);
        put_stderr("\r\x1b[Khrv2csv: " + std::to_string(done) + "/" + std::to_string(total_) +
                   " files, " + std::to_string(rate) + " beats/s");
        std::fflush(stderr);
        shown_ = true;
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
    const Plan plan = plan_outputs(args);
    if (!plan.conflicts.empty()) {
        for (const std::string& c : plan.conflicts) {
            put_stderr("hrv2csv: " + c + "\n");
        }
        put_stderr("hrv2csv: nothing was converted\n");
        return 1;
    }

    std::unique_ptr<ProgressLine> line;
    ProgressSink progress;
    if (!args.quiet && plan.jobs.size() > kProgressAbove && stderr_is_terminal()) {
        line = std::make_unique<ProgressLine>(plan.jobs.size());
        progress = [&line](std::size_t done, std::int64_t beats) { line->update(done, beats); };
    }
    const auto report = [&line](std::size_t, const Outcome& o) {
        if (o.messages.empty()) {
            return;
        }
        if (line) {
            line->clear();
        }
        put_stderr(o.messages);
    };
    const unsigned workers = worker_count(args.jobs, plan.jobs.size());
    const std::size_t failed = run_batch(plan.jobs, args, workers, report, progress);
    line.reset();
    return failed == 0 ? 0 : 1;
}

int run_info(const CliArgs& args) {
    const RecordingPtr rec = make_recording();
    int status = 0;
    for (const std::string& path : args.inputs) {
        csv::InputFile in = csv::open_input(path);
        if (!in.result) {
            put_stderr(message_line(path, failure_reason(in.result, Stage::Input, {})));
            status = 1;
            continue;
        }
        const recording::ReadReport report = recording::read_rr_file(*in.stream, *rec);
        in.stream.reset();
        if (!args.quiet) {
            for (const std::string& w : read_warnings(report, rec->header)) {
                put_stderr(message_line(path, w));
            }
        }
        if (const int e = write_stdout(info_text(path, *rec)); e != 0) {
            put_stderr("hrv2csv: write error on standard output: " + system_reason(e) + "\n");
            return 1;
        }
    }
    return status;
}

int hrv2csv_main(int argc, const char* const* argv) {
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // the CSV's CR LF are written as they are
#endif
    try {
        const ParseResult parsed = parse_args(argc, argv);
        if (!parsed.ok()) {
            put_stderr("hrv2csv: " + parsed.error + "\n");
            put_stderr(kUsageHint);
            return 2;
        }
        const CliArgs& args = parsed.args;
        switch (args.action) {
            case Action::Help:
            case Action::Version:
                if (const int e =
                        write_stdout(args.action == Action::Help ? kHelpText : kVersionText);
                    e != 0) {
                    put_stderr("hrv2csv: write error on standard output: " + system_reason(e) +
                               "\n");
                    return 1;
                }
                return 0;
            case Action::Info:
                return run_info(args);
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
