/*
 * Allocates each worker's Recording and frees it to match: on Linux a Recording is built in place
 * in one size-aligned 2 MiB block marked for a huge page; elsewhere new and delete pair up.
 */
#include "cli/recording_storage.h"

#include <cstdlib>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace rr::cli {

#ifdef __linux__

namespace {
constexpr std::size_t kHugePage = std::size_t{2} << 20;
static_assert(sizeof(recording::Recording) <= kHugePage);
}  // namespace

RecordingPtr make_recording() {
    void* memory = std::aligned_alloc(kHugePage, kHugePage);
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    ::madvise(memory, kHugePage, MADV_HUGEPAGE);  // a hint: a refusal changes nothing else
    return RecordingPtr(new (memory) recording::Recording());
}

// Built by placement new, so the destructor runs by hand before the block goes back to free.
void RecordingFree::operator()(recording::Recording* r) const {
    r->~Recording();
    std::free(r);
}

#else

RecordingPtr make_recording() {
    return RecordingPtr(new recording::Recording());
}

void RecordingFree::operator()(recording::Recording* r) const {
    delete r;
}

#endif

}  // namespace rr::cli
