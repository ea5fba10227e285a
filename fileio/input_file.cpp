#include "fileio/input_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <streambuf>

#include "fileio/system.h"

namespace rr::fileio {

namespace {

// Large enough that a full beat stream comes in a few dozen reads.
constexpr std::size_t kBufferSize = std::size_t{64} * 1024;

// A seekable, buffered binary input buffer over an open regular file. Reads go to
// absolute file positions, so seeking costs nothing until the next read, and a seek that
// lands inside the buffered bytes keeps them.
class FileInBuf final : public std::streambuf {
public:
    explicit FileInBuf(sys::FileHandle file) : file_(std::move(file)), buf_(new char[kBufferSize]) {
        setg(buf_.get(), buf_.get(), buf_.get());
    }

protected:
    int_type underflow() override {
        if (gptr() == egptr() && !fill()) {
            return traits_type::eof();
        }
        return traits_type::to_int_type(*gptr());
    }

    std::streamsize xsgetn(char* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n) {
            if (const auto avail = egptr() - gptr(); avail > 0) {
                const auto k = std::min<std::streamsize>(avail, n - done);
                std::memcpy(s + done, gptr(), static_cast<std::size_t>(k));
                gbump(static_cast<int>(k));
                done += k;
                continue;
            }
            const auto rest = static_cast<std::size_t>(n - done);
            if (rest >= kBufferSize) {
                // A large read goes straight into the caller's memory.
                const std::int64_t pos = position();
                std::size_t got = 0;
                if (sys::read_at(file_, pos, s + done, rest, got) || got == 0) {
                    break;
                }
                done += static_cast<std::streamsize>(got);
                forget(pos + static_cast<std::int64_t>(got));
                continue;
            }
            if (!fill()) {
                break;
            }
        }
        return done;
    }

    pos_type seekoff(off_type off, std::ios_base::seekdir dir,
                     std::ios_base::openmode which) override {
        if ((which & std::ios_base::in) == 0) {
            return failed();
        }
        std::int64_t base = 0;
        if (dir == std::ios_base::cur) {
            base = position();
        } else if (dir == std::ios_base::end) {
            if (sys::file_size(file_, base)) {
                return failed();
            }
        }
        const auto delta = static_cast<std::int64_t>(off);
        using Limits = std::numeric_limits<std::int64_t>;
        if ((delta > 0 && base > Limits::max() - delta) ||
            (delta < 0 && base < Limits::min() - delta)) {
            return failed();
        }
        return seek_to(base + delta);
    }

    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override {
        if ((which & std::ios_base::in) == 0) {
            return failed();
        }
        return seek_to(static_cast<std::int64_t>(static_cast<off_type>(pos)));
    }

private:
    static pos_type failed() { return pos_type(off_type(-1)); }

    // The file position of the next byte handed out.
    std::int64_t position() const { return start_ + (gptr() - eback()); }

    // Empties the buffer; the next byte comes from file position `pos`.
    void forget(std::int64_t pos) {
        start_ = pos;
        setg(buf_.get(), buf_.get(), buf_.get());
    }

    pos_type seek_to(std::int64_t target) {
        if (target < 0) {
            return failed();
        }
        const std::int64_t buffered = egptr() - eback();
        if (target >= start_ && target <= start_ + buffered) {
            setg(eback(), eback() + (target - start_), egptr());
        } else {
            forget(target);  // a position past the end is fine: reading there gives nothing
        }
        return pos_type(off_type(target));
    }

    bool fill() {
        const std::int64_t pos = position();
        std::size_t got = 0;
        // A read error ends the input like the end of the file does: the stream's
        // callers see a short read.
        if (sys::read_at(file_, pos, buf_.get(), kBufferSize, got) || got == 0) {
            forget(pos);
            return false;
        }
        start_ = pos;
        setg(buf_.get(), buf_.get(), buf_.get() + got);
        return true;
    }

    sys::FileHandle file_;
    std::unique_ptr<char[]> buf_;  // not zeroed: only the bytes read are handed out
    std::int64_t start_ = 0;       // file position of eback()
};

// The buffer must exist before the istream that points at it: hence a base, not a member.
struct InBufHolder {
    explicit InBufHolder(sys::FileHandle file) : buf(std::move(file)) {}
    FileInBuf buf;
};

class InputStream final : private InBufHolder, public std::istream {
public:
    explicit InputStream(sys::FileHandle file) : InBufHolder(std::move(file)), std::istream(&buf) {}
};

}  // namespace

std::error_code open_input(const std::filesystem::path& path, InputFile& out) {
    sys::OpenedInput opened;
    if (const auto e = sys::open_regular_for_reading(path, opened)) {
        return e;
    }
    out.stream = std::make_unique<InputStream>(std::move(opened.file));
    out.identity = opened.identity;
    out.mode = opened.mode;
    out.folder = std::move(opened.folder);
    return {};
}

}  // namespace rr::fileio
