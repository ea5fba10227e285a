#include "cli/batch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

#include "cli/messages.h"
#include "convert/convert.h"
#include "convert/recording_storage.h"
#include "english/words.h"
#include "fileio/arguments.h"
#include "fileio/errors.h"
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

BatchLimits batch_limits(std::size_t free_descriptors, std::size_t workers) {
    // Kept free for what else opens files meanwhile: the umask's and the limit's reading,
    // a long path's folders walked one at a time.
    constexpr std::size_t kSpare = 8;
    constexpr std::size_t kFilesPerOutput = 3;  // the input, its folder, the output
    const std::size_t outputs = std::max<std::size_t>(
        2, (free_descriptors > kSpare ? free_descriptors - kSpare : 0) / kFilesPerOutput);
    BatchLimits limits;
    limits.group = std::clamp<std::size_t>(outputs / 2, 1, kCommitGroup);
    limits.ahead = std::min(2 * kCommitGroup + workers, outputs - limits.group);
    return limits;
}

Outcome convert_job(const Job& job, const CliArgs& args, recording::Recording& rec,
                    const fileio::Folder& output_folder) {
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
    request.folder = output_folder;
    std::optional<std::filesystem::path> target;
    if (!job.to_stdout) {
        target = fileio::path_from_utf8(job.output);
        request.stage = true;  // put in place with its group, by the Committer
    }
    convert::Conversion c =
        convert::convert_file(fileio::path_from_utf8(job.input), target, request, rec);
    o.ok = c.ok();
    o.out_of_memory = c.read.result.problem == convert::Problem::OutOfMemory ||
                      c.written.problem == convert::Problem::OutOfMemory;
    o.out_of_descriptors = c.read.result.error == std::errc::too_many_files_open ||
                           c.written.error == std::errc::too_many_files_open;
    if (c.read.result) {
        o.beats = c.read.beats;
    }
    o.staged = std::move(c.staged);
    // The output is complete or given up: memory running out now may cost the words, never
    // the result.
    try {
        o.messages = conversion_messages(job.shown_input, job.shown_output, c, args.quiet);
    } catch (const std::bad_alloc&) {
        o.messages.clear();
        o.out_of_memory = true;
    }
    return o;
}

void write_outcome(const Job& job, const Outcome& outcome) {
    if (outcome.out_of_memory && outcome.messages.empty()) {
        fileio::write_standard_error("hrv2csv: ");
        fileio::write_standard_error(job.shown_input);
        fileio::write_standard_error(outcome.ok ? ": warning: out of memory; its warnings are not "
                                                  "shown\n"
                                                : ": out of memory\n");
        return;
    }
    fileio::write_standard_error(outcome.messages);
}

namespace {

// Nothing that goes wrong with one INPUT may end the run: what is thrown becomes that
// INPUT's failure. Running out of memory is answered without allocating.
Outcome convert_guarded(const Job& job, const CliArgs& args, const fileio::Folder& folder,
                        recording::Recording& rec) noexcept {
    try {
        return convert_job(job, args, rec, folder);
    } catch (const std::bad_alloc&) {
    } catch (const std::exception& e) {
        try {
            Outcome o;
            o.messages = message_line(job.shown_input, e.what());
            return o;
        } catch (...) {
        }
    } catch (...) {
    }
    Outcome o;
    o.out_of_memory = true;
    return o;
}

// Takes the outcomes in INPUT order and puts their outputs in place a group at a time:
// one sync per file system for the group instead of one per file, so that a batch is not
// paced by the disk's flushes, while an output still takes its name only once it is
// complete and durable. A group goes when it is full, a second after its first output was
// ready, once its outputs hold kCommitGroupBytes, and at the end; its INPUTs are reported
// then, in order.
// What every part of a run shares.
struct Run {
    const std::vector<Job>& jobs;
    const CliArgs& args;
    fileio::Folder output_folder;  // -o's folder, opened once
    BatchLimits limits;

