#include "cli/convert.h"

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "cli/messages.h"
#include "export/csv_writer.h"
#include "export/series_writer.h"
#include "recording/rr_reader.h"

namespace rr::cli {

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
        std::ostringstream buffer(std::ios::out | std::ios::binary);
        result = produce(buffer);
        if (result && !buffer) {
            o.messages += message_line(job.input, "out of memory for standard output");
            return o;
        }
        if (result) {
            if (const int e = write_stdout(buffer.view()); e != 0) {
                o.messages +=
                    message_line(job.input, "write error on standard output: " + system_reason(e));
                return o;
            }
        }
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
