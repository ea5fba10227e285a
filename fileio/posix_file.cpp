// Every system call of the converter, for Linux and other POSIX systems.
//
// Paths are handled relative to open directories (the *at calls), so that a path longer
// than the system's limit still works, and so that what is examined is what is then
// written: the target's folder is opened once and every later step names the file in it.

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "fileio/errors.h"
#include "fileio/memory.h"
#include "fileio/process.h"
#include "fileio/same_file.h"
#include "fileio/system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rr::fileio {

namespace {

// The same bound the kernel puts on a chain of symbolic links.
constexpr int kMaxLinkHops = 40;

std::error_code last_error() {
    return system_error_code(errno);
}

FileIdentity identity_of(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

int open_retrying(int dir, const char* path, int flags, mode_t mode) {
    for (;;) {
        const int fd = ::openat(dir, path, flags, mode);
        if (fd >= 0 || errno != EINTR) {
            return fd;
        }
    }
}

constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The folder a file is created in is opened for reading, so that its descriptor can be
// synced once a new name is in it; one the caller may search but not read is opened only
// as a place (its names are then as durable as the file system makes them by itself).
int open_final_dir(int base, const char* name) {
    const int fd = open_retrying(base, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd >= 0 || errno != EACCES) {
        return fd;
    }
    return open_retrying(base, name, kDirFlags, 0);
}

// Opens the folder `dir` (relative to `base`) as a handle for the *at calls. A path too
// long for the system is opened one component at a time.
std::error_code open_dir(int base, const std::filesystem::path& dir, sys::FileHandle& out) {
    const char* const name = dir.empty() ? "." : dir.c_str();
    if (const int fd = open_final_dir(base, name); fd >= 0) {
        out = sys::FileHandle(fd);
        return {};
    }
    if (errno != ENAMETOOLONG) {
        return last_error();
    }
    sys::FileHandle current(open_retrying(base, dir.is_absolute() ? "/" : ".", kDirFlags, 0));
    if (!current.is_open()) {
        return last_error();
    }
    std::filesystem::path last;  // the last part is opened as the folder itself
    for (const std::filesystem::path& part : dir.relative_path()) {
        if (part.empty()) {
            continue;  // the empty part after a trailing separator
        }
        if (!last.empty()) {
            sys::FileHandle next(open_retrying(current.native(), last.c_str(), kDirFlags, 0));
            if (!next.is_open()) {
                return last_error();
            }
            current = std::move(next);
        }
        last = part;
    }
    if (!last.empty()) {
        sys::FileHandle next(open_final_dir(current.native(), last.c_str()));
        if (!next.is_open()) {
            return last_error();
        }
        current = std::move(next);
    }
    out = std::move(current);
    return {};
}

using SharedHandle = std::shared_ptr<const sys::FileHandle>;

// A path split into its folder, opened, and the name of the entry in it.
struct Entry {
    SharedHandle dir;
    std::string name;

    int fd() const { return dir->native(); }
};

std::error_code open_entry(int base, const std::filesystem::path& path, Entry& out) {
    const std::filesystem::path name = path.filename();
    if (name.empty() || name == "." || name == "..") {
        return system_error_code(path.empty() ? ENOENT : EISDIR);
    }
    out.name = name.native();
    sys::FileHandle dir;
    if (const auto e = open_dir(base, path.parent_path(), dir)) {
        return e;
    }
    out.dir = std::make_shared<const sys::FileHandle>(std::move(dir));
    return {};
}

// The kernel's rule for links in shared folders (fs.protected_symlinks), applied here
// because the links on an output's name are followed one hop at a time, where the kernel's
// rule never applies: in a folder that everyone may write to and whose sticky bit keeps
// users from each other's names (/tmp), a link is followed only when the caller or the
// folder's owner owns it. Otherwise another user could plant a link there that makes the
// converter replace any file the caller may write.
std::error_code may_follow(int dir, const struct stat& link) {
    if (link.st_uid == ::geteuid()) {
        return {};
    }
    struct stat folder {};
    if (::fstat(dir, &folder) != 0) {
        return last_error();
    }
    constexpr mode_t kShared = S_ISVTX | S_IWOTH;
    if ((folder.st_mode & kShared) != kShared || folder.st_uid == link.st_uid) {
        return {};
    }
    return Errc::untrusted_link;
}

std::error_code read_link(int dir, const std::string& name, std::string& target) {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(dir, name.c_str(), buf.data(), buf.size());
        if (n < 0) {
            return last_error();
        }
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            target = std::move(buf);
            return {};
        }
        buf.resize(buf.size() * 2);  // possibly cut: try again with more room
    }
}

