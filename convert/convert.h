#pragma once

// The conversion pipeline that every front end calls: read one recording, write it in one
// format to one target. It keeps every guarantee of the conversion in one place: only
// regular files are read; an output never replaces the file that was read, by whatever
// name; an output name never holds a partial file; every failure is reported, as a kind
// that each front end words in its own language.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "convert/formats.h"
#include "export/csv_writer.h"
#include "fileio/file_identity.h"
#include "fileio/output_file.h"
#include "recording/recording.h"
#include "recording/rr_reader.h"

namespace rr::convert {

/// Which file a recording was read from, whatever name reaches it: the exports never
/// write it.
using FileIdentity = fileio::FileIdentity;
using Folder = fileio::Folder;

/// The identity of the file that `path` names now; none when nothing is there or it cannot
/// be examined.
std::optional<FileIdentity> identify(const std::filesystem::path& path);

/// The choices of a CSV export that the user makes (beat class names, patient lines).
using ExportOptions = csv::ExportOptions;

/// What went wrong, for the front end to put in words.
enum class Problem {
    None,
    InputNotRegular,      // the input is a directory, FIFO, device ...
    CannotOpenInput,      // error says why
    OutputNotRegular,     // the output name is taken by a FIFO or socket
    CannotCreateOutput,   // the output could not be examined or created; error says why
    WriteFailed,          // a write, flush, sync, close or rename failed; error says why
    WouldOverwriteInput,  // the output is the file that was read, by another name
    InvalidOperation,     // an interval whose product is an invalid floating-point operation
    OutOfMemory,
};

struct Result {
    Problem problem = Problem::None;
    std::error_code error;  // the system's reason, where there is one

    explicit operator bool() const { return problem == Problem::None; }
};

/// Something a read found that the user must be told: the recording was read, but not
/// all of it is what the file should have held.
enum class WarningKind {
    /// The file does not look like an R-R data file (the format has no signature): it is
    /// empty, its beat stream gives no beat and no end mark, or its calibration is not a
    /// number of milliseconds between 0.1 and 100. Comes first, before what it rests on.
    NotAnRrFile,
    EmptyFile,              // nothing at all: a recording without beats
    HeaderCut,              // the header's missing fields read as zero
    NoEndMark,              // the beats up to the end of the file were taken
    BeatStreamOutsideFile,  // the beat stream starts before the file (value: heading_size)
    BeatsLeftOut,           // more than MAX_BEATS beats (value: MAX_BEATS); the tail only counted
    PatientCut,             // the patient block (value: its offset) is cut short
    PatientOffsetNegative,  // no patient block: its offset (value) is negative
    PatientPastEnd,         // no patient block: its offset (value) is at or past the end
};

struct Warning {
    WarningKind kind;
    std::int64_t value = 0;
    /// BeatsLeftOut: the beats of the whole recording, and in whole seconds (rounded) the
    /// length of the whole recording and of the first `value` beats, from the calibrated
    /// intervals; -1 where the calibration gives no length.
    std::int64_t total_beats = 0;
    std::int64_t total_s = -1;
    std::int64_t kept_s = -1;

