// The largest input, a recording of MAX_BEATS beats (about 5 MB of CSV with full class
// names), through each step of a conversion. The file benchmarks skip fsync on both sides,
// so they compare the work of the writer with that of the page cache alone.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "bench/scratch_dir.h"
#include "convert/convert.h"
#include "convert/formats.h"
#include "export/csv_writer.h"
#include "export/row_writer.h"
#include "recording/rr_reader.h"
#include "tools/hrv_builder.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using rr::bench::ScratchDir;
using rr::recording::Recording;

constexpr rr::csv::ExportOptions kOptions{.label_style = 1, .include_patient = 1};

// A day of beats: intervals around 800 ms with some spread, mostly normal beats and a few
// ectopic ones, from a fixed seed so that every run writes the same bytes.
std::string max_beats_file() {
    rr::tools::HrvContent content;
    content.ms_per_rr_unit = 7.8125f;
    content.patient[0] = "24h Holter";
    content.patient[2] = "DOE, JANE";
    content.words.reserve(rr::recording::MAX_BEATS);
    std::uint32_t seed = 12345;
    for (std::int32_t i = 0; i < rr::recording::MAX_BEATS; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const int rr = 70 + static_cast<int>((seed >> 8) % 60);
        const int cls = (seed >> 24) % 50 == 0 ? 2 : (seed >> 24) % 70 == 1 ? 4 : 0;
        content.words.push_back(rr::tools::beat_word(rr, cls));
    }
    return rr::tools::hrv_bytes(content);
}

const std::string& file_bytes() {
    static const std::string bytes = max_beats_file();
    return bytes;
}

const Recording& loaded_recording() {
    static const std::unique_ptr<Recording> rec = [] {
        auto r = std::make_unique<Recording>();
        std::istringstream in(file_bytes(), std::ios::binary);
        rr::recording::read_rr_file(in, *r);
        if (r->beats.beat_count != rr::recording::MAX_BEATS) {
            throw std::runtime_error("the benchmark recording is not full");
        }
        return r;
    }();
    return *rec;
}

const std::string& csv_bytes() {
    static const std::string bytes = [] {
        std::ostringstream out(std::ios::binary);
        (void)rr::csv::write_csv(out, loaded_recording(), kOptions);
        return out.str();
    }();
    return bytes;
}