    Outcome convert(std::size_t i, recording::Recording& rec) const {
        return convert_guarded(jobs[i], args, output_folder, rec);
    }
};

class Committer {
public:
    Committer(const Run& run, const OutcomeSink& report)
        : jobs_(run.jobs), group_limit_(run.limits.group), report_(report) {}

    void add(std::size_t index, Outcome&& outcome) {
        if (group_.empty()) {
            started_ = Clock::now();
        }
        bytes_ += outcome.staged.bytes();
        group_.emplace_back(index, std::move(outcome));
        if (group_.size() >= group_limit_ || bytes_ >= kCommitGroupBytes ||
            Clock::now() - started_ >= std::chrono::seconds(1)) {
            flush();
        }
    }

    void flush() {
        std::vector<fileio::StagedOutput> staged;
        std::vector<std::size_t> at;
        std::vector<std::size_t> inputs;  // each output's INPUT, for the run's collisions
        for (std::size_t k = 0; k < group_.size(); ++k) {
            if (!group_[k].second.staged.empty()) {
                staged.push_back(std::move(group_[k].second.staged));
                at.push_back(k);
                inputs.push_back(group_[k].first);
            }
        }
        const std::vector<convert::Result> results = convert::commit(staged, &placed_, inputs);
        for (std::size_t r = 0; r < results.size(); ++r) {
            if (!results[r]) {
                auto& [index, o] = group_[at[r]];
                o.ok = false;
                o.messages += failure_line(index, results[r]);
            }
        }
        for (auto& [index, o] : group_) {
            if (!o.ok) {
                ++failed_;
            }
            report_(index, o);
        }
        group_.clear();
        bytes_ = 0;
    }

    std::size_t failed() const { return failed_; }

private:
    using Clock = std::chrono::steady_clock;

    std::string failure_line(std::size_t index, const convert::Result& r) const {
        const Job& job = jobs_[index];
        // Two names the file system takes for one file (another case where case is
        // ignored): said as the planner says it of the outputs it sees are one.
        if (const auto earlier = placed_.collision(index);
            earlier && r.error == fileio::Errc::replaces_run_output) {
            return message_line(job.shown_input, "same output as " + jobs_[*earlier].shown_input +
                                                     ": " + job.shown_output);
        }
        return message_line(job.shown_input, english::failure_reason(r, job.shown_output));
    }

    const std::vector<Job>& jobs_;
    const std::size_t group_limit_;
    const OutcomeSink& report_;
    fileio::RunOutputs placed_;  // the outputs this run has put in place
    std::vector<std::pair<std::size_t, Outcome>> group_;
    std::uint64_t bytes_ = 0;  // the bytes of the group's outputs
    Clock::time_point started_;
    std::size_t failed_ = 0;
};

// One worker: the calling thread does it all, with no thread or lock to pay for.
std::size_t run_in_order(const Run& run, recording::Recording* rec, const OutcomeSink& report,
                         const ProgressSink& progress) {
    Committer committer(run, report);
    std::int64_t beats = 0;
    for (std::size_t i = 0; i < run.jobs.size(); ++i) {
        Outcome o;
        if (rec != nullptr) {
            o = run.convert(i, *rec);
            if (o.out_of_descriptors) {
                // The files this run holds open are those of the outputs waiting for their
                // group: put them in place, and try again with their descriptors free.
                committer.flush();
                o = run.convert(i, *rec);
            }
        } else {
            o.out_of_memory = true;  // not even one Recording could be had
        }
        beats += o.beats;
        committer.add(i, std::move(o));
        if (progress) {
            progress(i + 1, beats);
        }
    }
    committer.flush();
    return committer.failed();
}

// The workers of run_pool and the slots they fill: worker threads take INPUTs in turn and
// put each outcome in its INPUT's slot, and the main thread reports the slots in INPUT order
// as they fill. One condition variable tells of every change: the pool set up, a slot
// filled, a slot reported (room for a worker to go on), the group put in place at a
// worker's asking.
class Pool {
public:
    explicit Pool(const Run& run)
        : run_(run), jobs_(run.jobs), ahead_(std::max<std::size_t>(1, run.limits.ahead)) {}

