#include "export/output_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "export/posix_file.h"

namespace rr::csv {

namespace {

// Large enough that a full beat table goes out in a few dozen writes.
constexpr std::size_t kBufferSize = 64 * 1024;

int errc(std::errc e) {
    return static_cast<int>(e);
}

// A binary output buffer over an open file whose every write is checked. The first
// failure is kept and ends all further output, so the stream goes bad at once and the
// file is never taken for complete.
class FileOutBuf final : public std::streambuf {
public:
    explicit FileOutBuf(const sys::FileHandle& file) : file_(file), buf_(kBufferSize) { reset(); }

    /// The error number of the first failed write, 0 while all went well.
    int error() const { return error_; }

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
        if (count >= buf_.size()) {
            // Too big to be worth copying: straight to the file.
            error_ = sys::write_all(file_, s, count);
            return error_ == 0 ? n : 0;
        }
        std::memcpy(pptr(), s, count);
        pbump(static_cast<int>(count));
        return n;
    }

    int sync() override { return drain() ? 0 : -1; }

private:
    std::size_t room() const { return static_cast<std::size_t>(epptr() - pptr()); }
    void reset() { setp(buf_.data(), buf_.data() + buf_.size()); }

    bool drain() {
        if (error_ != 0) {
            return false;
        }
        const auto pending = static_cast<std::size_t>(pptr() - pbase());
        reset();
        if (pending > 0) {
            error_ = sys::write_all(file_, buf_.data(), pending);
        }
        return error_ == 0;
    }

