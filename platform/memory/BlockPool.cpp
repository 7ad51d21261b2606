// Fixed-size blocks by size, from chunks of their own (BlockPool.h).
#include "platform/memory/BlockPool.h"

#include <new>

namespace engine::memory {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the shared pool is built with pooling off, so each block is a heap
// allocation of its own that the sanitizer can track.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

constexpr std::align_val_t kAlign{BlockPool::kLine};

} // namespace

// Frees whole chunks, including blocks still in use, so no pooled block may outlive the pool.
// Blocks that came straight from operator new are not in chunks_ and are not freed here.
BlockPool::~BlockPool()
{
    for (void* chunk : chunks_) {
        ::operator delete(chunk, kAlign);
    }
}

// Size and alignment alone choose between operator new and the pool, and Release repeats the same
// tests, so a block must be released with the values it was allocated with.
void* BlockPool::Allocate(std::size_t size, std::size_t alignment)
{
    if (alignment > kLine) {
        return ::operator new(size == 0 ? 1 : size, std::align_val_t{alignment});
    }
    if (!pooled_ || size > kLargestBlock) {
        return ::operator new(size == 0 ? 1 : size, kAlign);
    }
    Size& s = sizes_[SizeIndex(size)];
    std::lock_guard lock(s.mutex);
    void* block = s.free;
    if (block != nullptr) {
        // A free block's first bytes hold the pointer to the next free one, so the list needs no
        // memory of its own.
        s.free = *static_cast<void**>(block);
    } else {
        block = Carve(s, (SizeIndex(size) + 1) * kLine);
    }
    ++s.inUse;
    return block;
}

// Allocate calls this with the size's mutex held; chunksMutex_ is taken inside it, so code holding
// chunksMutex_ must not then lock a size.
void* BlockPool::Carve(Size& size, std::size_t bytes)
{
    if (size.next == nullptr || static_cast<std::size_t>(size.end - size.next) < bytes) {
        auto* chunk = static_cast<std::byte*>(::operator new(kChunkBytes, kAlign));
        {
            std::lock_guard lock(chunksMutex_);
            // If the list cannot grow, the chunk is freed and `size` is left as it was.
            try {
                chunks_.push_back(chunk);
            } catch (...) {
                ::operator delete(chunk, kAlign);
                throw;
            }
        }
        size.next = chunk;
        // The end is cut to a whole number of blocks: 192-byte blocks in a 1000-byte chunk would
        // stop at 960.
        size.end = chunk + (kChunkBytes / bytes) * bytes;
    }
    void* block = size.next;
    size.next += bytes;
    return block;
}

void BlockPool::Release(void* block, std::size_t size, std::size_t alignment) noexcept
{
    if (block == nullptr) {
        return;
    }
    if (alignment > kLine) {
        ::operator delete(block, std::align_val_t{alignment});
        return;
    }
    if (!pooled_ || size > kLargestBlock) {
        ::operator delete(block, kAlign);
        return;
    }
    Size& s = sizes_[SizeIndex(size)];
    std::lock_guard lock(s.mutex);
    *static_cast<void**>(block) = s.free;
    // The block released last is the next one handed out; its chunk stays with the pool.
    s.free = block;
    --s.inUse;
}

std::size_t BlockPool::BlocksInUse() const
{
    std::size_t total = 0;
    for (const Size& s : sizes_) {
        // Sizes are locked one after another, so the total is no snapshot while other threads
        // allocate. Blocks from operator new are not counted.
        std::lock_guard lock(s.mutex);
        total += s.inUse;
    }
    return total;
}

std::size_t BlockPool::Chunks() const
{
    std::lock_guard lock(chunksMutex_);
    return chunks_.size();
}

BlockPool& BlockPool::Shared()
{
    // Never destroyed: objects freed by other statics' destructors at exit
    // still find it.
    static BlockPool* const pool = new BlockPool(!kSanitized);
    return *pool;
}

} // namespace engine::memory
