#pragma once

// Large blocks of memory that are handed back to a small pool when freed, and handed out
// again by the next read: the beat columns and the file's bytes of a recording. A script,
// or a Dask worker, reads one file after another; without the pool each read would take
// its megabytes anew from the allocator, which (with MALLOC_TRIM_THRESHOLD_ set, as Dask
// sets it for its workers) maps them from the system afresh and faults them in page by
// page, several times the cost of the read itself.

#include <cstddef>
#include <memory>

namespace rr::python {

struct BlockFree {
    void operator()(std::byte* block) const;
};

/// A block of at least the size asked for, uninitialised; freed into the pool.
using PooledBlock = std::unique_ptr<std::byte[], BlockFree>;

/// A block of `bytes` bytes, from the pool where one of a fitting size is there. Throws
/// std::bad_alloc.
PooledBlock take_block(std::size_t bytes);

}  // namespace rr::python
