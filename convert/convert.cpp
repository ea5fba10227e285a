#include "convert/convert.h"

#include <cmath>
#include <new>
#include <optional>
#include <span>
#include <streambuf>
#include <utility>
#include <vector>

#include "fileio/errors.h"
#include "fileio/input_file.h"
#include "fileio/output_file.h"
#include "fileio/process.h"
#include "fileio/same_file.h"

namespace rr::convert {

namespace {

using recording::BeatStreamEnd;
using recording::Region;

// Collects the whole output in one string, grown in place (no copy at the end).
class StringOut final : public std::streambuf {
public:
    explicit StringOut(std::string& s) : s_(s) {}

protected:
    int_type overflow(int_type ch) override {
        if (!traits_type::eq_int_type(ch, traits_type::eof())) {
            s_.push_back(traits_type::to_char_type(ch));
        }
        return traits_type::not_eof(ch);
    }
    std::streamsize xsputn(const char* p, std::streamsize n) override {
        s_.append(p, static_cast<std::size_t>(n));
        return n;
    }

private:
    std::string& s_;
};

// Room for the usual output at once: rows of up to 25 bytes (a full name, CR LF) and the
// patient lines.
std::size_t expected_size(const recording::Recording& rec) {
    return static_cast<std::size_t>(recording::beats_in_table(rec.beats)) * 25 +
           std::size_t{23} * 64;
}

Result output_failure(const fileio::WriteResult& w) {
    if (w.error == fileio::Errc::would_overwrite_input) {
        return {Problem::WouldOverwriteInput, {}};
    }
    if (w.error == fileio::Errc::not_regular_file) {
        return {Problem::OutputNotRegular, {}};
    }
    return {w.step == fileio::WriteStep::Open ? Problem::CannotCreateOutput : Problem::WriteFailed,
            w.error};
}

// Writes what `produce` produces to `target` under the request's protections. `produced`
// is what the producer found when it gave up.
Result write_produced(const std::filesystem::path& target, const WriteRequest& request,
                      const fileio::Producer& produce, const Result& produced,
                      fileio::StagedOutput* staged = nullptr) {
    fileio::WriteOptions options;
    options.protect = request.input;
    options.refuse_fifo = request.refuse_fifo;
    options.sync = request.sync;
    options.mode = request.mode;
    options.folder = request.folder;
    try {
        const fileio::WriteResult w = request.stage && staged != nullptr
                                          ? fileio::stage_file(target, produce, options, *staged)
                                          : fileio::write_file(target, produce, options);
        if (w.step == fileio::WriteStep::Produce) {
            return produced;
        }
        return w ? Result{} : output_failure(w);
    } catch (const std::bad_alloc&) {
        // The temporary file went with the writer.
        return {Problem::OutOfMemory, {}};
    }
}

// Beats decoded per run of a streamed conversion: small enough to stay in the cache between
// their decoding and their rows.
constexpr std::size_t kRunBeats = 4096;

// The rows of every beat that `beats` still has, through the format's row writer. Gives up
// at an invalid operation (`produced` says so), and stops early when the stream has failed:
// the writer of the output then reports the failed write.
bool stream_rows(std::ostream& out, const recording::Recording& rec, const BeatSource& beats,
                 const WriteRequest& request, Result& produced) {
    const auto rows = format_row(request.format).rows(out, rec, request.options, request.progress);
    std::vector<std::int32_t> rr_interval(kRunBeats);
    std::vector<std::int32_t> beat_class(kRunBeats);
    for (;;) {
        const std::size_t n = beats(rr_interval, beat_class);
        const recording::BeatRun run{std::span(rr_interval).first(n),
                                     std::span(beat_class).first(n)};
        if (!rows->add(run)) {
            rows->finish();
            produced = {Problem::InvalidOperation, {}};
            return false;
        }
        if (n < kRunBeats || !out) {
            break;
        }
    }
    rows->finish();
    return true;
}

// convert_file with WriteRequest::all_beats: the header and patient block first, then the
// beats from the input straight to the output. The read's warnings come last, once the
// whole stream has been read, so they are those that a read into the table gives.
Conversion convert_streamed(const std::filesystem::path& input,
                            const std::optional<std::filesystem::path>& target,
                            WriteRequest request, recording::Recording& rec) {
    Conversion c;
    bool reading = true;
    try {
        fileio::InputFile file;
        if (const auto e = fileio::open_input(input, file)) {
            c.read.result = input_failure(e);
            return c;
        }
        c.read.input = file.identity;
        c.read.mode = file.mode;
        c.read.folder = file.folder;
        c.read.report = recording::read_rr_header_and_patient(*file.stream, rec);
        recording::BeatStreamReader beats(*file.stream, rec.header);
        made_from(c.read, request);
        reading = false;

        Result produced;
        const BeatSource source = [&](std::span<std::int32_t> rr, std::span<std::int32_t> cls) {
            return beats.read(rr, cls);
        };
        const fileio::Producer produce = [&](std::ostream& out) {
            return stream_rows(out, rec, source, request, produced);
        };
        if (target) {
            c.written = write_produced(*target, request, produce, produced, &c.staged);
        } else if (fileio::standard_output_file() == c.read.input) {
            c.written = {Problem::WouldOverwriteInput, {}};
        } else {
            // Not in memory, which would grow with the recording: the output waits in an
            // unnamed temporary file until it is complete.
            const fileio::WriteResult w = fileio::write_standard_output_spooled(produce);
            if (w.step == fileio::WriteStep::Produce) {
                c.written = produced;
            } else if (!w) {
                c.written = {Problem::WriteFailed, w.error};
            }
        }
        // Whatever stopped the output (a failure, or an output never begun), the stream is
        // read to its end to tell how it ends.
        beats.skip_to_end();
        c.read.report.beat_stream = beats.end();
        c.read.beats = beats.beats();
        c.read.warnings = warnings_of(c.read.report, rec.header, c.read.beats);
    } catch (const std::bad_alloc&) {
        if (reading) {
            c.read.result = {Problem::OutOfMemory, {}};
        } else if (c.written) {
            c.written = {Problem::OutOfMemory, {}};
        }
    }
    return c;
}

}  // namespace

Result input_failure(const std::error_code& e) {
    return e == fileio::Errc::not_regular_file ? Result{Problem::InputNotRegular, {}}
                                               : Result{Problem::CannotOpenInput, e};
}

namespace {

// The length of intervals summing to `units` in whole seconds, rounded; -1 where the
// calibration gives none (not a finite number, negative, or beyond a count of seconds).
std::int64_t length_s(std::int64_t units, float ms_per_rr_unit) {
    // Decided on the value's class first: a signalling not-a-number must not meet arithmetic.
    if (!std::isfinite(ms_per_rr_unit)) {
        return -1;
    }
    const double seconds = static_cast<double>(units) * double{ms_per_rr_unit} / 1000.0;
    if (!(seconds >= 0) || seconds >= 9.2e18) {
        return -1;
    }
    return std::llround(seconds);
}

// The format has no signature, so a text or a CSV opened by mistake reads without a fault.
// What gives it away: no beat and no end mark (the stream starts outside the file, or no
// word in it is a beat), or a calibration that no recorder writes (sampling rates of 10 Hz
// to 10 kHz).
bool looks_like_rr_file(const recording::ReadReport& report,
                        const recording::RecordingHeader& header, std::int64_t beats) {
    if (beats == 0 && report.beat_stream != BeatStreamEnd::EndMark) {
        return false;
    }
    const double ms = header.ms_per_rr_unit;
    return std::isfinite(ms) && ms >= 0.1 && ms <= 100.0;
}

}  // namespace

std::vector<Warning> warnings_of(const recording::ReadReport& report,
                                 const recording::RecordingHeader& header, std::int64_t beats) {
    std::vector<Warning> w;
    if (report.header == Region::Missing) {
        // An empty file: saying also that it has no beats and no patient block adds nothing.
        w.push_back({WarningKind::NotAnRrFile});
        w.push_back({WarningKind::EmptyFile});
        return w;
    }
    if (!looks_like_rr_file(report, header, beats)) {
        w.push_back({WarningKind::NotAnRrFile});
    }
    if (report.header == Region::Cut) {
        w.push_back({WarningKind::HeaderCut});
    }
    switch (report.beat_stream) {
        case BeatStreamEnd::EndOfFile:
            w.push_back({WarningKind::NoEndMark});
            break;
        case BeatStreamEnd::OutsideFile:
            w.push_back({WarningKind::BeatStreamOutsideFile, header.heading_size});
            break;
        case BeatStreamEnd::MaxBeats:
            if (report.beats_left_out) {
                w.push_back({WarningKind::BeatsLeftOut, recording::MAX_BEATS, report.total_beats,
                             length_s(report.total_units, header.ms_per_rr_unit),
                             length_s(report.table_units, header.ms_per_rr_unit)});
            }
            break;
        case BeatStreamEnd::EndMark:
            break;
    }
    if (report.patient == Region::Cut) {
        w.push_back({WarningKind::PatientCut, header.patient_info_offset});
    } else if (report.patient == Region::Missing) {
        w.push_back({header.patient_info_offset < 0 ? WarningKind::PatientOffsetNegative
                                                    : WarningKind::PatientPastEnd,
                     header.patient_info_offset});
    }
    return w;
}

ReadResult read(const std::filesystem::path& input, recording::Recording& rec) {
    ReadResult r;
    try {
        fileio::InputFile file;
        if (const auto e = fileio::open_input(input, file)) {
            r.result = input_failure(e);
            return r;
        }
        r.input = file.identity;
        r.mode = file.mode;
        r.folder = std::move(file.folder);
        r.report = recording::read_rr_file(*file.stream, rec);
        r.beats = recording::beats_in_table(rec.beats);
        r.warnings = warnings_of(r.report, rec.header, r.beats);
    } catch (const std::bad_alloc&) {
        r.result = {Problem::OutOfMemory, {}};
    }
    return r;
}

namespace {

Result write_table(const recording::Recording& rec, const std::filesystem::path& target,
                   const WriteRequest& request, fileio::StagedOutput* staged) {
    const Writer writer = format_row(request.format).write;
    Result produced;
    const fileio::Producer produce = [&](std::ostream& out) {
        if (const csv::ExportResult e = writer(out, rec, request.options, request.progress); !e) {
            produced = {Problem::InvalidOperation, {}};
            return false;
        }
        return true;
    };
    return write_produced(target, request, produce, produced, staged);
}

}  // namespace

void made_from(const ReadResult& read, WriteRequest& request) {
    request.input = read.input;
    request.mode = read.mode;
    // An output given a folder of its own (-o) is made through that one.
    if (!request.folder.is_open()) {
        request.folder = read.folder;
    }
}

Result write(const recording::Recording& rec, const std::filesystem::path& target,
             const WriteRequest& request) {
    return write_table(rec, target, request, nullptr);
}

Result write_bytes(std::string_view bytes, const std::filesystem::path& target,
                   const BytesRequest& request) {
    WriteRequest rules;
    rules.input = request.input;
    rules.refuse_fifo = request.refuse_fifo;
    rules.sync = request.sync;
    rules.mode = request.mode;
    const fileio::Producer produce = [bytes](std::ostream& out) {
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return true;
    };
    // The producer never gives up, so no result of its own is needed.
    return write_produced(target, rules, produce, Result{});
}

std::optional<FileIdentity> identify(const std::filesystem::path& path) {
    FileIdentity found;
    if (fileio::identify(path, found)) {
        return std::nullopt;
    }
    return found;
}

Result write_runs(const recording::Recording& rec, const BeatSource& beats,
                  const std::filesystem::path& target, const WriteRequest& request) {
    Result produced;
    const fileio::Producer produce = [&](std::ostream& out) {
        return stream_rows(out, rec, beats, request, produced);
    };
    return write_produced(target, request, produce, produced);
}

Result write_to_memory(const recording::Recording& rec, const WriteRequest& request,
                       std::string& out) {
    try {
        out.clear();
        out.reserve(expected_size(rec));
        StringOut sink(out);
        std::ostream stream(&sink);
        const csv::ExportResult e =
            format_row(request.format).write(stream, rec, request.options, request.progress);
        if (!e) {
            return {Problem::InvalidOperation, {}};
        }
        if (!stream) {
            return {Problem::OutOfMemory, {}};
        }
    } catch (const std::bad_alloc&) {
        return {Problem::OutOfMemory, {}};
    }
    return {};
}

Conversion convert_file(const std::filesystem::path& input,
                        const std::optional<std::filesystem::path>& target, WriteRequest request,
                        recording::Recording& rec) {
    if (request.all_beats) {
        return convert_streamed(input, target, std::move(request), rec);
    }
    Conversion c;
    c.read = read(input, rec);
    if (!c.read.result) {
        return c;
    }
    made_from(c.read, request);
    if (target) {
        c.written = write_table(rec, *target, request, &c.staged);
        return c;
    }
    // Standard output appended to the input (">> in.hrv") would add text to the recording.
    if (fileio::standard_output_file() == c.read.input) {
        c.written = {Problem::WouldOverwriteInput, {}};
        return c;
    }
    std::string bytes;
    c.written = write_to_memory(rec, request, bytes);
    if (c.written) {
        if (const auto e = fileio::write_standard_output(bytes)) {
            c.written = {Problem::WriteFailed, e};
        }
    }
    return c;
}

std::vector<Result> commit(std::span<fileio::StagedOutput> staged, fileio::RunOutputs* run,
                           std::span<const std::size_t> tags) {
    std::vector<Result> results;
    results.reserve(staged.size());
    for (const fileio::WriteResult& w : fileio::commit_staged(staged, run, tags)) {
        results.push_back(w ? Result{} : output_failure(w));
    }
    return results;
}

}  // namespace rr::convert
