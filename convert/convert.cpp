#include "convert/convert.h"

#include <new>
#include <streambuf>

#include "fileio/errors.h"
#include "fileio/input_file.h"
#include "fileio/output_file.h"
#include "fileio/process.h"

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
    return static_cast<std::size_t>(recording::beats_in_table(rec.beats)) * 25 + 23 * 64;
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

}  // namespace

std::vector<Warning> warnings_of(const recording::ReadReport& report,
                                 const recording::RecordingHeader& header) {
    std::vector<Warning> w;
    if (report.header == Region::Missing) {
        // An empty file: saying also that it has no beats and no patient block adds nothing.
        w.push_back({WarningKind::EmptyFile});
        return w;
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
                w.push_back({WarningKind::BeatsLeftOut, recording::MAX_BEATS});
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
            r.result = e == fileio::Errc::not_regular_file
                           ? Result{Problem::InputNotRegular, {}}
                           : Result{Problem::CannotOpenInput, e};
            return r;
        }
        r.input = file.identity;
        r.report = recording::read_rr_file(*file.stream, rec);
        r.warnings = warnings_of(r.report, rec.header);
    } catch (const std::bad_alloc&) {
        r.result = {Problem::OutOfMemory, {}};
    }
    return r;
}

Result write(const recording::Recording& rec, const std::filesystem::path& target,
             const WriteRequest& request) {
    const Writer writer = format_spec(request.format).write;
    Result produced;
    const fileio::Producer produce = [&](std::ostream& out) {
        if (const csv::ExportResult e = writer(out, rec, request.options, request.progress); !e) {
            produced = {Problem::InvalidOperation, {}};
            return false;
        }
        return true;
    };
    fileio::WriteOptions options;
    options.protect = request.input;
    options.refuse_fifo = request.refuse_fifo;
    options.sync = request.sync;
    try {
        const fileio::WriteResult w = fileio::write_file(target, produce, options);
        if (w.step == fileio::WriteStep::Produce) {
            return produced;
        }
        return w ? Result{} : output_failure(w);
    } catch (const std::bad_alloc&) {
        // The temporary file went with the writer.
        return {Problem::OutOfMemory, {}};
    }
}

Result write_to_memory(const recording::Recording& rec, const WriteRequest& request,
                       std::string& out) {
    try {
        out.clear();
        out.reserve(expected_size(rec));
        StringOut sink(out);
        std::ostream stream(&sink);
        const csv::ExportResult e =
            format_spec(request.format).write(stream, rec, request.options, request.progress);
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
                        const std::optional<std::filesystem::path>& target,
                        WriteRequest request, recording::Recording& rec) {
    Conversion c;
    c.read = read(input, rec);
    if (!c.read.result) {
        return c;
    }
    request.input = c.read.input;
    if (target) {
        c.written = write(rec, *target, request);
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

}  // namespace rr::convert