// Follows `entry` while it is a symbolic link, to the folder and name of the file that a
// write must replace (or create). `exists` tells whether anything is there.
std::error_code follow_links(Entry& entry, struct stat& st, bool& exists) {
    for (int hops = 0;; ++hops) {
        if (::fstatat(entry.fd(), entry.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) {
                exists = false;
                return {};
            }
            return last_error();
        }
        if (!S_ISLNK(st.st_mode)) {
            exists = true;
            return {};
        }
        if (hops == kMaxLinkHops) {
            return system_error_code(ELOOP);
        }
        if (const auto e = may_follow(entry.fd(), st)) {
            return e;
        }
        std::string target;
        if (const auto e = read_link(entry.fd(), entry.name, target)) {
            return e;
        }
        // A relative link is relative to the folder that holds the link.
        Entry next;
        if (const auto e = open_entry(entry.fd(), target, next)) {
            return e;
        }
        entry = std::move(next);
    }
}

// ---- Named temporaries and signals ----

// The named temporary files that exist right now, for the signal handler to remove. A slot
// is free while its folder is -1; the writer fills the name first and publishes the folder
// last, so the handler never reads a half-written name.
constexpr std::size_t kTemporarySlots = 2048;  // beyond the most workers -j allows
constexpr std::size_t kTemporaryNameMax = 128;

struct TemporarySlot {
    std::atomic<int> dir{-1};
    std::array<char, kTemporaryNameMax> name{};
};
static_assert(std::atomic<int>::is_always_lock_free);

TemporarySlot g_temporaries[kTemporarySlots];
constexpr int kClaimed = -2;

// Returns the slot that now names dir/name, or nullptr when every slot is taken (the file
// is then only removed on the normal ways out).
TemporarySlot* register_temporary(int dir, const std::string& name) {
    if (name.size() >= kTemporaryNameMax) {
        return nullptr;
    }
    for (TemporarySlot& slot : g_temporaries) {
        int free = -1;
        if (slot.dir.compare_exchange_strong(free, kClaimed, std::memory_order_acquire)) {
            std::memcpy(slot.name.data(), name.c_str(), name.size() + 1);
            slot.dir.store(dir, std::memory_order_release);
            return &slot;
        }
    }
    return nullptr;
}

void unregister_temporary(TemporarySlot* slot) {
    if (slot != nullptr) {
        slot->dir.store(-1, std::memory_order_release);
    }
}

extern "C" void remove_temporaries_and_die(int signal_number) {
    const int saved = errno;
    for (TemporarySlot& slot : g_temporaries) {
        if (const int dir = slot.dir.load(std::memory_order_acquire); dir >= 0) {
            ::unlinkat(dir, slot.name.data(), 0);
        }
    }
    errno = saved;
    // End as the signal ends a process, so that the parent sees what happened.
    std::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// A hidden name beside the target that shows which file it is about to become.
std::string temporary_name(const std::string& target) {
    static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937_64 rng{std::random_device{}()};
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string name(".");
    // A long target name is left out rather than cut, so the name stays short and never
    // splits a character.
    if (target.size() <= 100) {
        name += target;
        name += '.';
    }
    for (int i = 0; i < 8; ++i) {
        name += kAlphabet[pick(rng)];
    }
    name += ".tmp";
    return name;
}

std::error_code sync_file(int fd) {
    if (::fsync(fd) == 0) {
        return {};
    }
    const int e = errno;
    if (e == EINVAL || e == EROFS) {
        // fsync refuses files that keep nothing (terminals, FIFOs, /dev/null); on a
        // regular file the error stands.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            return {};
        }
    }
    return system_error_code(e);
}

