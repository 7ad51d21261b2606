#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

namespace engine::memory {

/// Blocks of a few fixed sizes, each size carved from chunks of its own.
///
/// The heap lays out what is allocated in the order it is asked for: the
/// objects and components of one spawned figure end up side by side, and a
/// pass over one kind of component (every animator, every body) strides
/// through the whole scene's memory, a new page at every step. The pool keeps
/// blocks of one size together instead: a pass over one kind walks a few
/// dense chunks. Freed blocks are reused last-freed-first, so a figure that
/// replaces a destroyed one takes its places.
///
/// Sizes are rounded up to whole cache lines and every block starts on one;
/// anything larger than kLargestBlock goes to the general heap. Chunks are kept
/// until the pool is destroyed (a battle's peak is reused by the next one).
/// Safe to use from several threads (one lock a size).
class BlockPool {
public:
    static constexpr std::size_t kLine = 64;
    static constexpr std::size_t kLargestBlock = 1024;
    static constexpr std::size_t kChunkBytes = std::size_t{128} * 1024;

    /// `pooled` false: every block comes from the general heap (what the
    /// shared pool does under the address sanitizer, which then still sees
    /// every object's own allocation).
    explicit BlockPool(bool pooled = true) : pooled_(pooled) {}
    ~BlockPool();
    BlockPool(const BlockPool&) = delete;
    BlockPool& operator=(const BlockPool&) = delete;

    /// A block of at least `size` bytes (0 counts as 1), aligned to kLine, or
    /// to `alignment` when that is more (such blocks come from the general heap).
    /// Throws std::bad_alloc when memory runs out.
    void* Allocate(std::size_t size, std::size_t alignment = kLine);
    /// Gives back a block Allocate returned for the same `size` and
    /// `alignment`; nullptr is ignored.
    void Release(void* block, std::size_t size, std::size_t alignment = kLine) noexcept;

    /// Pooled blocks handed out and not given back.
    std::size_t BlocksInUse() const;
    /// Chunks taken from the heap so far.
    std::size_t Chunks() const;

    /// The pool scene objects and components are made in. It lives as long as
    /// the process (never destroyed, so nothing freed at exit outlives it).
    static BlockPool& Shared();

private:
    struct Size {
        mutable std::mutex mutex;
        void* free = nullptr; // a list through the blocks themselves
        std::byte* next = nullptr;
        std::byte* end = nullptr;
        std::size_t inUse = 0;
    };
    static constexpr std::size_t kSizes = kLargestBlock / kLine;

    static std::size_t SizeIndex(std::size_t size) { return size == 0 ? 0 : (size - 1) / kLine; }
    void* Carve(Size& size, std::size_t bytes);

    bool pooled_;
    std::array<Size, kSizes> sizes_;
    mutable std::mutex chunksMutex_;
    std::vector<void*> chunks_;
};

/// Class-level allocation from the shared pool: a class derived from it (and
/// every class derived from that) is made with `new` in BlockPool::Shared(),
/// its alignment kept.
struct PoolAllocated {
    static void* operator new(std::size_t size) { return BlockPool::Shared().Allocate(size); }
    static void* operator new(std::size_t size, std::align_val_t align)
    {
        return BlockPool::Shared().Allocate(size, static_cast<std::size_t>(align));
    }
    static void operator delete(void* block, std::size_t size) noexcept { BlockPool::Shared().Release(block, size); }
    static void operator delete(void* block, std::size_t size, std::align_val_t align) noexcept
    {
        BlockPool::Shared().Release(block, size, static_cast<std::size_t>(align));
    }
};

/// Destroys what MakePooled made and gives its block back to the shared pool.
/// Only for objects of exactly type T (the block's size is sizeof(T)).
template <class T>
struct PooledDelete {
    void operator()(T* object) const noexcept
    {
        if (object != nullptr) {
            object->~T();
            BlockPool::Shared().Release(object, sizeof(T));
        }
    }
};

template <class T>
using Pooled = std::unique_ptr<T, PooledDelete<T>>;

/// A T made in a block of the shared pool: for objects of a library whose
/// allocation the class does not choose, made by the thousand (one a body).
template <class T, class... Args>
Pooled<T> MakePooled(Args&&... args)
{
    static_assert(alignof(T) <= BlockPool::kLine, "a block is aligned to one cache line");
    void* block = BlockPool::Shared().Allocate(sizeof(T));
    try {
        return Pooled<T>(new (block) T(std::forward<Args>(args)...));
    } catch (...) {
        BlockPool::Shared().Release(block, sizeof(T));
        throw;
    }
}

} // namespace engine::memory
