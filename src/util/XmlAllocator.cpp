#include "util/XmlAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

// Sanitizer builds take everything from the global heap so that they still see every misuse.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTRELON_XML_PLAIN_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define KESTRELON_XML_PLAIN_HEAP 1
#endif
#endif

#ifdef KESTRELON_XML_PLAIN_HEAP

void* XmlAllocate(size_t size)
{
    return ::operator new(size);
}

void XmlFree(void* p, size_t) noexcept
{
    ::operator delete(p);
}

#else

namespace
{
constexpr size_t kBlockSize = size_t(1) << 20; // aligned to its size: a slot finds its block by masking
constexpr size_t kHeaderSize = 64;
constexpr size_t kGrain = 16;
constexpr size_t kLargest = 1024; // larger requests go to the global heap
constexpr size_t kClasses = kLargest / kGrain;
// When a thread's storage falls idle it keeps kBlocksKept blocks. A thread that reads large documents
// one after the other (a download reading page after page) keeps what the last one used, up to
// kBlocksCap, so that the next page reuses memory that is already mapped instead of faulting it in again
// (which costs as much as the parse and would make a large page cost more per byte than a small one). A
// single large document (a file read once) does not leave its memory behind.
constexpr size_t kBlocksKept = 64;
constexpr size_t kBlocksCap = 256;

struct Pool;

struct BlockHeader
{
    Pool* owner;
};

struct FreeSlot
{
    FreeSlot* next;
};

struct Pool
{
    FreeSlot* free[kClasses] = {};
    std::vector<char*> blocks;
    size_t current = 0; // index of the block being carved
    char* cursor = nullptr;
    char* limit = nullptr;
    size_t live = 0;
    bool largeBefore = false; // the last document used more than kBlocksKept blocks

    void* Take(size_t size)
    {
        const size_t cls = (size - 1) / kGrain;
        if (FreeSlot* s = free[cls])
        {
            free[cls] = s->next;
            ++live;
            return s;
        }
        const size_t slot = (cls + 1) * kGrain;
        if (size_t(limit - cursor) < slot)
            NextBlock();
        void* p = cursor;
        cursor += slot;
        ++live;
        return p;
    }

    void Give(void* p, size_t size) noexcept
    {
        FreeSlot* s = static_cast<FreeSlot*>(p);
        const size_t cls = (size - 1) / kGrain;
        s->next = free[cls];
        free[cls] = s;
        if (--live == 0)
            Restart();
    }

    void NextBlock()
    {
        if (cursor != nullptr && current + 1 < blocks.size())
            ++current;
        else
        {
            blocks.reserve(blocks.size() + 1);
            char* block = static_cast<char*>(std::aligned_alloc(kBlockSize, kBlockSize));
            if (!block)
                throw std::bad_alloc();
            reinterpret_cast<BlockHeader*>(block)->owner = this;
            blocks.push_back(block);
            current = blocks.size() - 1;
        }
        cursor = blocks[current] + kHeaderSize;
        limit = blocks[current] + kBlockSize;
    }

    // Nothing is in use: carve from the first block again, in address order.
    void Restart() noexcept
    {
        for (FreeSlot*& f : free)
            f = nullptr;
        const size_t used = cursor ? current + 1 : 0;
        const bool large = used > kBlocksKept;
        const size_t keep = large && largeBefore ? std::min(used, kBlocksCap) : kBlocksKept;
        largeBefore = large;
        while (blocks.size() > keep)
        {
            std::free(blocks.back());
            blocks.pop_back();
        }
        current = 0;
        cursor = blocks.empty() ? nullptr : blocks[0] + kHeaderSize;
        limit = blocks.empty() ? nullptr : blocks[0] + kBlockSize;
    }
};

// At thread exit the blocks go back to the heap, unless something made on this thread still lives
// (then they stay, and so does the pool their headers name, so that no other pool takes its address).
struct PoolHolder
{
    Pool* pool = nullptr;
    ~PoolHolder()
    {
        Pool* p = pool;
        pool = nullptr;
        if (p && p->live == 0)
        {
            for (char* b : p->blocks)
                std::free(b);
            delete p;
        }
    }
};
thread_local PoolHolder t_holder;

// Lists of a large element (a table's rows, a tag's many attributes) outgrow the blocks. Freed, they are
// kept per size class for the next page, up to kLargeCached bytes, so that a large page does not fault
// fresh memory in again for them every time. Sizes are rounded up to a quarter of their power of two.
constexpr size_t kLargeCached = size_t(128) << 20;
constexpr size_t kLargeClasses = 64 * 4;

size_t LargeClass(size_t size, size_t& rounded)
{
    const int e = 63 - __builtin_clzll(uint64_t(size - 1)); // 2^e < size <= 2^(e+1)
    const size_t base = size_t(1) << e;
    const size_t step = base / 4;
    const size_t k = (size - base + step - 1) / step; // 1 to 4
    rounded = base + k * step;
    return size_t(e) * 4 + (k - 1);
}

struct LargeCache
{
    FreeSlot* free[kLargeClasses] = {};
    size_t bytes = 0;
    bool gone = false; // after thread exit: free at once
    ~LargeCache()
    {
        gone = true;
        for (FreeSlot*& head : free)
            while (FreeSlot* s = head)
            {
                head = s->next;
                ::operator delete(s);
            }
    }
};
thread_local LargeCache t_large;

void* TakeLarge(size_t size)
{
    size_t rounded = 0;
    const size_t cls = LargeClass(size, rounded);
    LargeCache& cache = t_large;
    if (!cache.gone)
        if (FreeSlot* s = cache.free[cls])
        {
            cache.free[cls] = s->next;
            cache.bytes -= rounded;
            return s;
        }
    return ::operator new(rounded);
}

void GiveLarge(void* p, size_t size) noexcept
{
    size_t rounded = 0;
    const size_t cls = LargeClass(size, rounded);
    LargeCache& cache = t_large;
    if (cache.gone || cache.bytes + rounded > kLargeCached)
    {
        ::operator delete(p);
        return;
    }
    FreeSlot* s = static_cast<FreeSlot*>(p);
    s->next = cache.free[cls];
    cache.free[cls] = s;
    cache.bytes += rounded;
}
} // namespace

void* XmlAllocate(size_t size)
{
    if (size > kLargest)
        return TakeLarge(size);
    PoolHolder& holder = t_holder;
    if (!holder.pool)
        holder.pool = new Pool;
    return holder.pool->Take(size == 0 ? 1 : size);
}

void XmlFree(void* p, size_t size) noexcept
{
    if (!p)
        return;
    if (size > kLargest)
    {
        GiveLarge(p, size);
        return;
    }
    const auto* header =
        reinterpret_cast<const BlockHeader*>(reinterpret_cast<uintptr_t>(p) & ~(kBlockSize - 1));
    // Storage made on another thread is not taken into this thread's lists: it is simply not reused.
    Pool* pool = t_holder.pool;
    if (pool && header->owner == pool)
        pool->Give(p, size == 0 ? 1 : size);
}

#endif