std::error_code close_checked(sys::FileHandle& file) {
    // Don't retry close on EINTR: the descriptor is gone either way, and a retry could
    // close a descriptor another thread has just been given.
    return ::close(file.release()) == 0 ? std::error_code{} : last_error();
}

// What an output is while it is written: its owner's alone.
constexpr mode_t kPrivate = 0600;

// The process's umask. /proc tells it without changing it; umask() tells it only by setting
// another, which a file created meanwhile by another thread would get: the one set for that
// instant is the strictest.
mode_t current_umask() {
    const int fd = open_retrying(AT_FDCWD, "/proc/self/status", O_RDONLY | O_CLOEXEC, 0);
    if (fd >= 0) {
        std::array<char, 4096> buf{};
        const ssize_t n = ::read(fd, buf.data(), buf.size() - 1);
        ::close(fd);
        const std::string_view text(buf.data(), n > 0 ? static_cast<std::size_t>(n) : 0);
        if (const auto at = text.find("\nUmask:\t"); at != std::string_view::npos) {
            return static_cast<mode_t>(std::strtoul(text.data() + at + 8, nullptr, 8) & 0777);
        }
    }
    static std::mutex probing;
    const std::lock_guard lock(probing);
    const mode_t mask = ::umask(0777);
    ::umask(mask);
    return mask;
}

// Devices, FIFOs and terminals are written where they are: replacing one by rename would
// put a plain file in its place (as root, even in /dev).
class InPlaceOutput final : public sys::PendingOutput {
public:
    explicit InPlaceOutput(sys::FileHandle file) : file_(std::move(file)) {}
    const sys::FileHandle& file() const override { return file_; }
    std::error_code commit(bool sync) override {
        if (sync) {
            if (const auto e = sync_file(file_.native())) {
                return e;
            }
        }
        return close_checked(file_);
    }

private:
    sys::FileHandle file_;
};

// A new file in the target's folder that replaces the target by rename once complete.
// Where the file system allows it, the file has no name until it is complete and durable
// (O_TMPFILE): it is then linked under a temporary name and renamed at once, so a crash or
// SIGKILL leaves nothing behind except in that instant. Elsewhere it is a hidden named
// file from the start.
class ReplacingOutput final : public sys::PendingOutput {
public:
    ReplacingOutput(Entry target, const FileIdentity* protect)
        : target_(std::move(target)), protect_(protect ? std::optional(*protect) : std::nullopt) {}

    ~ReplacingOutput() override { discard(); }
    ReplacingOutput(const ReplacingOutput&) = delete;
    ReplacingOutput& operator=(const ReplacingOutput&) = delete;

    // Creates the file, private until settle() gives it `mode` (a new file's, less the
    // umask) or the permissions of the `existing` file it replaces.
    std::error_code create(const struct stat* existing, bool named, std::uint32_t mode) {
        const int dir = target_.fd();
        const int fd =
            named ? -1 : open_retrying(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, kPrivate);
        if (fd >= 0) {
            file_ = sys::FileHandle(fd);
        } else if (named || errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) {
            // No unnamed files here: a named one, removed on every way out we can catch.
            if (const auto e = create_named()) {
                return e;
            }
        } else {
            return last_error();
        }
        if (existing != nullptr) {
            keep_owner(*existing);
            final_mode_ = existing->st_mode & 0777;
        } else {
            final_mode_ = static_cast<mode_t>(mode & 0666) & ~current_umask();
        }
        return {};
    }

    const sys::FileHandle& file() const override { return file_; }

    std::optional<std::uint64_t> file_system() const override {
        struct stat st {};
        if (::fstat(file_.native(), &st) != 0) {
            return std::nullopt;
        }
        return static_cast<std::uint64_t>(st.st_dev);
    }

    void settle() override {
        // Best effort, as the file system allows (one without permissions refuses): what
        // is refused stays private.
        (void)::fchmod(file_.native(), final_mode_);
    }

