#include "export/posix_file.h"

#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rr::csv::sys {

namespace {

// The same bound the kernel puts on a chain of symbolic links.
constexpr int kMaxLinkHops = 40;

int open_retrying(const char* path, int flags, mode_t mode, FileHandle& out) {
    for (;;) {
        const int fd = ::open(path, flags, mode);
        if (fd >= 0) {
            out = FileHandle(fd);
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

int read_link(const std::filesystem::path& link, std::string& target) {
    std::string buf(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
        if (n < 0) {
            return errno;
        }
        if (static_cast<std::size_t>(n) < buf.size()) {
            buf.resize(static_cast<std::size_t>(n));
            target = std::move(buf);
            return 0;
        }
        buf.resize(buf.size() * 2);  // possibly cut: try again with more room
    }
}

}  // namespace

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

Node resolve(const std::filesystem::path& path) {
    Node node;
    node.path = path;
    // Whatever is not a regular file at the end of the links is opened through the path as
    // given: the kernel follows links that name no file of their own, such as the
    // "pipe:[N]" behind /dev/stdout.
    if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        node.kind = NodeKind::Other;
        node.permissions = static_cast<unsigned>(st.st_mode & 07777);
        node.owner = st.st_uid;
        node.group = st.st_gid;
        return node;
    }
    for (int hops = 0;; ++hops) {
        struct stat st {};
        if (::lstat(node.path.c_str(), &st) != 0) {
            if (errno != ENOENT) {
                node.error = errno;
            }
            return node;  // Missing
        }
        if (!S_ISLNK(st.st_mode)) {
            node.kind = S_ISREG(st.st_mode) ? NodeKind::Regular : NodeKind::Other;
            node.permissions = static_cast<unsigned>(st.st_mode & 07777);
            node.owner = st.st_uid;
            node.group = st.st_gid;
            return node;
        }
        if (hops == kMaxLinkHops) {
            node.error = ELOOP;
            return node;
        }
        std::string target;
        if (const int e = read_link(node.path, target); e != 0) {
            node.error = e;
            return node;
        }
        // A relative link is relative to the folder that holds the link.
        const std::filesystem::path next(target);
        node.path = next.is_absolute() ? next : node.path.parent_path() / next;
    }
}

int check_writable(const std::filesystem::path& path) {
    return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 ? 0 : errno;
}

int create_new(const std::filesystem::path& path, FileHandle& out) {
    // 0666 and no more: the umask then decides, as it does for any new file of the user.
    return open_retrying(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666, out);
}

int open_for_writing(const std::filesystem::path& path, FileHandle& out) {
    return open_retrying(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY, 0, out);
}

int open_regular_for_reading(const std::filesystem::path& path, FileHandle& out,
                             bool& not_regular) {
    not_regular = false;
    // What is not a regular file is refused without being opened: opening a FIFO lets a
    // program waiting to write into it go on (to find its reader gone), and opening some
    // devices acts on them (a tape rewinds, a watchdog starts).
    if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        not_regular = true;
        return 0;
    }
    // O_NONBLOCK so that a FIFO put in the file's place since then returns at once instead
    // of waiting for a writer; on a regular file it changes nothing.
    FileHandle file;
    if (const int e =
            open_retrying(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0, file);
        e != 0) {
        return e;
    }
    struct stat st {};
    if (::fstat(file.native(), &st) != 0) {
        return errno;
    }
    if (!S_ISREG(st.st_mode)) {
        not_regular = true;
        return 0;
    }
    out = std::move(file);
    return 0;
}

int write_all(const FileHandle& file, const char* data, std::size_t n) {
    while (n > 0) {
        const ssize_t done = ::write(file.native(), data, n);
        if (done < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        if (done == 0) {
            return EIO;  // no progress and no reason: give up rather than spin
        }
        data += done;
        n -= static_cast<std::size_t>(done);
    }
    return 0;
}

int read_at(const FileHandle& file, std::int64_t offset, char* data, std::size_t n,
            std::size_t& got) {
    got = 0;
    if (offset < 0) {
        return EINVAL;
    }
    for (;;) {
        const ssize_t done = ::pread(file.native(), data, n, static_cast<off_t>(offset));
        if (done >= 0) {
            got = static_cast<std::size_t>(done);
            return 0;
        }
        if (errno != EINTR) {
            return errno;
        }
    }
}

int file_size(const FileHandle& file, std::int64_t& size) {
    struct stat st {};
    if (::fstat(file.native(), &st) != 0) {
        return errno;
    }
    size = static_cast<std::int64_t>(st.st_size);
    return 0;
}

void keep_attributes(const FileHandle& file, const Node& node) {
    // The owner first: a change of owner clears set-user-ID bits, and the mode is meant to
    // end up as it was. Only root may give a file away; anyone may keep their own group.
    if (::fchown(file.native(), node.owner, node.group) != 0) {
        (void)::fchown(file.native(), static_cast<uid_t>(-1), node.group);
    }
    (void)::fchmod(file.native(), static_cast<mode_t>(node.permissions & 0777));
}

int sync(const FileHandle& file) {
    if (::fsync(file.native()) == 0) {
        return 0;
    }
    const int e = errno;
    if (e == EINVAL || e == EROFS) {
        // fsync refuses files that keep nothing (terminals, FIFOs, /dev/null); on a
        // regular file the error stands.
        struct stat st {};
        if (::fstat(file.native(), &st) == 0 && !S_ISREG(st.st_mode)) {
            return 0;
        }
    }
    return e;
}

int close(FileHandle& file) {
    // Don't retry close on EINTR: the descriptor is gone either way, and a retry could
    // close a descriptor another thread has just been given.
    return ::close(file.release()) == 0 ? 0 : errno;
}

int rename_over(const std::filesystem::path& from, const std::filesystem::path& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void remove_file(const std::filesystem::path& path) noexcept {
    ::unlink(path.c_str());
}

}  // namespace rr::csv::sys
