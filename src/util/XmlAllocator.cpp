#include "util/XmlAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include <sys/mman.h>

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

void XmlTreeFreeing(size_t) noexcept {}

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

// Arena chunks and the lists of large elements made by hand outgrow the blocks. Freed, they are kept
// per size class for the next page, so that a large page does not fault fresh memory in again for them
// every time (on this kind of machine that costs as much as reading the page). Up to kLargeCached bytes
// are kept; a thread that frees large trees one after the other (a download reading page after page)
// keeps up to what the last one used, at most kLargeCachedCap, while a single large tree (a file read
// once) does not leave its memory behind. Sizes are rounded up to a quarter of their power of two.
constexpr size_t kLargeCached = size_t(64) << 20;
constexpr size_t kLargeCachedCap = size_t(320) << 20;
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

// Pieces of 2 MB and more (the arena's later chunks, long lists) are laid on huge pages where the system
// allows it: a large tree then costs one page fault and one TLB entry per 2 MB instead of 512, which
// keeps the time per byte of a large page near that of a small one.
constexpr size_t kHugePage = size_t(2) << 20;

void* SystemTake(size_t rounded)
{
    if (rounded < kHugePage)
        return ::operator new(rounded);
    void* p = nullptr;
    if (posix_memalign(&p, kHugePage, rounded) != 0)
        throw std::bad_alloc();
    madvise(p, rounded & ~(kHugePage - 1), MADV_HUGEPAGE); // a hint: without it, plain pages
    return p;
}

void SystemGive(void* p, size_t rounded) noexcept
{
    if (rounded < kHugePage)
        ::operator delete(p);
    else
        std::free(p);
}

struct LargeCache
{
    FreeSlot* free[kLargeClasses] = {};
    size_t bytes = 0;
    size_t limit = kLargeCached;
    bool largeBefore = false; // the last tree freed was larger than kLargeCached
    bool gone = false;        // after thread exit: free at once
    ~LargeCache()
    {
        gone = true;
        limit = 0;
        Trim();
    }
    // Frees kept pieces, largest first, down to the limit.
    void Trim() noexcept
    {
        for (size_t cls = kLargeClasses; cls-- > 0 && bytes > limit;)
        {
            const int e = int(cls / 4);
            const size_t rounded = (size_t(1) << e) + (cls % 4 + 1) * ((size_t(1) << e) / 4);
            while (bytes > limit && free[cls])
            {
                FreeSlot* s = free[cls];
                free[cls] = s->next;
                bytes -= rounded;
                SystemGive(s, rounded);
            }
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
    return SystemTake(rounded);
}

void GiveLarge(void* p, size_t size) noexcept
{
    size_t rounded = 0;
    const size_t cls = LargeClass(size, rounded);
    LargeCache& cache = t_large;
    if (cache.gone || cache.bytes + rounded > cache.limit)
    {
        SystemGive(p, rounded);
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

void XmlTreeFreeing(size_t bytes) noexcept
{
    LargeCache& cache = t_large;
    if (cache.gone)
        return;
    const bool large = bytes > kLargeCached;
    cache.limit =
        large && cache.largeBefore ? std::min(std::max(bytes, kLargeCached), kLargeCachedCap) : kLargeCached;
    cache.largeBefore = large;
    cache.Trim();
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

// ---------------------------------------------------------------------------------------------
// CXmlArena

namespace
{
#ifdef KESTRELON_XML_PLAIN_HEAP
// Sanitizer builds give every piece its own heap allocation, so that they still see every overrun.
constexpr bool kPieceByPiece = true;
#else
constexpr bool kPieceByPiece = false;
#endif
constexpr size_t kFirstChunk = size_t(64) << 10;
constexpr size_t kLargestChunk = size_t(4) << 20;

// Which arena owns which memory: [start, end) by start. Looked up only when something stored in a tree
// is changed in place, never while a document is read or freed.
struct ArenaRanges
{
    std::mutex lock;
    std::map<uintptr_t, std::pair<uintptr_t, CXmlArena*>> ranges;
};
ArenaRanges& Ranges()
{
    static ArenaRanges* ranges = new ArenaRanges; // never destroyed: arenas may go at exit
    return *ranges;
}
} // namespace

CXmlArena::~CXmlArena()
{
    while (Adopted* a = m_adopted)
    {
        m_adopted = a->next;
        a->destroy(a->object);
    }
    if (!m_chunks)
        return;
    size_t total = 0;
    for (Chunk* c = m_chunks; c; c = c->next)
        total += c->size;
    XmlTreeFreeing(total);
    ArenaRanges& r = Ranges();
    {
        std::lock_guard<std::mutex> hold(r.lock);
        for (Chunk* c = m_chunks; c; c = c->next)
            r.ranges.erase(reinterpret_cast<uintptr_t>(c));
    }
    while (Chunk* c = m_chunks)
    {
        m_chunks = c->next;
        XmlFree(c, c->size);
    }
}

CXmlArena::Chunk* CXmlArena::NewChunk(size_t size)
{
    void* p = XmlAllocate(size);
    Chunk* c = ::new (p) Chunk{m_chunks, size};
    try
    {
        ArenaRanges& r = Ranges();
        std::lock_guard<std::mutex> hold(r.lock);
        r.ranges.emplace(reinterpret_cast<uintptr_t>(c),
                         std::pair(reinterpret_cast<uintptr_t>(c) + size, this));
    }
    catch (...)
    {
        XmlFree(p, size);
        throw;
    }
    m_chunks = c;
    return c;
}

void* CXmlArena::AllocateSlow(size_t size)
{
    constexpr size_t kHeader = (sizeof(Chunk) + 15) & ~size_t(15);
    if (size > size_t(-1) / 2)
        throw std::bad_alloc();
    if (kPieceByPiece)
        return reinterpret_cast<char*>(NewChunk(kHeader + size)) + kHeader;
    // Chunks grow from small (a small page stays small) to kLargestChunk; a piece larger than a quarter
    // of that gets a chunk of its own, and the chunk being carved stays.
    if (size > kLargestChunk / 4)
        return reinterpret_cast<char*>(NewChunk(kHeader + size)) + kHeader;
    m_nextSize = m_nextSize == 0 ? kFirstChunk : std::min(m_nextSize * 2, kLargestChunk);
    // The piece may be larger than the chunk that is next in turn: then the chunk is made large enough.
    Chunk* c = NewChunk(std::max(m_nextSize, kHeader + size));
    char* start = reinterpret_cast<char*>(c) + kHeader;
    m_cursor = start + size;
    m_limit = reinterpret_cast<char*>(c) + c->size;
    return start;
}

char* CXmlArena::CopyText(const char* text, size_t size)
{
    char* p = static_cast<char*>(Allocate(size + 1));
    if (size)
        std::memcpy(p, text, size);
    p[size] = '\0';
    return p;
}

void CXmlArena::Adopt(void* object, void (*destroy)(void*))
{
    Adopted* a = static_cast<Adopted*>(Allocate(sizeof(Adopted)));
    a->object = object;
    a->destroy = destroy;
    a->next = m_adopted;
    m_adopted = a;
}

CXmlArena* CXmlArena::Containing(const void* p) noexcept
{
    const uintptr_t at = reinterpret_cast<uintptr_t>(p);
    ArenaRanges& r = Ranges();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.ranges.upper_bound(at);
    if (it == r.ranges.begin())
        return nullptr;
    --it;
    return at < it->second.first ? it->second.second : nullptr;
}
