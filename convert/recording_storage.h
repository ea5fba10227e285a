#pragma once

#include <memory>

#include "recording/recording.h"

namespace rr::convert {

struct RecordingFree {
    void operator()(recording::Recording* r) const;
};
using RecordingPtr = std::unique_ptr<recording::Recording, RecordingFree>;

/// A zeroed Recording on the heap, one per worker. Its constructor zeroes 1.6 MB of beat
/// tables; they are placed on one transparent huge page where the system allows it, so that
/// this costs one page fault instead of about four hundred (a sizeable share of converting
/// one file). Throws std::bad_alloc when memory is short.
RecordingPtr make_recording();

}  // namespace rr::convert