    std::optional<FileIdentity> identity() const override {
        struct stat st {};
        return ::fstat(file_.native(), &st) == 0 ? std::optional(identity_of(st)) : std::nullopt;
    }

    std::optional<FileIdentity> target_identity() const override {
        struct stat st {};
        return ::fstatat(target_.fd(), target_.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0
                   ? std::optional(identity_of(st))
                   : std::nullopt;
    }

    std::optional<FileIdentity> folder_identity() const override {
        struct stat st {};
        return ::fstat(target_.fd(), &st) == 0 ? std::optional(identity_of(st)) : std::nullopt;
    }

    std::error_code sync_folder() override {
        // A folder opened only as a place (see open_final_dir) cannot be synced.
        if ((::fcntl(target_.fd(), F_GETFL) & O_PATH) != 0) {
            return {};
        }
        return sync_file(target_.fd());
    }

    std::error_code commit(bool sync) override {
        if (sync) {
            if (const auto e = sync_file(file_.native())) {
                return e;
            }
        }
        if (temporary_.empty()) {
            if (const auto e = link_under_temporary_name()) {
                return e;
            }
        }
        if (const auto e = close_checked(file_)) {
            return e;
        }
        // The target may have become the input since it was examined.
        if (protect_ && target_identity() == *protect_) {
            return Errc::would_overwrite_input;
        }
        if (::renameat(target_.fd(), temporary_.c_str(), target_.fd(), target_.name.c_str()) != 0) {
            return last_error();
        }
        unregister_temporary(slot_);
        slot_ = nullptr;
        temporary_.clear();
        return {};
    }

private:
    std::error_code create_named() {
        return claim_temporary_name([this](int dir, const std::string& name) {
            const int fd =
                open_retrying(dir, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, kPrivate);
            if (fd < 0) {
                return false;
            }
            file_ = sys::FileHandle(fd);
            return true;
        });
    }

    std::error_code link_under_temporary_name() {
        const std::string proc_path = "/proc/self/fd/" + std::to_string(file_.native());
        return claim_temporary_name([this, &proc_path](int dir, const std::string& name) {
            // Linking an open file by descriptor needs a privilege that /proc's link to it
            // does not.
            int r = ::linkat(file_.native(), "", dir, name.c_str(), AT_EMPTY_PATH);
            if (r != 0 && (errno == ENOENT || errno == EPERM)) {
                r = ::linkat(AT_FDCWD, proc_path.c_str(), dir, name.c_str(), AT_SYMLINK_FOLLOW);
            }
            return r == 0;
        });
    }

    // Gives the file a fresh hidden name beside the target: `make(dir, name)` creates it
    // there (false, with errno, when it cannot), and another name is tried while the one
    // picked is taken. Each name is registered before it exists, so that no signal finds
    // it unregistered.
    template <class Make>
    std::error_code claim_temporary_name(const Make& make) {
        const int dir = target_.fd();
        for (int attempt = 0;; ++attempt) {
            std::string name = temporary_name(target_.name);
            TemporarySlot* slot = register_temporary(dir, name);
            if (make(dir, name)) {
                temporary_ = std::move(name);
                slot_ = slot;
                return {};
            }
            const int e = errno;
            unregister_temporary(slot);
            if (e != EEXIST || attempt == 100) {
                return system_error_code(e);
            }
        }
    }

    void keep_owner(const struct stat& st) {
        // Emptying a file in place keeps its owner and permissions; replacing it must too.
        // The owner now, the mode at settle(): a change of owner clears set-user-ID bits,
        // and the mode is meant to end up as it was. Only root may give a file away; anyone
        // may keep their own group. Best effort: what the system refuses stays as created.
        if (::fchown(file_.native(), st.st_uid, st.st_gid) != 0) {
            (void)::fchown(file_.native(), static_cast<uid_t>(-1), st.st_gid);
        }
    }

    void discard() noexcept {
        file_ = sys::FileHandle();  // closed before it is removed
        if (!temporary_.empty()) {
            ::unlinkat(target_.fd(), temporary_.c_str(), 0);
        }
        unregister_temporary(slot_);
        slot_ = nullptr;
    }

    Entry target_;
    std::optional<FileIdentity> protect_;
    sys::FileHandle file_;
    std::string temporary_;  // the name in target_.dir while the file has one
    TemporarySlot* slot_ = nullptr;
    mode_t final_mode_ = kPrivate;
};

}  // namespace