    /// The slots, one per INPUT; false when memory does not allow them.
    bool set_up() {
        try {
            slots_.resize(jobs_.size());
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    /// One worker's life: it waits until the pool is set up, then converts INPUTs into
    /// `rec` until none is left or its memory runs out.
    void work(convert::RecordingPtr& rec) {
        wait_for([&] { return started_; });
        for (std::size_t i = next_.fetch_add(1); i < jobs_.size(); i = next_.fetch_add(1)) {
            // At most `ahead_` INPUTs ahead of those reported, so that the outputs waiting
            // for their group (each an open file) stay few however long the batch.
            wait_for([&] { return i < reported_ + ahead_; });
            Outcome o = run_.convert(i, *rec);
            if (o.out_of_descriptors) {
                o = convert_again(i, *rec);
            }
            const bool short_of_memory = o.out_of_memory;
            fill(i, std::move(o));
            if (short_of_memory && may_retire()) {
                // One worker fewer: its memory goes to those left, which go on with the
                // INPUTs after this one instead of this worker failing them all at once.
                rec.reset();
                return;
            }
        }
    }

    /// A worker is counted before its thread starts, and uncounted when it could not be.
    void count_worker() { working_.fetch_add(1); }
    void uncount_worker() { working_.fetch_sub(1); }

    /// Lets the workers started go.
    void start() {
        {
            const std::lock_guard lock(mutex_);
            started_ = true;
        }
        changed_.notify_all();
    }

    /// Hands every outcome to `committer` in INPUT order as soon as it and those before it
    /// are done, and tells `progress` of the INPUTs done meanwhile.
    void report_in_order(Committer& committer, const ProgressSink& progress) {
        const std::size_t n = jobs_.size();
        std::size_t progress_seen = 0;
        std::unique_lock lock(mutex_);
        while (reported_ < n) {
            changed_.wait_for(lock, std::chrono::milliseconds(200), [&] {
                return slots_[reported_].done || flush_wanted_ ||
                       (progress && finished_ != progress_seen);
            });
            if (flush_wanted_) {
                flush_wanted_ = false;
                lock.unlock();
                committer.flush();
                lock.lock();
                ++flushes_;
                changed_.notify_all();
            }
            while (reported_ < n && slots_[reported_].done) {
                Outcome o = std::move(slots_[reported_].outcome);
                slots_[reported_].outcome = Outcome{};
                const std::size_t index = reported_++;
                lock.unlock();
                changed_.notify_all();  // room for the workers that wait
                committer.add(index, std::move(o));
                lock.lock();
            }
            if (progress && finished_ != progress_seen) {
                progress_seen = finished_;
                const std::int64_t b = beats_;
                lock.unlock();
                progress(progress_seen, b);
                lock.lock();
            }
        }
    }

private:
    struct Slot {
        Outcome outcome;
        bool done = false;
    };

    // An INPUT that found no file descriptor left: once every INPUT before it is reported,
    // the main thread puts their group in place, which closes the files it held, and the
    // INPUT is tried again.
    Outcome convert_again(std::size_t i, recording::Recording& rec) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return reported_ == i; });
            const std::size_t seen = flushes_;
            flush_wanted_ = true;
            changed_.notify_all();
            changed_.wait(lock, [&] { return flushes_ != seen; });
        }
        return run_.convert(i, rec);
    }

    template <class Ready>
    void wait_for(const Ready& ready) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, ready);
    }

    void fill(std::size_t i, Outcome&& o) {
        {
            const std::lock_guard lock(mutex_);
            beats_ += o.beats;
            slots_[i].outcome = std::move(o);
            slots_[i].done = true;
            ++finished_;
        }
        changed_.notify_all();
    }

    // Whether a worker that ran out of memory may stop: yes while another one goes on.
    bool may_retire() {
        unsigned w = working_.load();
        while (w > 1 && !working_.compare_exchange_weak(w, w - 1)) {
        }
        return w > 1;
    }

    const Run& run_;
    const std::vector<Job>& jobs_;
    const std::size_t ahead_;
    std::vector<Slot> slots_;
    bool flush_wanted_ = false;  // a worker waits for the group to be put in place
    std::size_t flushes_ = 0;    // the groups put in place at a worker's asking
    std::mutex mutex_;
    std::condition_variable changed_;
    bool started_ = false;  // every worker that could be started is, and the rest gone
    std::atomic<std::size_t> next_{0};
    std::atomic<unsigned> working_{0};
    std::size_t finished_ = 0;
    std::size_t reported_ = 0;
    std::int64_t beats_ = 0;
};

