#pragma once

#include <cstddef>

namespace rr::fileio {

/// An uninitialised block of `size` bytes (at most 2 MiB), placed on one transparent huge
/// page where the system allows it, so that zeroing it afterwards costs one page fault
/// instead of hundreds. nullptr when memory is short. Free it with free_block.
void* allocate_block(std::size_t size) noexcept;
void free_block(void* block) noexcept;

}  // namespace rr::fileio
