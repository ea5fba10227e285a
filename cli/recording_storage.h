#pragma once

#include <memory>

#include "recording/recording.h"

namespace rr::cli {

struct RecordingFree {
    void operator()(recording::Recording* r) const;
};
using RecordingPtr = std::unique_ptr<recording::Recording, RecordingFree>;

/// A zeroed Recording on the heap, one per worker. Its constructor zeroes 1.6 MB of beat
/// tables; on Linux they are placed on one transparent huge page where the system allows
/// it, so that this costs one page fault instead of about four hundred (a sizeable share of
/// converting one file). Elsewhere, and where huge pages are off, it is a plain allocation.
RecordingPtr make_recording();

}  // namespace rr::cli