// Starts a thread per Recording, as many as the system gives; the Recordings of workers
// that never started go back. False when not one started.
bool start_workers(Pool& pool, std::vector<convert::RecordingPtr>& recordings,
                   std::vector<std::jthread>& threads) {
    try {
        threads.reserve(recordings.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (auto& rec : recordings) {
        pool.count_worker();
        try {
            threads.emplace_back([&pool, &rec] { pool.work(rec); });
        } catch (const std::system_error&) {
            pool.uncount_worker();
            break;  // the system has no more threads to give: go on with those started
        } catch (const std::bad_alloc&) {
            pool.uncount_worker();
            break;  // nor the memory to describe one
        }
    }
    if (threads.empty()) {
        return false;
    }
    // The vector itself stays as it is while the workers hold their elements.
    for (std::size_t w = threads.size(); w < recordings.size(); ++w) {
        recordings[w].reset();
    }
    pool.start();
    return true;
}

// Up to one worker thread per Recording, with messages in INPUT order. Nothing when not one
// thread could be started or the pool could not be set up: the caller then does the work
// alone. A Recording left without a thread is given back before any worker starts on an
// INPUT, so that its memory serves the workers' buffers instead of lying idle.
std::optional<std::size_t> run_pool(const Run& run, std::vector<convert::RecordingPtr>& recordings,
                                    const OutcomeSink& report, const ProgressSink& progress) {
    Pool pool(run);
    if (!pool.set_up()) {
        return std::nullopt;
    }
    Committer committer(run, report);
    {
        std::vector<std::jthread> threads;
        if (!start_workers(pool, recordings, threads)) {
            return std::nullopt;
        }
        pool.report_in_order(committer, progress);
    }  // the workers have nothing left and are joined here
    committer.flush();
    return committer.failed();
}

}  // namespace

std::size_t run_batch(const std::vector<Job>& jobs, const CliArgs& args, unsigned workers,
                      const OutcomeSink& report, const ProgressSink& progress) {
    if (jobs.empty()) {
        return 0;
    }
    Run run{jobs, args, {}, batch_limits(fileio::free_descriptors(), workers)};
    if (args.output && *args.output != "-") {
        // The output's folder is looked up once, here; a failure is the output's own, told
        // when it is created.
        (void)fileio::open_folder(fileio::path_from_utf8(*args.output).parent_path(),
                                  run.output_folder);
    }
    // Each worker's Recording, as many as memory allows: fewer workers, not a failed run.
    std::vector<convert::RecordingPtr> recordings;
    try {
        recordings.reserve(workers);
        for (unsigned w = 0; w < workers; ++w) {
            recordings.push_back(convert::make_recording());
        }
    } catch (const std::bad_alloc&) {
        // Memory ran out on the Recordings themselves: the last one goes back, or the
        // workers would have nothing left for reading and writing.
        if (recordings.size() > 1) {
            recordings.pop_back();
        }
    }
    if (recordings.size() > 1) {
        if (const auto failed = run_pool(run, recordings, report, progress)) {
            return *failed;
        }
    }
    // This thread does the work itself, and reports as it goes; the Recordings it does not
    // use go back first.
    if (recordings.size() > 1) {
        recordings.erase(recordings.begin() + 1, recordings.end());
    }
    return run_in_order(run, recordings.empty() ? nullptr : recordings.front().get(), report,
                        progress);
}

}  // namespace rr::cli
