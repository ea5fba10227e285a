#include "fileio/output_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <streambuf>
#include <vector>

#include "fileio/errors.h"
#include "fileio/process.h"
#include "fileio/system.h"
#include "fileio/test_hook.h"

namespace rr::fileio {

namespace {

TestHook& test_hook() {
    static TestHook hook;
    return hook;
}

}  // namespace

void set_test_hook(TestHook hook) {
    test_hook() = std::move(hook);
}

void run_test_hook(HookPoint point) {
    if (const TestHook& hook = test_hook()) {
        hook(point);
    }
}

namespace {

// Large enough that a full beat table goes out in a few dozen writes.
constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

// A binary output buffer over an open file whose every write is checked. The first
// failure is kept and ends all further output, so the stream goes bad at once and the
// file is never taken for complete.
class FileOutBuf final : public std::streambuf {
public:
    explicit FileOutBuf(const sys::FileHandle& file) : file_(file), buf_(new char[kBufferSize]) {
        reset();
    }

    /// The first failed write, empty while all went well.
    const std::error_code& error() const { return error_; }
    /// The bytes that reached the file.
    std::uint64_t written() const { return written_; }

protected:
    int_type overflow(int_type ch) override {
        if (!drain()) {
            return traits_type::eof();
        }
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(ch);
            pbump(1);
        }
        return traits_type::not_eof(ch);
    }

    std::streamsize xsputn(const char* s, std::streamsize n) override {
        const auto count = static_cast<std::size_t>(n);
        if (count <= room()) {
            std::memcpy(pptr(), s, count);
            pbump(static_cast<int>(count));
            return n;
        }
        if (!drain()) {
            return 0;
        }
        if (count >= kBufferSize) {
            // Too big to be worth copying: straight to the file.
            error_ = sys::write_all(file_, s, count);
            if (error_) {
                return 0;
            }
            written_ += count;
            return n;
        }
        std::memcpy(pptr(), s, count);
        pbump(static_cast<int>(count));
        return n;
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    std::size_t room() const { return static_cast<std::size_t>(epptr() - pptr()); }
    void reset() { setp(buf_.get(), buf_.get() + kBufferSize); }

    bool drain() {
        if (error_) {
            return false;
        }
        const auto pending = static_cast<std::size_t>(pptr() - pbase());
        reset();
        if (pending > 0) {
            error_ = sys::write_all(file_, buf_.get(), pending);
            if (!error_) {
                written_ += pending;
            }
        }
        return !error_;
    }

    const sys::FileHandle& file_;
    std::unique_ptr<char[]> buf_;  // not zeroed: only the bytes put are written
    std::error_code error_;
    std::uint64_t written_ = 0;
};

}  // namespace

namespace {

// Runs the producer into an open file, then checks that every byte reached it; `bytes`
// tells how many did.
WriteResult produce_into(const sys::FileHandle& file, const Producer& produce,
                         std::uint64_t* bytes = nullptr) {
    FileOutBuf buf(file);
    std::ostream out(&buf);
    if (!produce(out)) {
        return {WriteStep::Produce, {}};
    }
    out.flush();
    if (buf.error()) {
        return {WriteStep::Write, buf.error()};
    }
    if (!out) {
        // The stream went bad without a failed write behind it.
        return {WriteStep::Write, std::make_error_code(std::errc::io_error)};
    }
    if (bytes != nullptr) {
        *bytes = buf.written();
    }
    return {};
}

}  // namespace

StagedOutput::StagedOutput() = default;
StagedOutput::~StagedOutput() = default;
StagedOutput::StagedOutput(StagedOutput&&) noexcept = default;
StagedOutput& StagedOutput::operator=(StagedOutput&&) noexcept = default;

WriteResult stage_file(const std::filesystem::path& target, const Producer& produce,
                       const WriteOptions& options, StagedOutput& staged) {
    staged = StagedOutput();
    sys::OutputPolicy policy{options.protect ? &*options.protect : nullptr, options.refuse_fifo,
                             options.named_temporary};
    policy.mode = options.mode;
    policy.folder = &options.folder;
    std::unique_ptr<sys::PendingOutput> output;
    run_test_hook(HookPoint::BeforeOutput);
    if (const auto e = sys::begin_output(target, policy, output)) {
        return {WriteStep::Open, e};
    }
    std::uint64_t bytes = 0;
    if (WriteResult r = produce_into(output->file(), produce, &bytes); !r) {
        return r;
    }
    output->settle();
    staged.pending_ = std::move(output);
    staged.sync_ = options.sync;
    staged.bytes_ = bytes;
    return {};
}

std::optional<std::size_t> RunOutputs::collision(std::size_t tag) const {
    for (const auto& [t, earlier] : collisions_) {
        if (t == tag) {
            return earlier;
        }
    }
    return std::nullopt;
}

namespace {

// One sync per file system, after every output of the group is written: the kernel then
// writes them back together instead of waiting on each in turn. The outputs that could not
// be made durable fail, and their targets keep what they held.
void sync_file_systems(std::span<sys::PendingOutput* const> outputs,
                       std::vector<WriteResult>& results, std::vector<bool>& synced_data) {
    std::vector<std::pair<std::uint64_t, std::error_code>> synced;
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        sys::PendingOutput* const p = outputs[i];
        if (p == nullptr) {
            continue;
        }
        const auto fs = p->file_system();
        if (!fs) {
            continue;  // synced on its own at commit
        }
        auto s = std::find_if(synced.begin(), synced.end(),
                              [&](const auto& x) { return x.first == *fs; });
        if (s == synced.end()) {
            synced.emplace_back(*fs, sys::sync_file_system(*p));
            s = synced.end() - 1;
        }
        if (s->second) {
            results[i] = {WriteStep::Write, s->second};
        } else {
            synced_data[i] = true;
        }
    }
}

// Syncs each folder that received a name, once, after its last rename of the group; the
// outputs named in a folder that cannot be synced fail.
void sync_folders(std::span<sys::PendingOutput* const> committed,
                  std::vector<WriteResult>& results) {
    std::vector<std::pair<FileIdentity, std::error_code>> synced;
    for (std::size_t i = 0; i < committed.size(); ++i) {
        if (committed[i] == nullptr) {
            continue;
        }
        const auto folder = committed[i]->folder_identity();
        if (!folder) {
            continue;
        }
        auto s = std::find_if(synced.begin(), synced.end(),
                              [&](const auto& x) { return x.first == *folder; });
        if (s == synced.end()) {
            synced.emplace_back(*folder, committed[i]->sync_folder());
            s = synced.end() - 1;
            run_test_hook(HookPoint::FolderSynced);
        }
        if (s->second) {
            results[i] = {WriteStep::Write, s->second};
        }
    }
}

}  // namespace

