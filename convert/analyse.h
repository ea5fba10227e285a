#pragma once

// The heart-rate variability of one recording file, as the summary and segment tables of
// every front end take it (hrv/analyser.h has the definitions, docs/hrv.md the same in words).
//
//   const rr::convert::Analysed a = rr::convert::analyse(path);
//   if (!a.ok()) { /* a.read.result.problem, a.read.result.error: as convert::read */ }
//   a.read.warnings;          // what the file lacked, as for a conversion
//   a.patient_id, a.testdt, a.st_tim;   // raw bytes up to the first NUL
//   a.analysis.summary;       // hrv::Summary: one row of the summary table
//   a.analysis.segments;      // hrv::Segment: the rows of the segment table, in order
//   a.analysis.mean_power;    // the mean periodogram of the spectral segments (480 bins)
//
// Every beat of the file is read, however many (never capped at MAX_BEATS), a run at a time,
// so memory does not grow with the length of the recording (beyond one row per segment).
// Safe to call from several threads at once, each with its own Recording (if any).

#include <filesystem>
#include <string>

#include "convert/convert.h"
#include "hrv/analyser.h"
#include "recording/recording.h"

namespace rr::convert {

struct Analysed {
    /// What the read found, as convert::read reports it: the problem (InputNotRegular,
    /// CannotOpenInput with the system's reason, OutOfMemory), the report and its warnings,
    /// the file's identity. `beats` counts every beat of the stream, and the report never
    /// has beats left out.
    ReadResult read;
    /// The header as the file holds it; its ms_per_rr_unit is the calibration analysed.
    recording::RecordingHeader header;
    /// The patient texts of the tables: each field's bytes up to its first NUL (all of them
    /// without one), untrimmed and not decoded (the file's code page).
    std::string patient_id;  // the `id` field
    std::string testdt;
    std::string st_tim;
    /// The analysis of every beat; as for a recording without beats when the read failed.
    hrv::Analysis analysis;

    bool ok() const { return static_cast<bool>(read.result); }
};

/// Reads the recording at `input` whole, through the same input layer as read() (only a
/// regular file is read), and analyses every beat. A file that is short, empty or has no
/// valid calibration is analysed as far as it goes (its warnings say what it lacked): only
/// a file that cannot be read at all, or memory running out, is a failure.
Analysed analyse(const std::filesystem::path& input);

/// The same, leaving the header and the patient record in `rec` (replaced whole, with an
/// empty beat table), for a caller that shows more of them or keeps one Recording per worker.
Analysed analyse(const std::filesystem::path& input, recording::Recording& rec);

}  // namespace rr::convert
