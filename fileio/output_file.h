#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <system_error>
#include <vector>

#include "fileio/file_identity.h"
#include "fileio/folder.h"

namespace rr::fileio {

/// Produces the bytes of a file into a binary stream. Returns false to give the file up:
/// nothing is then put in the target's place.
using Producer = std::function<bool(std::ostream&)>;

struct WriteOptions {
    /// The file that was read: a target that is this file, by any name, is refused with
    /// Errc::would_overwrite_input, also when it became so while the output was written.
    std::optional<FileIdentity> protect;
    /// A FIFO or socket target is refused with Errc::not_regular_file instead of being
    /// opened (which would wait for a reader). Other devices are written in place.
    bool refuse_fifo = false;
    bool sync = true;  // make the output durable (data and name) before reporting success
    /// The permission bits a new output may have: 0666 & the mode of each file it is made
    /// from (a patient's recording that only its owner may read gives an output that only
    /// its owner may read); the umask applies too. A replaced output keeps its own mode.
    /// The file is private (0600) until complete. Windows has no such bits: ignored there.
    std::uint32_t mode = 0666;
    /// The folder the input was opened from (or that was opened once for the outputs): a
    /// target in it is created through it, never by looking its path up again.
    Folder folder;
    /// Write through a hidden named temporary even where the file system has unnamed ones:
    /// how the writer behaves on file systems without them, for tests.
    bool named_temporary = false;
};

/// Where a write stopped.
enum class WriteStep {
    Done,
    Open,     // the target could not be examined or its file created (or was refused)
    Produce,  // the producer gave the file up; `error` is empty
    Write,    // a write, flush, sync, close or rename failed
};

struct WriteResult {
    WriteStep step = WriteStep::Done;
    std::error_code error;

    explicit operator bool() const { return step == WriteStep::Done; }
};

/// Writes `target` so that it never holds a partial file: the bytes go to an unnamed
/// temporary file in the target's folder (a hidden named one where the file system has no
/// unnamed ones, removed on failure and on SIGINT, SIGTERM and SIGHUP once
/// install_process_guards has run), every write, the flush, the sync and the close are
/// checked, and the complete file takes the target's place in one rename. On failure an
/// existing target is left exactly as it was. Symbolic links are followed, also in paths
/// longer than the system's path limit; a target that exists and is not a regular file
/// (/dev/null, a terminal) is written in place, never replaced.
[[nodiscard]] WriteResult write_file(const std::filesystem::path& target, const Producer& produce,
                                     const WriteOptions& options = {});

namespace sys {
class PendingOutput;
}
class StagedOutput;

/// The outputs a run has put in place so far, by the file each became, so that no output
/// of the run replaces another (two names the file system takes for one, "A.csv" and
/// "a.csv" where case is ignored): such an output is refused with
/// Errc::replaces_run_output, and the first keeps its place.
class RunOutputs {
public:
    /// The tag of the earlier output that the output tagged `tag` would have replaced.
    std::optional<std::size_t> collision(std::size_t tag) const;

private:
    friend std::vector<WriteResult> commit_staged(std::span<StagedOutput>, RunOutputs*,
                                                  std::span<const std::size_t>);
    std::vector<std::pair<FileIdentity, std::size_t>> placed_;
    std::vector<std::pair<std::size_t, std::size_t>> collisions_;  // tag, earlier tag
};

/// A complete output that has not yet taken its target's place: its bytes are written and
/// checked, but neither durable nor named. It goes (and nothing of it remains) unless
/// commit_staged puts it in place.
class StagedOutput {
public:
    StagedOutput();
    ~StagedOutput();
    StagedOutput(StagedOutput&&) noexcept;
    StagedOutput& operator=(StagedOutput&&) noexcept;

    bool empty() const { return !pending_; }
    /// The bytes of the output, which wait in the system's cache until their group's sync.
    std::uint64_t bytes() const { return pending_ ? bytes_ : 0; }

private:
    friend WriteResult stage_file(const std::filesystem::path&, const Producer&,
                                  const WriteOptions&, StagedOutput&);
    friend std::vector<WriteResult> commit_staged(std::span<StagedOutput>, RunOutputs*,
                                                  std::span<const std::size_t>);
    std::unique_ptr<sys::PendingOutput> pending_;
    bool sync_ = true;
    std::uint64_t bytes_ = 0;
};

/// Writes the output of `target` as write_file does, but stops short of making it durable
/// and putting it in place: `staged` then holds it (WriteStep::Done), for commit_staged.
[[nodiscard]] WriteResult stage_file(const std::filesystem::path& target, const Producer& produce,
                                     const WriteOptions& options, StagedOutput& staged);

/// Makes a group of staged outputs durable, with one sync per file system they lie on
/// instead of one per file, then puts each in its target's place, then syncs each folder
/// that received a name; one result per output, in order. An output whose data cannot be
/// made durable is not put in place: its target keeps what it held; one whose folder cannot
/// be synced fails although it is in place. With `run`, an output that would replace
/// another output of the run is refused (see RunOutputs); `tags` (one per output, their
/// indices in the group when empty) name the outputs for RunOutputs::collision. The group
/// is emptied.
[[nodiscard]] std::vector<WriteResult> commit_staged(std::span<StagedOutput> outputs,
                                                     RunOutputs* run = nullptr,
                                                     std::span<const std::size_t> tags = {});

/// Sends to standard output all that `produce` writes, or nothing: the bytes go first to an
/// unnamed temporary file in the system's folder for temporary files (never into memory,
/// however large the output), and are copied to standard output only once the producer is
/// done and every write was checked. A producer that gives up (WriteStep::Produce), or a
/// failure to create or write the temporary file (WriteStep::Open, WriteStep::Write),
/// sends nothing; a failure while copying out is a WriteStep::Write too. Flushes standard
/// output at the end.
[[nodiscard]] WriteResult write_standard_output_spooled(const Producer& produce);

}  // namespace rr::fileio
