#include "python/src/block_pool.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace rr::python {

namespace {

// Below this the allocator's own free lists keep blocks for reuse anyway.
constexpr std::size_t kSmallest = 64 * 1024;
// What the pool keeps at most once every recording that used it is gone: a few recordings'
// worth, enough for reads one after another or a few threads side by side.
constexpr std::size_t kMaxBlocks = 8;
constexpr std::size_t kMaxBytes = std::size_t{256} << 20;

// Each block starts with its capacity, in a header that keeps the data aligned as new's is.
constexpr std::size_t kHeader = alignof(std::max_align_t);

struct Pool {
    std::mutex mutex;
    std::vector<std::byte*> blocks;  // data pointers of free blocks
    std::size_t bytes = 0;
};

// Never destroyed: a NumPy array may free its block while the interpreter shuts down.
Pool& pool() {
    static Pool* const p = new Pool;
    return *p;
}

std::size_t capacity_of(const std::byte* data) {
    std::size_t capacity = 0;
    std::memcpy(&capacity, data - kHeader, sizeof capacity);
    return capacity;
}

void release(std::byte* data) {
    ::operator delete(data - kHeader);
}

// A size class a little above `bytes` (steps of an eighth of a power of two), so that
// recordings of nearly the same length share blocks.
std::size_t rounded(std::size_t bytes) {
    const std::size_t step = std::max(kSmallest, std::bit_floor(bytes) / 8);
    return (bytes + step - 1) / step * step;
}

}  // namespace

void BlockFree::operator()(std::byte* data) const {
    const std::size_t capacity = capacity_of(data);
    if (capacity < kSmallest || capacity > kMaxBytes) {
        release(data);
        return;
    }
    Pool& p = pool();
    const std::lock_guard lock(p.mutex);
    // The blocks freed longest ago make room: they are of the sizes read least lately.
    while (!p.blocks.empty() && (p.blocks.size() >= kMaxBlocks || p.bytes + capacity > kMaxBytes)) {
        p.bytes -= capacity_of(p.blocks.front());
        release(p.blocks.front());
        p.blocks.erase(p.blocks.begin());
    }
    p.blocks.push_back(data);
    p.bytes += capacity;
}

PooledBlock take_block(std::size_t bytes) {
    if (bytes >= kSmallest) {
        Pool& p = pool();
        const std::lock_guard lock(p.mutex);
        // The smallest free block that holds `bytes`, if it is not more than twice as large:
        // a short recording does not keep a long one's block from it.
        auto best = p.blocks.end();
        for (auto b = p.blocks.begin(); b != p.blocks.end(); ++b) {
            const std::size_t c = capacity_of(*b);
            if (c >= bytes && c / 2 <= bytes &&
                (best == p.blocks.end() || c < capacity_of(*best))) {
                best = b;
            }
        }
        if (best != p.blocks.end()) {
            std::byte* const data = *best;
            p.bytes -= capacity_of(data);
            p.blocks.erase(best);
            return PooledBlock(data);
        }
    }
    const std::size_t capacity = bytes >= kSmallest ? rounded(bytes) : bytes;
    auto* const raw = static_cast<std::byte*>(::operator new(kHeader + capacity));
    std::memcpy(raw, &capacity, sizeof capacity);
    return PooledBlock(raw + kHeader);
}

}  // namespace rr::python
