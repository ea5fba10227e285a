// The HRV summary and segment table of a 24-hour recording (about 100000 beats, 288
// segments) and of a 7-day one, from the file in the page cache: the whole analysis as
// convert::analyse does it, the reading of every beat alone, and the analysis of beats
// already in memory. The CPU time per recording is the figure (the summary's share is the
// analysis less the reading).

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/scratch_dir.h"
#include "convert/analyse.h"
#include "convert/recording_storage.h"
#include "fileio/input_file.h"
#include "hrv/analyser.h"
#include "recording/rr_reader.h"
#include "tools/hrv_builder.h"
#include "tools/rhythm_model.h"

#include <benchmark/benchmark.h>

namespace {

namespace fs = std::filesystem;

constexpr float kMsPerUnit = 7.8125f;

enum Length { Day = 0, Week = 1 };

// A synthetic Holter rhythm of one day or seven, with ectopic beats, artifacts and markers.
std::string recording_bytes(Length length) {
    rr::tools::RhythmParameters p;
    p.beats = length == Day ? 100000 : 700000;
    p.seed = 19;
    p.heart_rate = 77;  // 100000 beats in about 24 hours
    p.ve_per_hour = 20;
    p.sve_per_hour = 10;
    p.artifacts_per_hour = 2;
    p.markers_per_hour = 0.5;
    rr::tools::HrvContent content;
    content.ms_per_rr_unit = kMsPerUnit;
    content.words = rr::tools::synthesise_rhythm(p, kMsPerUnit);
    content.patient[6] = "BENCH-1";
    return rr::tools::hrv_bytes(content);
}

struct Files {
    rr::bench::ScratchDir dir;
    fs::path path[2];

    Files() {
        for (const Length l : {Day, Week}) {
            path[l] = dir / (l == Day ? "day.hrv" : "week.hrv");
            std::ofstream(path[l], std::ios::binary) << recording_bytes(l);
        }
    }
};

const fs::path& file(Length l) {
    static const Files files;
    return files.path[l];
}

// The beats of a file, decoded once, for the analysis without the reading.
struct Beats {
    float ms_per_rr_unit = 0;
    std::vector<std::int32_t> rr_interval;
    std::vector<std::int32_t> beat_class;
};

Beats decoded(Length l) {
    Beats b;
    const auto rec = rr::convert::make_recording();
    rr::fileio::InputFile in;
    if (rr::fileio::open_input(file(l), in)) {
        throw std::runtime_error("cannot open the benchmark recording");
    }
    (void)rr::recording::read_rr_header_and_patient(*in.stream, *rec);
    b.ms_per_rr_unit = rec->header.ms_per_rr_unit;
    rr::recording::BeatStreamReader beats(*in.stream, rec->header);
    std::vector<std::int32_t> rr(4096);
    std::vector<std::int32_t> cls(4096);
    for (std::size_t n = 4096; n == 4096;) {
        n = beats.read(rr, cls);
        b.rr_interval.insert(b.rr_interval.end(), rr.begin(), rr.begin() + static_cast<long>(n));
        b.beat_class.insert(b.beat_class.end(), cls.begin(), cls.begin() + static_cast<long>(n));
    }
    return b;
}

void set_counters(benchmark::State& state, const rr::hrv::Analysis& a) {
    state.counters["beats"] = static_cast<double>(a.summary.beats);
    state.counters["segments"] = static_cast<double>(a.segments.size());
    state.counters["spectral"] = static_cast<double>(a.summary.spectral_segments.value_or(0));
}

// The whole analysis of a file, as the window, hrv2csv and Python call it.
void BM_AnalyseFile(benchmark::State& state, Length l) {
    const fs::path& path = file(l);
    rr::convert::Analysed a;
    for (auto _ : state) {
        a = rr::convert::analyse(path);
        if (!a.ok()) {
            state.SkipWithError("the benchmark recording could not be read");
            break;
        }
        benchmark::DoNotOptimize(a);
    }
    set_counters(state, a.analysis);
}
BENCHMARK_CAPTURE(BM_AnalyseFile, day, Day)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalyseFile, week, Week)->Unit(benchmark::kMillisecond);

// Reading alone: the header, the patient block and every beat, decoded and dropped, through
// the same input layer and the same Recording as the analysis.
void BM_ReadFile(benchmark::State& state, Length l) {
    const fs::path& path = file(l);
    std::vector<std::int32_t> rr(4096);
    std::vector<std::int32_t> cls(4096);
    std::int64_t beats_read = 0;
    for (auto _ : state) {
        const auto rec = rr::convert::make_recording();
        rr::fileio::InputFile in;
        if (rr::fileio::open_input(path, in)) {
            state.SkipWithError("the benchmark recording could not be opened");
            break;
        }
        (void)rr::recording::read_rr_header_and_patient(*in.stream, *rec);
        rr::recording::BeatStreamReader beats(*in.stream, rec->header);
        for (std::size_t n = rr.size(); n == rr.size();) {
            n = beats.read(rr, cls);
            benchmark::DoNotOptimize(rr.data());
        }
        beats_read = beats.beats();
    }
    state.counters["beats"] = static_cast<double>(beats_read);
}
BENCHMARK_CAPTURE(BM_ReadFile, day, Day)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadFile, week, Week)->Unit(benchmark::kMillisecond);

// The analysis of beats already in memory, in runs as the file gives them.
void BM_AnalyseBeats(benchmark::State& state, Length l) {
    const Beats b = decoded(l);
    rr::hrv::Analysis a;
    for (auto _ : state) {
        rr::hrv::Analyser analyser(b.ms_per_rr_unit);
        for (std::size_t i = 0; i < b.rr_interval.size(); i += 4096) {
            const std::size_t n = std::min<std::size_t>(4096, b.rr_interval.size() - i);
            analyser.add(
                {std::span(b.rr_interval).subspan(i, n), std::span(b.beat_class).subspan(i, n)});
        }
        a = analyser.finish();
        benchmark::DoNotOptimize(a);
    }
    set_counters(state, a);
}
BENCHMARK_CAPTURE(BM_AnalyseBeats, day, Day)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_AnalyseBeats, week, Week)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
