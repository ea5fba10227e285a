/*
 * Reads every beat of one file a run at a time into compact per-beat arrays, through the same
 * input layer as read(). The header and patient record go into a scratch Recording, then runs of
 * kRunBeats go through BeatStreamReader until a run comes back short. The report, beat count and
 * warnings are then filled in as read() fills them. Running out of memory anywhere discards
 * everything read so far.
 */
#include "convert/stored_beats.h"

#include <new>
#include <span>

#include "convert/recording_storage.h"
#include "fileio/input_file.h"
#include "recording/beat_class.h"
#include "recording/rr_reader.h"

namespace rr::convert {

namespace {

// Beats decoded per run, as for the analysis.
constexpr std::size_t kRunBeats = 4096;

}  // namespace

StoredBeats read_stored_beats(const std::filesystem::path& input) {
    StoredBeats b;
    try {
        // The scratch Recording only takes the header and patient fields and is freed on return.
        const RecordingPtr rec = make_recording();
        fileio::InputFile file;
        if (const auto e = fileio::open_input(input, file)) {
            b.read.result = input_failure(e);
            return b;
        }
        b.read.input = file.identity;
        b.read.report = recording::read_rr_header_and_patient(*file.stream, *rec);
        recording::BeatStreamReader beats(*file.stream, rec->header);
        std::vector<std::int32_t> rr_interval(kRunBeats);
        std::vector<std::int32_t> beat_class(kRunBeats);
        for (;;) {
            const std::size_t n = beats.read(rr_interval, beat_class);
            for (std::size_t i = 0; i < n; ++i) {
                b.interval.push_back(
                    static_cast<std::uint16_t>(recording::stored_interval(rr_interval[i])));
                b.code.push_back(
                    static_cast<std::uint8_t>(recording::beat_class_info(beat_class[i]).code));
            }
            // A run shorter than kRunBeats ends the stream; a stream whose length is a multiple of
            // 4096 takes one more read, which returns zero.
            if (n < kRunBeats) {
                break;
            }
        }
        b.interval.shrink_to_fit();
        b.code.shrink_to_fit();
        // The end of the beat stream is known only once the reader has run to it, so the report
        // takes it here.
        b.read.report.beat_stream = beats.end();
        b.read.beats = beats.beats();
        b.read.warnings = warnings_of(b.read.report, rec->header, b.read.beats);
        b.header = rec->header;
        b.st_tim = rec->patient.st_tim.text();
    } catch (const std::bad_alloc&) {
        // The result is reset whole, so a failure keeps no beats.
        b = StoredBeats{};
        b.read.result = {Problem::OutOfMemory, {}};
    }
    return b;
}

}  // namespace rr::convert
