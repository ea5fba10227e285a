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

namespace rr::fileio {

namespace {

// Large enough that a full beat table goes out in a few dozen writes.
constexpr std::size_t kBufferSize = 64 * 1024;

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
    const sys::OutputPolicy policy{options.protect ? &*options.protect : nullptr,
                                   options.refuse_fifo, options.named_temporary};
    std::unique_ptr<sys::PendingOutput> output;
    if (const auto e = sys::begin_output(target, policy, output)) {
        return {WriteStep::Open, e};
    }
    std::uint64_t bytes = 0;
    if (WriteResult r = produce_into(output->file(), produce, &bytes); !r) {
        return r;
    }
    staged.pending_ = std::move(output);
    staged.sync_ = options.sync;
    staged.bytes_ = bytes;
    return {};
}

std::vector<WriteResult> commit_staged(std::span<StagedOutput> outputs) {
    std::vector<WriteResult> results(outputs.size());
    // One sync per file system, after every output of the group is written: the kernel
    // then writes them back together instead of waiting on each in turn.
    std::vector<std::pair<std::uint64_t, std::error_code>> synced;
    for (StagedOutput& o : outputs) {
        if (!o.pending_ || !o.sync_) {
            continue;
        }
        if (const auto fs = o.pending_->file_system()) {
            const bool done = std::any_of(synced.begin(), synced.end(),
                                          [&](const auto& s) { return s.first == *fs; });
            if (!done) {
                synced.emplace_back(*fs, sys::sync_file_system(*o.pending_));
            }
        }
    }
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        StagedOutput& o = outputs[i];
        if (!o.pending_) {
            continue;
        }
        bool sync = o.sync_;
        if (const auto fs = o.pending_->file_system(); sync && fs) {
            const auto s = std::find_if(synced.begin(), synced.end(),
                                        [&](const auto& x) { return x.first == *fs; });
            if (s->second) {
                results[i] = {WriteStep::Write, s->second};
                o.pending_.reset();  // not durable: the target keeps what it held
                continue;
            }
            sync = false;  // durable already
        }
        if (const auto e = o.pending_->commit(sync)) {
            results[i] = {e == Errc::would_overwrite_input ? WriteStep::Open : WriteStep::Write, e};
        }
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
