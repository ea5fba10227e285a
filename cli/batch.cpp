#include "cli/batch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>

#include "cli/messages.h"
#include "convert/convert.h"
#include "convert/recording_storage.h"
#include "fileio/arguments.h"
#include "fileio/process.h"

namespace rr::cli {

unsigned worker_count(unsigned requested, std::size_t inputs) {
    unsigned n = requested != 0 ? requested : std::thread::hardware_concurrency();
    if (n == 0) {
        n = 1;
    }
    if (inputs < n) {
        n = static_cast<unsigned>(inputs == 0 ? 1 : inputs);
    }
    return n;
}

Outcome convert_job(const Job& job, const CliArgs& args, recording::Recording& rec) {
    Outcome o;
    if (!job.refusal.empty()) {
        o.messages = message_line(job.shown_input, job.refusal);
        return o;
    }
    convert::WriteRequest request;
    request.format = args.format;
    request.options = args.options;
    request.all_beats = args.all_beats;
    // A FIFO where an output name of our own making points would stop the whole run,
    // waiting for a reader nobody started; one named with -o is the user's choice.
    request.refuse_fifo = !args.output;
    std::optional<std::filesystem::path> target;
    if (!job.to_stdout) {
        target = fileio::path_from_utf8(job.output);
    }
    const convert::Conversion c =
        convert::convert_file(fileio::path_from_utf8(job.input), target, request, rec);
    o.ok = c.ok();
    if (c.read.result) {
        o.beats = c.read.beats;
    }
    o.messages = conversion_messages(job.shown_input, job.shown_output, c, args.quiet);
    return o;
}

void write_outcome(const Job& job, const Outcome& outcome) {
    if (outcome.out_of_memory && outcome.messages.empty()) {
        fileio::write_standard_error("hrv2csv: ");
        fileio::write_standard_error(job.shown_input);
        fileio::write_standard_error(": out of memory\n");
        return;
    }
    fileio::write_standard_error(outcome.messages);
}

namespace {

// Nothing that goes wrong with one INPUT may end the run: what is thrown becomes that
// INPUT's failure. Running out of memory is answered without allocating.
Outcome convert_guarded(const Job& job, const CliArgs& args, recording::Recording& rec) noexcept {
    try {
        return convert_job(job, args, rec);
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
        try {
            return Outcome{false, 0, message_line(job.shown_input, e.what()), false};
        } catch (...) {
        }
    } catch (...) {
    }
    Outcome o;
    o.out_of_memory = true;
    return o;
}

// One worker: the calling thread does it all, with no thread or lock to pay for.
std::size_t run_in_order(const std::vector<Job>& jobs, const CliArgs& args,
                         recording::Recording* rec, const OutcomeSink& report,
                         const ProgressSink& progress) {
    std::size_t failed = 0;
    std::int64_t beats = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        Outcome o;
        if (rec != nullptr) {
            o = convert_guarded(jobs[i], args, *rec);
        } else {
            o.out_of_memory = true;  // not even one Recording could be had
        }
        beats += o.beats;
        if (!o.ok) {
            ++failed;
        }
        report(i, o);
        if (progress) {
            progress(i + 1, beats);
        }
    }
    return failed;
}

}  // namespace

std::size_t run_batch(const std::vector<Job>& jobs, const CliArgs& args, unsigned workers,
                      const OutcomeSink& report, const ProgressSink& progress) {
    const std::size_t n = jobs.size();
    if (n == 0) {
        return 0;
    }
    // Each worker's Recording, as many as memory allows: fewer workers, not a failed run.
    std::vector<convert::RecordingPtr> recordings;
    try {
        recordings.reserve(workers);
        for (unsigned w = 0; w < workers; ++w) {
            recordings.push_back(convert::make_recording());
        }
    } catch (const std::bad_alloc&) {
    }
    if (recordings.size() <= 1) {
        return run_in_order(jobs, args, recordings.empty() ? nullptr : recordings.front().get(),
                            report, progress);
    }

    struct Slot {
        Outcome outcome;
        bool done = false;
    };
    std::vector<Slot> slots(n);
    std::mutex mutex;
    std::condition_variable changed;
    std::atomic<std::size_t> next{0};
    std::size_t finished = 0;
    std::int64_t beats = 0;

    auto work = [&](recording::Recording& rec) {
        for (std::size_t i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
            Outcome o = convert_guarded(jobs[i], args, rec);
            {
                const std::lock_guard lock(mutex);
                beats += o.beats;
                slots[i].outcome = std::move(o);
                slots[i].done = true;
                ++finished;
            }
            changed.notify_one();
        }
    };

    std::size_t failed = 0;
    {
        std::vector<std::jthread> pool;
        pool.reserve(recordings.size());
        for (auto& rec : recordings) {
            try {
                pool.emplace_back(work, std::ref(*rec));
            } catch (const std::system_error&) {
                break;  // the system has no more threads to give: go on with those started
            }
        }
        if (pool.empty()) {
            // Not one thread: this one does the work itself, and reports as it goes.
            return run_in_order(jobs, args, recordings.front().get(), report, progress);
        }

        std::size_t reported = 0;
        std::size_t progress_seen = 0;
        std::unique_lock lock(mutex);
        while (reported < n) {
            changed.wait_for(lock, std::chrono::milliseconds(200), [&] {
                return slots[reported].done || (progress && finished != progress_seen);
            });
            while (reported < n && slots[reported].done) {
                const Outcome o = std::move(slots[reported].outcome);
                slots[reported].outcome = Outcome{};
                lock.unlock();
                if (!o.ok) {
                    ++failed;
                }
                report(reported, o);
                lock.lock();
                ++reported;
            }
            if (progress && finished != progress_seen) {
                progress_seen = finished;
                const std::int64_t b = beats;
                lock.unlock();
                progress(progress_seen, b);
                lock.lock();
            }
        }
    }  // the workers have nothing left and are joined here
    return failed;
}

}  // namespace rr::cli
