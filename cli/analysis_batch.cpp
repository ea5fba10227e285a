#include "cli/analysis_batch.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "cli/messages.h"
#include "convert/analyse.h"
#include "convert/hrv_tables.h"
#include "english/words.h"
#include "fileio/arguments.h"

namespace rr::cli {

AnalysisOutcome analyse_input(const std::string& input, bool segments, bool quiet) {
    AnalysisOutcome o;
    const std::string shown = shown_path(input);
    try {
        const convert::Analysed a = convert::analyse(fileio::path_from_utf8(input));
        if (!a.ok()) {
            o.messages = message_line(shown, english::failure_reason(a.read.result, {}));
            return o;
        }
        if (!quiet) {
            for (const convert::Warning& w : a.read.warnings) {
                o.messages += message_line(shown, english::warning_text(w));
            }
        }
        convert::append_summary_row(o.summary_row, input, a);
        if (segments) {
            convert::append_segment_rows(o.segment_rows, input, a);
        }
        o.ok = true;
        o.beats = a.analysis.summary.beats;
        o.mode = a.read.mode;
        o.input = a.read.input;
    } catch (const std::bad_alloc&) {
        o = AnalysisOutcome{};
        o.messages = "hrv2csv: out of memory\n";
        try {
            o.messages = message_line(shown, "out of memory");
        } catch (const std::bad_alloc&) {
            // The shorter line, already made, names no file; it still says what happened.
        }
    } catch (const std::exception& e) {
        // Whatever else stops one INPUT fails that INPUT alone, not the worker's thread.
        o = AnalysisOutcome{};
        o.messages = message_line(shown, e.what());
    }
    return o;
}

void analyse_inputs(const std::vector<std::string>& inputs, bool segments, bool quiet,
                    unsigned workers, const AnalysisSink& sink) {
    // Outcomes done but not yet reported, by INPUT; the workers take INPUTs in order. The
    // calling thread reports them, and works itself only when no thread could be started.
    std::vector<std::optional<AnalysisOutcome>> done(inputs.size());
    std::mutex mutex;
    std::condition_variable ready;
    std::size_t next = 0;

    const auto work = [&] {
        for (;;) {
            std::size_t i = 0;
            {
                const std::lock_guard lock(mutex);
                if (next == inputs.size()) {
                    return;
                }
                i = next++;
            }
            AnalysisOutcome o = analyse_input(inputs[i], segments, quiet);
            {
                const std::lock_guard lock(mutex);
                done[i] = std::move(o);
            }
            ready.notify_all();
        }
    };

    std::vector<std::jthread> threads;
    for (unsigned k = 0; k < workers; ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // the system has no more threads to give: fewer workers do it all
        }
    }
    if (threads.empty()) {
        work();
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        std::optional<AnalysisOutcome> o;
        {
            std::unique_lock lock(mutex);
            ready.wait(lock, [&] { return done[i].has_value(); });
            o = std::move(done[i]);
            done[i].reset();
        }
        sink(i, *o);
    }
}

}  // namespace rr::cli
