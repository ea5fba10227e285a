/*
 * Reads one recording file whole and analyses its heart-rate variability without keeping its
 * beats: the header and patient record go into a Recording, then the beat stream is decoded in
 * runs handed to the analyser one by one. Report, beat count and warnings come only after the
 * stream ends, since they depend on how it ended.
 */
#include "convert/analyse.h"

#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "convert/recording_storage.h"
#include "fileio/input_file.h"
#include "recording/rr_reader.h"

namespace rr::convert {

namespace {

// Beats decoded per run: small enough to stay in the cache between decoding and analysis.
constexpr std::size_t kRunBeats = 4096;

}  // namespace

Analysed analyse(const std::filesystem::path& input, recording::Recording& rec) {
    Analysed a;
    try {
        fileio::InputFile file;
        if (const auto e = fileio::open_input(input, file)) {
            a.read.result = input_failure(e);
            return a;
        }
        a.read.input = file.identity;
        a.read.mode = file.mode;
        a.read.folder = std::move(file.folder);
        a.read.report = recording::read_rr_header_and_patient(*file.stream, rec);
        recording::BeatStreamReader beats(*file.stream, rec.header);
        hrv::Analyser analyser(rec.header.ms_per_rr_unit);
        std::vector<std::int32_t> rr_interval(kRunBeats);
        std::vector<std::int32_t> beat_class(kRunBeats);
        // A run shorter than kRunBeats is the last: 10000 beats come as 4096, 4096, 1808, while
        // 8192 beats come as 4096, 4096, 0, with the empty run still passed to the analyser before
        // the loop stops.
        for (;;) {
            const std::size_t n = beats.read(rr_interval, beat_class);
            analyser.add({std::span(rr_interval).first(n), std::span(beat_class).first(n)});
            if (n < kRunBeats) {
                break;
            }
        }
        a.read.report.beat_stream = beats.end();
        a.read.beats = beats.beats();
        a.read.warnings = warnings_of(a.read.report, rec.header, a.read.beats);
        a.header = rec.header;
        a.patient_id = rec.patient.id.text();
        a.testdt = rec.patient.testdt.text();
        a.st_tim = rec.patient.st_tim.text();
        a.analysis = analyser.finish();
    } catch (const std::bad_alloc&) {
        // Cleared whole, so a failure carries no partly filled header, analysis or patient text.
        a = Analysed{};
        a.read.result = {Problem::OutOfMemory, {}};
    }
    return a;
}

Analysed analyse(const std::filesystem::path& input) {
    try {
        const RecordingPtr rec = make_recording();
        return analyse(input, *rec);
    } catch (const std::bad_alloc&) {
        Analysed a;
        a.read.result = {Problem::OutOfMemory, {}};
        return a;
    }
}

}  // namespace rr::convert