    const sys::FileHandle& file_;
    std::vector<char> buf_;
    int error_ = 0;
};

// A seekable, buffered binary input buffer over an open regular file. Reads go to
// absolute file positions, so seeking costs nothing until the next read, and a seek that
// lands inside the buffered bytes keeps them.
class FileInBuf final : public std::streambuf {
public:
    explicit FileInBuf(sys::FileHandle file) : file_(std::move(file)), buf_(kBufferSize) {
        setg(buf_.data(), buf_.data(), buf_.data());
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
            if (rest >= buf_.size()) {
                // A large read goes straight into the caller's memory.
                const std::int64_t pos = position();
                std::size_t got = 0;
                if (sys::read_at(file_, pos, s + done, rest, got) != 0 || got == 0) {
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
            if (sys::file_size(file_, base) != 0) {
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
        setg(buf_.data(), buf_.data(), buf_.data());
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
        if (sys::read_at(file_, pos, buf_.data(), buf_.size(), got) != 0 || got == 0) {
            forget(pos);
            return false;
        }
        start_ = pos;
        setg(buf_.data(), buf_.data(), buf_.data() + got);
        return true;
    }

    sys::FileHandle file_;
    std::vector<char> buf_;
    std::int64_t start_ = 0;  // file position of eback()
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

// Removes a file on the way out unless told that it has become the target.
class RemoveOnExit {
public:
    RemoveOnExit() = default;
    ~RemoveOnExit() {
        if (!path_.empty()) {
            sys::remove_file(path_);
        }
    }
    RemoveOnExit(const RemoveOnExit&) = delete;
    RemoveOnExit& operator=(const RemoveOnExit&) = delete;

    void arm(std::filesystem::path p) { path_ = std::move(p); }
    void disarm() { path_.clear(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// A hidden name beside the target that shows which file it is about to become.
std::filesystem::path temporary_name(const std::filesystem::path& target, std::mt19937_64& rng) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag(8, '0');
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    for (char& c : tag) {
        c = kAlphabet[pick(rng)];
    }
    std::filesystem::path name(".");
    // A long target name is left out rather than cut, so the name stays within NAME_MAX
    // and never splits a character.
    if (const auto base = target.filename(); base.native().size() <= 100) {
        name += base.native();
        name += ".";
    }
    name += tag + ".tmp";
    return target.parent_path() / name;
}

// Runs the producer into an open file, then checks that every byte reached it.
ExportResult produce_into(const sys::FileHandle& file, const Producer& produce,
                          const WriteOptions& options, const std::string& shown) {
    FileOutBuf buf(file);
    std::ostream out(&buf);
    if (ExportResult produced = produce(out); !produced) {
        return produced;
    }
    out.flush();
    if (buf.error() != 0) {
        return {ErrorKind::WriteFailed, buf.error(), shown};
    }
    if (!out) {
        // The stream went bad without a failed write behind it.
        return {ErrorKind::WriteFailed, errc(std::errc::io_error), shown};
    }
    if (options.sync) {
        if (const int e = sys::sync(file); e != 0) {
            return {ErrorKind::WriteFailed, e, shown};
        }
    }
    return {};
}

// Devices, FIFOs and terminals are written where they are: replacing one by rename would
// put a plain file in its place (as root, even in /dev).
ExportResult write_in_place(const std::filesystem::path& file_path, const Producer& produce,
                            const WriteOptions& options, const std::string& shown) {
    sys::FileHandle file;
    if (const int e = sys::open_for_writing(file_path, file); e != 0) {
        return {ErrorKind::CannotOpen, e, shown};
    }
    if (ExportResult r = produce_into(file, produce, options, shown); !r) {
        return r;
    }
    if (const int e = sys::close(file); e != 0) {
        return {ErrorKind::WriteFailed, e, shown};
    }
    return {};
}

ExportResult write_replacing(const sys::Node& node, const Producer& produce,
                             const WriteOptions& options, const std::string& shown) {
    RemoveOnExit temporary;  // declared first, so the file is closed before it is removed
    sys::FileHandle file;
    std::random_device seed;
    std::mt19937_64 rng((std::uint64_t{seed()} << 32) | seed());
    for (int attempt = 0;; ++attempt) {
        auto candidate = temporary_name(node.path, rng);
        const int e = sys::create_new(candidate, file);
        if (e == 0) {
            temporary.arm(std::move(candidate));
            break;
        }
        if (e != errc(std::errc::file_exists) || attempt == 100) {
            return {ErrorKind::CannotOpen, e, shown};
        }
    }
    if (node.kind == sys::NodeKind::Regular) {
        // Emptying a file in place keeps its owner and permissions; replacing it must too.
        sys::keep_attributes(file, node);
    }
    if (ExportResult r = produce_into(file, produce, options, shown); !r) {
        return r;
    }
    if (const int e = sys::close(file); e != 0) {
        return {ErrorKind::WriteFailed, e, shown};
    }
    if (const int e = sys::rename_over(temporary.path(), node.path); e != 0) {
        return {ErrorKind::WriteFailed, e, shown};
    }
    temporary.disarm();
    return {};
}

}  // namespace

ExportResult write_file(const std::filesystem::path& target, const Producer& produce,
                        const WriteOptions& options) {
    const std::string shown = target.string();
    if (target.empty()) {
        return {ErrorKind::CannotOpen, errc(std::errc::no_such_file_or_directory), shown};
    }
    const sys::Node node = sys::resolve(target);
    if (node.error != 0) {
        return {ErrorKind::CannotOpen, node.error, shown};
    }
    switch (node.kind) {
        case sys::NodeKind::Other:
            return write_in_place(node.path, produce, options, shown);
        case sys::NodeKind::Regular:
            // A file its owner made read-only stays as it is, as with a plain open.
            if (const int e = sys::check_writable(node.path); e != 0) {
                return {ErrorKind::CannotOpen, e, shown};
            }
            break;
        case sys::NodeKind::Missing:
            if (!node.path.has_filename()) {
                return {ErrorKind::CannotOpen, errc(std::errc::is_a_directory), shown};
            }
            break;
    }
    return write_replacing(node, produce, options, shown);
}

InputFile open_input(const std::filesystem::path& path) {
    sys::FileHandle file;
    bool not_regular = false;
    if (const int e = sys::open_regular_for_reading(path, file, not_regular); e != 0) {
        return {{ErrorKind::CannotOpen, e, path.string()}, nullptr};
    }
    if (not_regular) {
        return {{ErrorKind::NotRegularFile, 0, path.string()}, nullptr};
    }
    return {{}, std::make_unique<InputStream>(std::move(file))};
}

}  // namespace rr::csv