void BM_ReadMaxBeatsFile(benchmark::State& state) {
    const std::string& bytes = file_bytes();
    auto rec = std::make_unique<Recording>();
    for (auto _ : state) {
        std::istringstream in(bytes, std::ios::binary);
        benchmark::DoNotOptimize(rr::recording::read_rr_file(in, *rec));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadMaxBeatsFile)->Unit(benchmark::kMillisecond);

// A fixed block of memory as the stream's target, reused by every iteration, so that what
// is timed is the writer and not the growth of a string.
class MemorySink : public std::streambuf {
public:
    explicit MemorySink(std::size_t capacity) : bytes_(capacity) { rewind(); }
    void rewind() { setp(bytes_.data(), bytes_.data() + bytes_.size()); }
    std::size_t size() const { return static_cast<std::size_t>(pptr() - pbase()); }

private:
    std::vector<char> bytes_;
};

void BM_WriteCsvToMemory(benchmark::State& state) {
    const Recording& rec = loaded_recording();
    MemorySink sink(2 * csv_bytes().size());
    std::ostream out(&sink);
    for (auto _ : state) {
        sink.rewind();
        benchmark::DoNotOptimize(rr::csv::write_csv(out, rec, kOptions));
        if (sink.size() != csv_bytes().size()) {
            state.SkipWithError("the CSV did not fit the memory sink");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(csv_bytes().size()));
}
BENCHMARK(BM_WriteCsvToMemory)->Unit(benchmark::kMillisecond);

// The same into a fresh std::ostringstream, as the tests write: mostly the cost of the
// string that grows under it.
void BM_WriteCsvToStringStream(benchmark::State& state) {
    const Recording& rec = loaded_recording();
    for (auto _ : state) {
        std::ostringstream out(std::ios::binary);
        benchmark::DoNotOptimize(rr::csv::write_csv(out, rec, kOptions));
        benchmark::DoNotOptimize(out.tellp());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(csv_bytes().size()));
}
BENCHMARK(BM_WriteCsvToStringStream)->Unit(benchmark::kMillisecond);

// Each format's row writer, made and handed the whole beat table of the same recording as
// one run, into the memory sink: what the formats cost against one another, without the
// file, the reading or the process around them. time-rr forms more per beat than the CSV
// (the running time in seconds, a class without padding); what a user feels of that is
// measured on whole processes by bench/cli_bench.sh time-rr.
void BM_RowsToMemory(benchmark::State& state, rr::convert::Format format) {
    const Recording& rec = loaded_recording();
    const rr::convert::FormatRow& row = rr::convert::format_row(format);
    const rr::csv::Progress no_progress;
    const std::size_t expected = [&] {
        std::ostringstream whole(std::ios::binary);
        (void)row.write(whole, rec, kOptions, no_progress);
        return whole.str().size();
    }();
    const rr::recording::BeatRun beats = rr::recording::table_beats(rec.beats);
    MemorySink sink(2 * expected);
    std::ostream out(&sink);
    for (auto _ : state) {
        sink.rewind();
        out.clear();
        const std::unique_ptr<rr::csv::RowWriter> writer =
            row.rows(out, rec, kOptions, no_progress);
        if (!writer->add(beats)) {
            state.SkipWithError("a row was an invalid operation");
            break;
        }
        writer->finish();
        if (!out || sink.size() != expected) {
            state.SkipWithError("the rows differ in length from the table writer's");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(expected));
}
BENCHMARK_CAPTURE(BM_RowsToMemory, csv, rr::convert::Format::Csv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowsToMemory, rr, rr::convert::Format::Rr)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowsToMemory, time_rr, rr::convert::Format::TimeRr)
    ->Unit(benchmark::kMillisecond);

// The baseline: the same number of bytes, already formed, in one write() to a file.
void BM_BaselineOneWrite(benchmark::State& state) {
    const std::string& csv = csv_bytes();
    ScratchDir dir;
    const fs::path target = dir / "baseline.csv";
    for (auto _ : state) {
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 || ::write(fd, csv.data(), csv.size()) != static_cast<ssize_t>(csv.size()) ||
            ::close(fd) != 0) {
            state.SkipWithError("the baseline write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(csv.size()));
}
BENCHMARK(BM_BaselineOneWrite)->Unit(benchmark::kMillisecond);

// The conversion of a loaded recording, as auto save and Save As do it, without fsync.
void BM_ConvertToFile(benchmark::State& state) {
    const Recording& rec = loaded_recording();
    ScratchDir dir;
    const fs::path target = dir / "recording.csv";
    rr::convert::WriteRequest request;
    request.options = kOptions;
    request.sync = false;
    for (auto _ : state) {
        if (!rr::convert::write(rec, target, request)) {
            state.SkipWithError("write failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(csv_bytes().size()));
}
BENCHMARK(BM_ConvertToFile)->Unit(benchmark::kMillisecond);

// All that the command line does for one file: read it, then write its CSV.
void BM_ReadAndConvertToFile(benchmark::State& state) {
    const std::string& bytes = file_bytes();
    auto rec = std::make_unique<Recording>();
    ScratchDir dir;
    const fs::path target = dir / "recording.csv";
    rr::convert::WriteRequest request;
    request.options = kOptions;
    request.sync = false;
    for (auto _ : state) {
        std::istringstream in(bytes, std::ios::binary);
        rr::recording::read_rr_file(in, *rec);
        if (!rr::convert::write(*rec, target, request)) {
            state.SkipWithError("write failed");
            break;
        }
    }
}
BENCHMARK(BM_ReadAndConvertToFile)->Unit(benchmark::kMillisecond);

// A recording of `beats` beats, like max_beats_file's, on disk for convert_file.
std::string recording_of(std::int64_t beats) {
    rr::tools::HrvContent content;
    content.patient[2] = "DOE, JANE";
    std::uint32_t seed = 12345;
    content.words.reserve(static_cast<std::size_t>(beats));
    for (std::int64_t i = 0; i < beats; ++i) {
        seed = seed * 1664525u + 1013904223u;
        content.words.push_back(rr::tools::beat_word(70 + static_cast<int>((seed >> 8) % 60), 0));
    }
    return rr::tools::hrv_bytes(content);
}

// The whole of convert_file for one recording on disk, without fsync: through the beat
// table (a recording of at most MAX_BEATS) or streamed (--all-beats), for recordings of
// Arg beats. The time per beat should not grow with the length.
void convert_file_of(benchmark::State& state, bool all_beats) {
    const std::int64_t beats = state.range(0);
    ScratchDir dir;
    const fs::path input = dir / "in.hrv";
    const std::string bytes = recording_of(beats);
    {
        const int fd = ::open(input.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (fd < 0 ||
            ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
            ::close(fd) != 0) {
            state.SkipWithError("cannot write the recording");
            return;
        }
    }
    auto rec = std::make_unique<Recording>();
    rr::convert::WriteRequest request;
    request.options = kOptions;
    request.sync = false;
    request.all_beats = all_beats;
    for (auto _ : state) {
        if (!rr::convert::convert_file(input, dir / "out.csv", request, *rec).ok()) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * beats);
}

void BM_ConvertFileThroughTable(benchmark::State& state) {
    convert_file_of(state, false);
}
BENCHMARK(BM_ConvertFileThroughTable)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_ConvertFileStreamed(benchmark::State& state) {
    convert_file_of(state, true);
}
BENCHMARK(BM_ConvertFileStreamed)->Arg(200000)->Arg(1200000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
