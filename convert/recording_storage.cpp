#include "convert/recording_storage.h"

#include <new>

#include "fileio/memory.h"

namespace rr::convert {

RecordingPtr make_recording() {
    void* memory = fileio::allocate_block(sizeof(recording::Recording));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    // Default-initialised: the header and patient record take their initial values, and the
    // beat tables keep the block's zeros without being written again.
    return RecordingPtr(new (memory) recording::Recording);
}

void RecordingFree::operator()(recording::Recording* r) const {
    r->~Recording();
    fileio::free_block(r);
}

}  // namespace rr::convert
