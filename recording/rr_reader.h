#pragma once

#include <istream>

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

}  // namespace rr::recording