    friend bool operator==(const Warning&, const Warning&) = default;
};

/// How a failure of fileio::open_input is reported: a file that is not a regular one, or
/// one that could not be opened (with the system's reason).
Result input_failure(const std::error_code& e);

/// The warnings of one read of a file whose beat stream gave `beats` beats: whether it looks
/// like an R-R data file at all, then in the order of the file: header, beats, patient block.
std::vector<Warning> warnings_of(const recording::ReadReport& report,
                                 const recording::RecordingHeader& header, std::int64_t beats);

struct ReadResult {
    Result result;
    recording::ReadReport report;
    std::vector<Warning> warnings;
    fileio::FileIdentity input;  // the file that was read, for write's protection
    std::uint32_t mode = 0666;   // its permission bits, for WriteRequest::mode
    fileio::Folder folder;       // the folder it was read from, for WriteRequest::folder
    /// The beats read: those of the beat table, or every beat of the stream when
    /// convert_file streamed them (WriteRequest::all_beats).
    std::int64_t beats = 0;
};

/// Reads the recording at `input` into `rec`, replacing it whole. On failure `rec` is left
/// as it was.
ReadResult read(const std::filesystem::path& input, recording::Recording& rec);

struct WriteRequest {
    Format format = Format::Csv;
    csv::ExportOptions options;
    csv::Progress progress;  // called with k once k * 1000 beat rows are written
    /// The file the recording was read from: never written, whatever the target's name.
    std::optional<fileio::FileIdentity> input;
    /// The permission bits a new output may have (the umask applies too): those of the
    /// file it was made from (ReadResult::mode), or for a table made from several files
    /// the & of all their modes, so that an output is never more readable than a recording
    /// it holds. A replaced output keeps its own mode.
    std::uint32_t mode = 0666;
    /// The folder the recording was read from (ReadResult::folder), or one opened once for
    /// the outputs: a target in it is created through it, not by its path again.
    fileio::Folder folder;
    /// Refuse a FIFO or socket target (a name the program chose); one the user named is
    /// opened as it is.
    bool refuse_fifo = false;
    bool sync = true;  // make the output durable before it takes the target's place
    /// For convert_file: every beat of the recording, however many, instead of the first
    /// MAX_BEATS. The beats then go from the input to the output a run at a time, without
    /// the beat table, so memory stays the same whatever the length of the recording; the
    /// output is byte for byte what the table gives for a recording that fits in it. The
    /// Recording passed in gets the header and patient fields and an empty beat table.
    bool all_beats = false;
    /// For convert_file to a file: leave the complete output in Conversion::staged instead
    /// of putting it in place, so that a group of outputs is made durable together by
    /// commit(), with one sync per file system instead of one per file.
    bool stage = false;
};

/// Sets what a write of a recording takes from its read: the file never to overwrite, the
/// mode a new output keeps to, the folder an output beside the input is made through.
void made_from(const ReadResult& read, WriteRequest& request);

/// Writes `rec` in the request's format to `target`, which holds either what it held
/// before or the complete output, never anything between.
Result write(const recording::Recording& rec, const std::filesystem::path& target,
             const WriteRequest& request);

/// The protections of an output that the window makes itself (the tachogram's image).
struct BytesRequest {
    /// The file the recording was read from: never written, whatever the target's name.
    std::optional<FileIdentity> input;
    bool refuse_fifo = false;  // as WriteRequest::refuse_fifo
    bool sync = true;
    /// As WriteRequest::mode: the permission bits a new file may have (the umask applies
    /// too), so that an output is never more readable than the recordings it shows.
    std::uint32_t mode = 0666;
};

/// Writes `bytes`, made whole in memory by their producer, to `target` with write's
/// guarantees: the target holds what it held before or all of `bytes`, the recording's own
/// file is refused by whatever name, and a failure is reported as a Problem.
Result write_bytes(std::string_view bytes, const std::filesystem::path& target,
                   const BytesRequest& request);

/// Hands out the next beats of a recording into the two spans (of equal size) and returns
/// how many; fewer than asked means there are no more.
using BeatSource = std::function<std::size_t(std::span<std::int32_t> rr_interval,
                                             std::span<std::int32_t> beat_class)>;

/// Writes the recording whose header and patient record are in `rec` (its beat table is not
/// used) and whose beats `beats` hands out, however many, as write() writes a table: the
/// same bytes for the same beats, under the same guarantees.
Result write_runs(const recording::Recording& rec, const BeatSource& beats,
                  const std::filesystem::path& target, const WriteRequest& request);

/// The bytes of the output in memory (`out` is replaced), for standard output: written
/// there only once complete, so that a failure sends nothing.
Result write_to_memory(const recording::Recording& rec, const WriteRequest& request,
                       std::string& out);

/// One input converted to one target, or to standard output when `target` is empty (then
/// all at once once complete, or nothing: with all_beats the output waits in an unnamed
/// temporary file, otherwise in memory).
struct Conversion {
    ReadResult read;
    Result written;  // not tried when the read failed
    /// With WriteRequest::stage: the complete output, written but not yet in place.
    fileio::StagedOutput staged;

    bool ok() const { return read.result && written; }
};

Conversion convert_file(const std::filesystem::path& input,
                        const std::optional<std::filesystem::path>& target, WriteRequest request,
                        recording::Recording& rec);

/// Puts a group of staged outputs in place once they are durable (one sync per file system
/// they lie on), and syncs the folders that received their names; one result per output,
/// in order. The group is emptied. An output that cannot be made durable or renamed fails,
/// and its target keeps what it held. With `run` (and `tags`, see fileio::commit_staged),
/// an output that would replace another output of the same run fails
/// (fileio::Errc::replaces_run_output) and the first keeps its place.
std::vector<Result> commit(std::span<fileio::StagedOutput> staged,
                           fileio::RunOutputs* run = nullptr,
                           std::span<const std::size_t> tags = {});

}  // namespace rr::convert
