#pragma once

// One output format written beat by beat. Each format has one row writer, and both ways of
// converting a recording go through it: the table writers (write_csv, write_rr_series,
// write_time_rr_series) hand it the whole beat table as one run, and a conversion that
// streams a recording longer than the table hands it the beats run by run as they are read.
// A row writer keeps everything that runs from beat to beat (the running time, the rows
// counted for progress), so the bytes are the same however the beats are split into runs.

#include "export/export_error.h"
#include "recording/recording.h"

namespace rr::csv {

class RowWriter {
public:
    virtual ~RowWriter() = default;

    /// Forms the rows of `beats`, which follow the beats of the earlier runs. Stops before
    /// the row of the first beat whose row is an invalid operation and returns
    /// InvalidOperation: the rows before it stand, nothing of its own row is formed, and no
    /// further run may be added.
    [[nodiscard]] virtual ExportResult add(const recording::BeatRun& beats) = 0;

    /// Hands every row formed so far to the stream; call it once at the end, also after a
    /// failed add(). Stream errors are the caller's to check.
    virtual void finish() = 0;
};

}  // namespace rr::csv