std::vector<WriteResult> commit_staged(std::span<StagedOutput> outputs, RunOutputs* run,
                                       std::span<const std::size_t> tags) {
    std::vector<WriteResult> results(outputs.size());
    std::vector<bool> durable(outputs.size(), false);
    std::vector<sys::PendingOutput*> to_sync(outputs.size(), nullptr);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        if (outputs[i].pending_ && outputs[i].sync_) {
            to_sync[i] = outputs[i].pending_.get();
        }
    }
    sync_file_systems(to_sync, results, durable);
    // Kept until every rename of the group is done, for the folders' sync.
    std::vector<sys::PendingOutput*> committed(outputs.size(), nullptr);
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        StagedOutput& o = outputs[i];
        if (!o.pending_ || !results[i]) {
            continue;
        }
        const std::size_t tag = i < tags.size() ? tags[i] : i;
        if (run != nullptr) {
            const auto there = o.pending_->target_identity();
            const auto earlier = std::find_if(run->placed_.begin(), run->placed_.end(),
                                              [&](const auto& p) { return p.first == there; });
            if (there && earlier != run->placed_.end()) {
                run->collisions_.emplace_back(tag, earlier->second);
                results[i] = {WriteStep::Open, Errc::replaces_run_output};
                continue;
            }
        }
        const auto identity = o.pending_->identity();
        if (const auto e = o.pending_->commit(o.sync_ && !durable[i])) {
            results[i] = {e == Errc::would_overwrite_input ? WriteStep::Open : WriteStep::Write, e};
            continue;
        }
        run_test_hook(HookPoint::Renamed);
        if (run != nullptr && identity) {
            run->placed_.emplace_back(*identity, tag);
        }
        if (o.sync_) {
            committed[i] = o.pending_.get();
        }
    }
    sync_folders(committed, results);
    for (StagedOutput& o : outputs) {
        o.pending_.reset();
    }
    return results;
}

WriteResult write_file(const std::filesystem::path& target, const Producer& produce,
                       const WriteOptions& options) {
    StagedOutput staged;
    if (WriteResult r = stage_file(target, produce, options, staged); !r) {
        return r;
    }
    return commit_staged(std::span(&staged, 1)).front();
}

WriteResult write_standard_output_spooled(const Producer& produce) {
    sys::FileHandle spool;
    if (const auto e = sys::create_unnamed_temporary(spool)) {
        return {WriteStep::Open, e};
    }
    if (WriteResult r = produce_into(spool, produce); !r) {
        return r;
    }
    const std::unique_ptr<char[]> block(new char[kBufferSize]);
    for (std::int64_t at = 0;;) {
        std::size_t got = 0;
        if (const auto e = sys::read_at(spool, at, block.get(), kBufferSize, got)) {
            return {WriteStep::Write, e};
        }
        if (got == 0) {
            break;
        }
        if (const auto e = write_standard_output({block.get(), got})) {
            return {WriteStep::Write, e};
        }
        at += static_cast<std::int64_t>(got);
    }
    return {};
}

}  // namespace rr::fileio
