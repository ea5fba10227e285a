#include "cli/convert.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <system_error>

#include "cli/messages.h"
#include "export/csv_writer.h"
#include "export/series_writer.h"
#include "recording/rr_reader.h"

namespace rr::cli {

namespace {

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
    return static_cast<std::size_t>(rec.beats.beat_count) * 25 + 23 * 64;
}

// A FIFO or socket standing where an auto-save name points: opening it for writing would
// wait for a reader that nobody started, and the whole run with it. An OUTPUT named with -o
// is the user's choice and is opened as it is (a reader may be about to come).
bool names_a_fifo(const std::string& path) {
    std::error_code ignored;
    const auto type = std::filesystem::status(path, ignored).type();
    return type == std::filesystem::file_type::fifo || type == std::filesystem::file_type::socket;
}

}  // namespace

csv::Producer producer_for(const CliArgs& args, const recording::Recording& rec) {
    return [&args, &rec](std::ostream& out) -> csv::ExportResult {
        switch (args.format) {
            case OutputFormat::Rr:
                return csv::write_rr_series(out, rec);
            case OutputFormat::TimeRr:
                return csv::write_time_rr_series(out, rec, args.options);
            case OutputFormat::Csv:
                break;
        }
        return csv::write_csv(out, rec, args.options);
    };
}

int write_stdout(std::string_view bytes) {
    errno = 0;
    const std::size_t put = std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    if (put != bytes.size()) {
        return errno != 0 ? errno : EIO;
    }
    if (std::fflush(stdout) != 0) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

Outcome convert_one(const Job& job, const CliArgs& args, recording::Recording& rec) {
    Outcome o;
    if (!job.refusal.empty()) {
        o.messages = message_line(job.input, job.refusal);
        return o;
    }
    csv::InputFile in = csv::open_input(job.input);
    if (!in.result) {
        o.messages = message_line(job.input, failure_reason(in.result, Stage::Input, job.output));
        return o;
    }
    const recording::ReadReport report = recording::read_rr_file(*in.stream, rec);
    in.stream.reset();
    o.beats = rec.beats.beat_count;
    if (!args.quiet) {
        for (const std::string& w : read_warnings(report, rec.header)) {
            o.messages += message_line(job.input, w);
        }
    }

    const csv::Producer produce = producer_for(args, rec);
    csv::ExportResult result;
    if (job.to_stdout) {
        // Held back until the conversion is complete: a failure writes nothing there.
        std::string bytes;
        bytes.reserve(expected_size(rec));
        StringOut sink(bytes);
        std::ostream buffer(&sink);
        result = produce(buffer);
        if (result && !buffer) {
            o.messages += message_line(job.input, "out of memory for standard output");
            return o;
        }
        if (result) {
            if (const int e = write_stdout(bytes); e != 0) {
                o.messages +=
                    message_line(job.input, "write error on standard output: " + system_reason(e));
                return o;
            }
        }
    } else if (!args.output && names_a_fifo(job.output)) {
        result = {csv::ErrorKind::NotRegularFile, 0, job.output};
    } else {
        result = csv::write_file(job.output, produce);
    }
    if (!result) {
        o.messages += message_line(job.input, failure_reason(result, Stage::Output, job.output));
        return o;
    }
    o.ok = true;
    return o;
}

}  // namespace rr::cli