namespace sys {

FileHandle::~FileHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = other.release();
    }
    return *this;
}

std::error_code open_regular_for_reading(const std::filesystem::path& path, OpenedInput& out) {
    Entry entry;
    if (const auto e = open_entry(AT_FDCWD, path, entry)) {
        return e;
    }
    // What is not a regular file is refused without being opened: opening a FIFO lets a
    // program waiting to write into it go on (to find its reader gone), and opening some
    // devices acts on them (a tape rewinds, a watchdog starts).
    struct stat st {};
    if (::fstatat(entry.fd(), entry.name.c_str(), &st, 0) == 0 && !S_ISREG(st.st_mode)) {
        return Errc::not_regular_file;
    }
    // O_NONBLOCK so that a FIFO put in the file's place since then returns at once instead
    // of waiting for a writer; on a regular file it changes nothing.
    FileHandle file(open_retrying(entry.fd(), entry.name.c_str(),
                                  O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0));
    if (!file.is_open()) {
        return last_error();
    }
    if (::fstat(file.native(), &st) != 0) {
        return last_error();
    }
    if (!S_ISREG(st.st_mode)) {
        return Errc::not_regular_file;
    }
    out.file = std::move(file);
    out.identity = identity_of(st);
    out.mode = st.st_mode & 07777;
    out.folder = Folder(std::move(entry.dir), path.parent_path());
    return {};
}

std::error_code read_at(const FileHandle& file, std::int64_t offset, char* data, std::size_t n,
                        std::size_t& got) {
    got = 0;
    if (offset < 0) {
        return system_error_code(EINVAL);
    }
    for (;;) {
        const ssize_t done = ::pread(file.native(), data, n, static_cast<off_t>(offset));
        if (done >= 0) {
            got = static_cast<std::size_t>(done);
            return {};
        }
        if (errno != EINTR) {
            return last_error();
        }
    }
}

std::error_code file_size(const FileHandle& file, std::int64_t& size) {
    struct stat st {};
    if (::fstat(file.native(), &st) != 0) {
        return last_error();
    }
    size = static_cast<std::int64_t>(st.st_size);
    return {};
}

std::error_code write_all(const FileHandle& file, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(file.native(), data, n);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return last_error();
        }
        if (done == 0) {
            return system_error_code(EIO);  // no progress and no reason: give up, not spin
        }
        data += done;
        n -= static_cast<std::size_t>(done);
    }
    return {};
}

