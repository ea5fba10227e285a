#pragma once

// The primitives that the platform's file (posix_file.cpp or win32_file.cpp) provides to
// the platform-neutral parts of this library. Not for use outside fileio/. Nothing here
// throws; what can fail returns an error_code (empty on success).

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "fileio/file_identity.h"
#include "fileio/folder.h"

namespace rr::fileio::sys {

#ifdef _WIN32
using NativeFile = void*;  // a HANDLE; nullptr for none (never INVALID_HANDLE_VALUE)
inline constexpr NativeFile kNoFile = nullptr;
#else
using NativeFile = int;  // a file descriptor
inline constexpr NativeFile kNoFile = -1;
#endif

/// An open file, closed (unchecked) when the handle goes. Use close() where the result of
/// the close matters.
class FileHandle {
public:
    FileHandle() = default;
    explicit FileHandle(NativeFile fd) : fd_(fd) {}
    ~FileHandle();
    FileHandle(FileHandle&& other) noexcept : fd_(other.release()) {}
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool is_open() const { return fd_ != kNoFile; }
    NativeFile native() const { return fd_; }
    NativeFile release() {
        const NativeFile fd = fd_;
        fd_ = kNoFile;
        return fd;
    }

private:
    NativeFile fd_ = kNoFile;
};

/// A regular file opened for reading, and what an output made from it needs of it.
struct OpenedInput {
    FileHandle file;
    FileIdentity identity;
    std::uint32_t mode = 0666;  // its permission bits (0666 where the system has none)
    Folder folder;              // the folder it was opened from (where the system allows)
};

/// Opens a regular file for reading and tells which file it is. Anything that is not a
/// regular file is refused with Errc::not_regular_file without being opened, or, if it took
/// the file's place meanwhile, closed again at once; a FIFO never blocks it.
std::error_code open_regular_for_reading(const std::filesystem::path& path, OpenedInput& out);

/// Reads up to `n` bytes at absolute `offset` without moving any shared position; `got` is
/// 0 at or past the end of the file.
std::error_code read_at(const FileHandle& file, std::int64_t offset, char* data, std::size_t n,
                        std::size_t& got);

std::error_code file_size(const FileHandle& file, std::int64_t& size);

/// Writes all `n` bytes, retrying interrupted and partial writes.
std::error_code write_all(const FileHandle& file, const char* data, std::size_t n);

/// Creates a file without a name, open for reading and writing, in the system's folder for
/// temporary files ($TMPDIR, or /tmp): it goes with its last descriptor, however the
/// process ends. Where the file system has no unnamed files, the file is named only for the
/// instant between its creation and its removal.
std::error_code create_unnamed_temporary(FileHandle& out);

/// A file being written for a target: a temporary file beside it that becomes the target
/// only at commit(), or, for a target that is no regular file (a device, a FIFO), that
/// file itself. What is not committed is removed when the object goes.
class PendingOutput {
public:
    virtual ~PendingOutput() = default;
    virtual const FileHandle& file() const = 0;
    /// Makes the data durable (when `sync`), closes the file and puts it in the target's
    /// place, unless the target has meanwhile become the protected file.
    virtual std::error_code commit(bool sync) = 0;
    /// The file system the output will lie on, where one sync of the whole file system
    /// can make it durable together with others (see sync_file_system); none otherwise.
    virtual std::optional<std::uint64_t> file_system() const { return std::nullopt; }
    /// Gives the complete file its final permissions (it is private until then).
    virtual void settle() {}
    /// The file being written, and the file that the target's name holds now (none when
    /// nothing is there, or for an output written in place): a run tells by them that an
    /// output would replace another output of the same run.
    virtual std::optional<FileIdentity> identity() const { return std::nullopt; }
    virtual std::optional<FileIdentity> target_identity() const { return std::nullopt; }
    /// After commit: the folder that received the name, and making that name durable.
    /// Outputs written in place have none.
    virtual std::optional<FileIdentity> folder_identity() const { return std::nullopt; }
    virtual std::error_code sync_folder() { return {}; }
};

/// Makes durable everything written so far on the file system that `output` lies on.
std::error_code sync_file_system(const PendingOutput& output);

struct OutputPolicy {
    const FileIdentity* protect = nullptr;  // never replace or write into this file
    bool refuse_fifo = false;               // a FIFO or socket target is not_regular_file
    bool named_temporary = false;           // never an unnamed temporary file
    /// The permission bits a new file may have at most; the umask applies too.
    std::uint32_t mode = 0666;
    /// Where `target` names an entry of this folder (Folder::holds), it is created through
    /// the folder instead of looking its path up again.
    const Folder* folder = nullptr;
};

/// Prepares the writing of `target`. Symbolic links are followed, one at a time, except
/// (as the kernel's protection of shared folders does) a link in a sticky folder that
/// everyone may write to, owned neither by the caller nor by the folder's owner: that is
/// Errc::untrusted_link. An existing regular target keeps its owner and permissions when it
/// is replaced; a new one gets `policy.mode` less the umask. The temporary file is private
/// (0600) until settle().
std::error_code begin_output(const std::filesystem::path& target, const OutputPolicy& policy,
                             std::unique_ptr<PendingOutput>& out);

}  // namespace rr::fileio::sys
