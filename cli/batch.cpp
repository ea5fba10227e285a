#include "cli/batch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "cli/messages.h"
#include "cli/recording_storage.h"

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

namespace {

Outcome convert_guarded(const Job& job, const CliArgs& args, recording::Recording& rec) {
    try {
        return convert_one(job, args, rec);
    } catch (const std::bad_alloc&) {
        return Outcome{false, 0, message_line(job.input, "out of memory")};
    } catch (const std::exception& e) {
        return Outcome{false, 0, message_line(job.input, e.what())};
    }
}

// One worker: the calling thread does it all, with no thread or lock to pay for.
std::size_t run_in_order(const std::vector<Job>& jobs, const CliArgs& args,
                         const OutcomeSink& report, const ProgressSink& progress) {
    const RecordingPtr rec = make_recording();
    std::size_t failed = 0;
    std::int64_t beats = 0;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        const Outcome o = convert_guarded(jobs[i], args, *rec);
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
    if (workers <= 1) {
        return run_in_order(jobs, args, report, progress);
    }
    // Allocated here, before any thread starts, so that running out of memory is the
    // caller's exception and not a terminate() inside a worker.
    std::vector<RecordingPtr> recordings;
    for (unsigned w = 0; w < workers; ++w) {
        recordings.push_back(make_recording());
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
        for (auto& rec : recordings) {
            pool.emplace_back(work, std::ref(*rec));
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