std::error_code create_unnamed_temporary(FileHandle& out) {
    const char* const tmpdir = std::getenv("TMPDIR");
    const std::filesystem::path folder =
        tmpdir != nullptr && tmpdir[0] != '\0' ? std::filesystem::path(tmpdir) : "/tmp";
    FileHandle dir;
    if (const auto e = open_dir(AT_FDCWD, folder, dir)) {
        return e;
    }
    // O_EXCL: the file can never be given a name later on.
    const int fd = open_retrying(dir.native(), ".", O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        out = FileHandle(fd);
        return {};
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return last_error();
    }
    // No unnamed files here: a named one, removed as soon as it is open.
    for (int attempt = 0;; ++attempt) {
        const std::string name = temporary_name("spool");
        TemporarySlot* slot = register_temporary(dir.native(), name);
        const int named =
            open_retrying(dir.native(), name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (named >= 0) {
            FileHandle file(named);
            const int removed = ::unlinkat(dir.native(), name.c_str(), 0);
            const int e = errno;
            unregister_temporary(slot);
            if (removed != 0) {
                return system_error_code(e);  // a file that keeps its name is not used
            }
            out = std::move(file);
            return {};
        }
        const int e = errno;
        unregister_temporary(slot);
        if (e != EEXIST || attempt == 100) {
            return system_error_code(e);
        }
    }
}

std::error_code sync_file_system(const PendingOutput& output) {
    return ::syncfs(output.file().native()) == 0 ? std::error_code{} : last_error();
}

namespace {

// The target's folder and name: through `policy.folder` where it holds the target, else
// by the target's path.
std::error_code open_target(const std::filesystem::path& target, const OutputPolicy& policy,
                            Entry& entry) {
    if (policy.folder == nullptr || !policy.folder->holds(target)) {
        return open_entry(AT_FDCWD, target, entry);
    }
    const std::filesystem::path name = target.filename();
    if (name == "." || name == "..") {
        return system_error_code(EISDIR);
    }
    entry.dir = policy.folder->handle();
    entry.name = name.native();
    return {};
}

// A target that is no regular file at the end of its links is opened through the name as
// given: the kernel follows links that name no file of their own, such as the "pipe:[N]"
// behind /dev/stdout. `out` stays empty for a regular file or nothing.
std::error_code open_in_place(const Entry& entry, const OutputPolicy& policy,
                              std::unique_ptr<PendingOutput>& out) {
    struct stat st {};
    if (::fstatat(entry.fd(), entry.name.c_str(), &st, 0) != 0 || S_ISREG(st.st_mode)) {
        return {};
    }
    if (S_ISDIR(st.st_mode)) {
        return system_error_code(EISDIR);
    }
    if (policy.refuse_fifo && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) {
        return Errc::not_regular_file;
    }
    // The first link on the way is the one another user may have planted.
    struct stat link {};
    if (::fstatat(entry.fd(), entry.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(link.st_mode)) {
        if (const auto e = may_follow(entry.fd(), link)) {
            return e;
        }
    }
    FileHandle file(
        open_retrying(entry.fd(), entry.name.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0));
    if (!file.is_open()) {
        return last_error();
    }
    out = std::make_unique<InPlaceOutput>(std::move(file));
    return {};
}

}  // namespace

std::error_code begin_output(const std::filesystem::path& target, const OutputPolicy& policy,
                             std::unique_ptr<PendingOutput>& out) {
    Entry entry;
    if (const auto e = open_target(target, policy, entry)) {
        return e;
    }
    if (const auto e = open_in_place(entry, policy, out); e || out) {
        return e;
    }
    struct stat st {};
    bool exists = false;
    if (const auto e = follow_links(entry, st, exists)) {
        return e;
    }
    if (exists) {
        if (!S_ISREG(st.st_mode)) {
            return Errc::not_regular_file;  // took the place of a file while we looked
        }
        if (policy.protect != nullptr && identity_of(st) == *policy.protect) {
            return Errc::would_overwrite_input;
        }
        // A file its owner made read-only stays as it is, as with a plain open.
        if (::faccessat(entry.fd(), entry.name.c_str(), W_OK, AT_EACCESS) != 0) {
            return last_error();
        }
    }
    auto output = std::make_unique<ReplacingOutput>(std::move(entry), policy.protect);
    if (const auto e =
            output->create(exists ? &st : nullptr, policy.named_temporary, policy.mode)) {
        return e;
    }
    out = std::move(output);
    return {};
}

}  // namespace sys

std::error_code identify(const std::filesystem::path& path, FileIdentity& out) {
    struct stat st {};
    // A path the system takes whole needs one call; a longer one is walked folder by folder.
    if (path.native().size() < PATH_MAX) {
        if (::fstatat(AT_FDCWD, path.c_str(), &st, 0) == 0) {
            out = identity_of(st);
            return {};
        }
        if (errno != ENAMETOOLONG) {
            return last_error();
        }
    }
    Entry entry;
    if (const auto e = open_entry(AT_FDCWD, path, entry)) {
        // A path ending in a separator or "." names a folder: examine it whole.
        if (e != std::errc::is_a_directory) {
            return e;
        }
        sys::FileHandle dir;
        if (const auto d = open_dir(AT_FDCWD, path, dir)) {
            return d;
        }
        entry.dir = std::make_shared<const sys::FileHandle>(std::move(dir));
        entry.name.assign(1, '.');
    }
    if (::fstatat(entry.fd(), entry.name.c_str(), &st, 0) != 0) {
        return last_error();
    }
    out = identity_of(st);
    return {};
}

std::error_code open_folder(const std::filesystem::path& path, Folder& out) {
    sys::FileHandle dir;
    if (const auto e = open_dir(AT_FDCWD, path, dir)) {
        return e;
    }
    out = Folder(std::make_shared<const sys::FileHandle>(std::move(dir)), path);
    return {};
}

void install_process_guards() {
    // Past the file-size limit a write fails with EFBIG for that file only.
    std::signal(SIGXFSZ, SIG_IGN);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) {
            continue;
        }
        struct sigaction action {};
        action.sa_handler = remove_temporaries_and_die;
        sigemptyset(&action.sa_mask);
        ::sigaction(s, &action, nullptr);
    }
}

