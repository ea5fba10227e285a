#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <span>

#include "recording/recording.h"

namespace rr::recording {

/// How much of a region the file supplied.
enum class Region {
    Complete,  // every byte of the region was read
    Cut,       // the file ended inside the region: the missing bytes read as zero
    Missing,   // not one byte: the file ends before it, or its offset is negative
};

/// Why the beat stream stopped.
enum class BeatStreamEnd {
    EndMark,      // the marker record FFFF FFFF xxxx
    MaxBeats,     // MAX_BEATS beats were decoded; no further beat enters the table
    EndOfFile,    // the file ended first (also a start at or past the end of the file)
    OutsideFile,  // the stream starts before the start of the file (heading_size < -4)
};

/// What read_rr_file found, for callers that warn about short files.
struct ReadReport {
    Region header = Region::Complete;
    BeatStreamEnd beat_stream = BeatStreamEnd::EndMark;
    Region patient = Region::Complete;
    /// With MaxBeats: a further beat word follows the last beat the table holds, so the
    /// recording is longer than MAX_BEATS beats and its tail is not in the Recording.
    bool beats_left_out = false;
    /// The whole beat stream as read_rr_file counts it, also past the table: its beats and
    /// the sum of their stored intervals; and the sum of the intervals the table holds.
    std::int64_t total_beats = 0;
    std::int64_t total_units = 0;
    std::int64_t table_units = 0;

    /// True when nothing was cut short, missing or left out (exactly MAX_BEATS beats and
    /// then the end mark counts as whole).
    bool complete() const {
        return header == Region::Complete && patient == Region::Complete && !beats_left_out &&
               (beat_stream == BeatStreamEnd::EndMark || beat_stream == BeatStreamEnd::MaxBeats);
    }
};

/// Fills `rec` from an R-R data file opened for binary reading with random access.
///
/// The Recording is replaced whole: header and patient fields start from zero bytes, so
/// nothing of a previously loaded file survives a short one, and the beat table is
/// refilled from entry 0. Every byte string is accepted; the report says what was cut
/// short. The stream is positioned absolutely and left open.
ReadReport read_rr_file(std::istream& in, Recording& rec);

/// The first part of a read whose beats are converted as they come rather than kept: the
/// header and the patient block (found by its offset, so it is known before the beats),
/// replaced whole as read_rr_file replaces them, and an empty beat table. The report's
/// beat_stream is not known yet: the caller takes it from a BeatStreamReader at its end.
ReadReport read_rr_header_and_patient(std::istream& in, Recording& rec);

/// Decodes the beat stream of a file a run of beats at a time, however long the stream is,
/// with the words, marker records and end mark read exactly as read_rr_file reads them.
/// It reads the stream in order from where it starts: nothing else may move the input
/// while the reader is in use.
class BeatStreamReader {
public:
    /// Positions `in` at the beat stream of a file with this header (heading_size + 4).
    BeatStreamReader(std::istream& in, const RecordingHeader& header);
    BeatStreamReader(const BeatStreamReader&) = delete;
    BeatStreamReader& operator=(const BeatStreamReader&) = delete;

    /// Decodes the next beats into the two spans (of equal size) until they are full or the
    /// stream ends, and returns how many. No word past the last beat returned is read, so
    /// fewer beats than asked means the stream has ended.
    std::size_t read(std::span<std::int32_t> rr_interval, std::span<std::int32_t> beat_class);

    /// Reads on to the end of the stream, counting the beats but keeping none: how the
    /// stream ends once the beats are no longer wanted (an output that failed).
    void skip_to_end();

    /// After a read that filled its spans: whether another beat word comes before the end
    /// mark. Reads on until it knows.
    bool beat_follows();

    bool ended() const { return ended_; }
    /// Why the stream ended; EndMark until ended().
    BeatStreamEnd end() const { return end_; }
    /// The beats handed out or skipped so far.
    std::int64_t beats() const { return beats_; }

private:
    bool next(std::uint16_t& w);
    bool refill();
    // Decodes one more beat; false when the stream ends instead (end_ then says why).
    bool next_beat(std::uint16_t& w);

    std::istream& in_;
    unsigned char buf_[8192];
    std::size_t pos_ = 0;
    std::size_t fill_ = 0;
    bool eof_ = false;  // the input has no more bytes
    bool ended_ = false;
    BeatStreamEnd end_ = BeatStreamEnd::EndMark;
    std::int64_t beats_ = 0;
};

}  // namespace rr::recording
