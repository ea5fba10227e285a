#pragma once

#include <cstddef>

namespace rr::fileio {

/// A block of `size` zero bytes (at most 2 MiB) from fresh pages, which the system zeroes
/// as they are first touched, so that nobody pays to zero it again; placed on one
/// transparent huge page where the system allows it (one page fault instead of hundreds).
/// nullptr when memory is short. Free it with free_block.
void* allocate_block(std::size_t size) noexcept;
void free_block(void* block) noexcept;

}  // namespace rr::fileio
