#pragma once

// The conversion pipeline that every face calls: read one recording, write it in one
// format to one target. It keeps every guarantee of the conversion in one place: only
// regular files are read; an output never replaces the file that was read, by whatever
// name; an output name never holds a partial file; every failure is reported, as a kind
// that each face words in its own language.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "convert/formats.h"
#include "export/csv_writer.h"
#include "fileio/file_identity.h"
#include "fileio/output_file.h"
#include "recording/recording.h"
#include "recording/rr_reader.h"

namespace rr::convert {

/// What went wrong, for the face to put in words.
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
    EmptyFile,              // nothing at all: a recording without beats
    HeaderCut,              // the header's missing fields read as zero
    NoEndMark,              // the beats up to the end of the file were taken
    BeatStreamOutsideFile,  // the beat stream starts before the file (value: heading_size)
    BeatsLeftOut,           // more than MAX_BEATS beats (value: MAX_BEATS); the tail is not read
    PatientCut,             // the patient block (value: its offset) is cut short
    PatientOffsetNegative,  // no patient block: its offset (value) is negative
    PatientPastEnd,         // no patient block: its offset (value) is at or past the end
};

struct Warning {
    WarningKind kind;
    std::int64_t value = 0;

    friend bool operator==(const Warning&, const Warning&) = default;
};

/// How a failure of fileio::open_input is reported: a file that is not a regular one, or
/// one that could not be opened (with the system's reason).
Result input_failure(const std::error_code& e);

/// The warnings of one read, in the order of the file: header, beats, patient block.
std::vector<Warning> warnings_of(const recording::ReadReport& report,
                                 const recording::RecordingHeader& header);

struct ReadResult {
    Result result;
    recording::ReadReport report;
    std::vector<Warning> warnings;
    fileio::FileIdentity input;  // the file that was read, for write's protection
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

/// Writes `rec` in the request's format to `target`, which holds either what it held
/// before or the complete output, never anything between.
Result write(const recording::Recording& rec, const std::filesystem::path& target,
             const WriteRequest& request);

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
/// they lie on); one result per output, in order. The group is emptied. An output that
/// cannot be made durable or renamed fails, and its target keeps what it held.
std::vector<Result> commit(std::span<fileio::StagedOutput> staged);

}  // namespace rr::convert
