#pragma once

// The few file-system operations the output writer and the input opener need, behind one
// small interface. Everything here that talks to the operating system lives in
// posix_file.cpp; a Windows build replaces that file alone. Nothing here throws; what can
// fail returns the system's error number, 0 on success.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace rr::csv::sys {

/// An open file descriptor, closed (unchecked) when the handle goes. Use close() where the
/// result of the close matters.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool is_open() const { return fd_ >= 0; }
    int native() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

/// What stands at a path once symbolic links are followed.
enum class NodeKind {
    Missing,  // nothing (yet): a new file is created there
    Regular,
    Other,  // a directory, a device, a FIFO, a socket ...
};

struct Node {
    int error = 0;               // why the path could not be examined (then kind is Missing)
    std::filesystem::path path;  // the path with every symbolic link of its last part followed
    NodeKind kind = NodeKind::Missing;
    unsigned permissions = 0;  // the permission bits of an existing file
    std::uint32_t owner = 0;   // its owning user and group
    std::uint32_t group = 0;
};

/// Follows `path` while it names a symbolic link (also a dangling one, whose target is
/// then Missing) and tells what it finally names.
Node resolve(const std::filesystem::path& path);

/// Whether the caller may write to the existing file at `path`, as an open for writing
/// would judge it; 0 or the error number (EACCES for a read-only file).
int check_writable(const std::filesystem::path& path);

/// Creates a new file that must not exist yet (EEXIST otherwise), for writing, with the
/// mode a plain creation gives: 0666 reduced by the process's umask.
int create_new(const std::filesystem::path& path, FileHandle& out);

/// Opens an existing file for writing in place: no truncation, no creation, never the
/// controlling terminal.
int open_for_writing(const std::filesystem::path& path, FileHandle& out);

/// Opens a regular file for reading. Anything that is not a regular file is reported as
/// `not_regular` (error 0) without being opened, or, if it took the file's place meanwhile,
/// closed again at once; a FIFO never blocks it.
int open_regular_for_reading(const std::filesystem::path& path, FileHandle& out, bool& not_regular);

/// Writes all `n` bytes, retrying interrupted and partial writes.
int write_all(const FileHandle& file, const char* data, std::size_t n);

/// Reads up to `n` bytes at absolute `offset` without moving any shared position; `got` is
/// 0 at or past the end of the file.
int read_at(const FileHandle& file, std::int64_t offset, char* data, std::size_t n,
            std::size_t& got);

int file_size(const FileHandle& file, std::int64_t& size);

/// Gives a new file the owner (where the process may) and the permission bits of the
/// existing file `node` that it is about to replace. Best effort: what the system refuses
/// stays as created.
void keep_attributes(const FileHandle& file, const Node& node);

/// Makes the written data durable. A file that has nothing to make durable (a terminal, a
/// FIFO, /dev/null) counts as synced.
int sync(const FileHandle& file);

/// Closes the file and reports the result of the close; the handle is closed either way.
int close(FileHandle& file);

/// Replaces `to` with `from` in one step.
int rename_over(const std::filesystem::path& from, const std::filesystem::path& to);

/// Removes a file; failures are ignored (used on the way out of a failed write).
void remove_file(const std::filesystem::path& path) noexcept;

}  // namespace rr::csv::sys