std::optional<FileIdentity> standard_output_file() {
    struct stat st {};
    if (::fstat(STDOUT_FILENO, &st) != 0 || !S_ISREG(st.st_mode)) {
        return std::nullopt;
    }
    return identity_of(st);
}

std::error_code write_standard_output(std::string_view bytes) {
    errno = 0;
    const std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    if (put != bytes.size() || std::fflush(stdout) != 0) {
        return system_error_code(errno != 0 ? errno : EIO);
    }
    return {};
}

std::error_code write_standard_output_text(std::string_view text) {
    return write_standard_output(text);  // a terminal here takes UTF-8 as it is
}

void write_standard_error(std::string_view bytes) noexcept {
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    while (n > 0) {
        const ssize_t done = ::write(STDERR_FILENO, p, n);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return;
        }
        p += done;
        n -= static_cast<std::size_t>(done);
    }
}

bool standard_error_is_terminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

std::size_t free_descriptors() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::size_t{1} << 20;
    }
    // The descriptors open now (those inherited, standard streams), counted in /proc; a
    // few where that cannot be read.
    std::size_t open_now = 0;
    if (DIR* const dir = ::opendir("/proc/self/fd")) {
        while (const dirent* e = ::readdir(dir)) {
            open_now += e->d_name[0] != '.' ? 1 : 0;
        }
        ::closedir(dir);
        open_now -= open_now > 0 ? 1 : 0;  // the one that read the folder
    } else {
        open_now = 8;
    }
    const auto cap = static_cast<std::size_t>(limit.rlim_cur);
    return cap > open_now ? cap - open_now : 0;
}

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
}

void* allocate_block(std::size_t size) noexcept {
    if (size > kHugePage) {
        return nullptr;
    }
    // Fresh anonymous pages, which the system gives zeroed: twice the size is mapped so that
    // an aligned huge page lies within it, and the rest is given back.
    void* const mapped =
        ::mmap(nullptr, 2 * kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        return nullptr;
    }
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~(std::uintptr_t{kHugePage} - 1);
    if (aligned > start) {
        ::munmap(mapped, aligned - start);
    }
    if (const std::uintptr_t tail = start + 2 * kHugePage - (aligned + kHugePage); tail > 0) {
        // The tail past the aligned page is an address the mapping gave: no object of ours.
        // NOLINTNEXTLINE(performance-no-int-to-ptr)
        ::munmap(reinterpret_cast<void*>(aligned + kHugePage), tail);
    }
    void* const block = reinterpret_cast<void*>(aligned);  // NOLINT(performance-no-int-to-ptr)
    ::madvise(block, kHugePage, MADV_HUGEPAGE);            // a hint: a refusal changes nothing else
    return block;
}

void free_block(void* block) noexcept {
    if (block != nullptr) {
        ::munmap(block, kHugePage);
    }
}

std::string reason_for_user(const std::error_code& error) {
    // An error number's message is the C library's strerror, in the language of the locale
    // the program has set (a Qt application sets the user's at start).
    return error.message();
}

}  // namespace rr::fileio
