#include "util/XmlAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

struct CXmlArena::Chunk
{
    CXmlArena* arena; // the header of the chunk's first segment
    Chunk* next;
    size_t size;
    void* block; // what the heap gave, around the chunk
};

namespace
{
// A chunk is aligned inside a block of the heap a segment larger, rather than taken aligned from the
// heap: the heap then reuses freed blocks whole instead of keeping the slivers that aligning leaves.
constexpr size_t kBlockExtra = CXmlArena::kSegment - 16;

void FreeChunk(void* chunk, size_t size) noexcept
{
    void* block = static_cast<CXmlArena::Chunk*>(chunk)->block;
    XmlUnpoison(block, size + kBlockExtra);
    std::free(block);
}

// Chunks grow from small (a small page stays small) to kLargestChunk; a piece larger than kLargePiece
// gets a chunk of its own, so that no piece has to straddle a segment's start and little of a segment
// is left unused when a piece does not fit its rest.
constexpr size_t kFirstChunk = CXmlArena::kSegment;
constexpr size_t kLargestChunk = size_t(1) << 20;
constexpr size_t kLargePiece = CXmlArena::kSegment / 4;
constexpr size_t kSegmentHeader = 16; // the arena's address, at the start of every segment

// A thread that reads page after page reuses the chunks of the last pages instead of taking fresh
// memory from the system for every page; what it keeps has a small bound, whatever the pages were.
constexpr size_t kKeptBytes = size_t(4) << 20;
constexpr int kKeptSizes = 5; // kFirstChunk to kLargestChunk, doubling
static_assert(kFirstChunk << (kKeptSizes - 1) == kLargestChunk);

int KeptSizeClass(size_t size)
{
    for (int k = 0; k < kKeptSizes; ++k)
        if (size == kFirstChunk << k)
            return k;
    return -1;
}

struct KeptChunks
{
    struct Kept
    {
        Kept* next;
    };
    Kept* lists[kKeptSizes] = {};
    size_t bytes = 0;
    bool gone = false; // the thread is ending: nothing more is kept

    ~KeptChunks()
    {
        gone = true;
        for (int k = 0; k < kKeptSizes; ++k)
            while (Kept* c = lists[k])
            {
                XmlUnpoison(c, sizeof(CXmlArena::Chunk));
                lists[k] = c->next;
                FreeChunk(c, kFirstChunk << k);
            }
    }
    void* Take(size_t size) noexcept
    {
        const int k = KeptSizeClass(size);
        if (k < 0 || gone || !lists[k])
            return nullptr;
        Kept* c = lists[k];
        XmlUnpoison(c, sizeof(CXmlArena::Chunk));
        lists[k] = c->next;
        bytes -= size;
        return c;
    }
    // False when the chunk is not kept (the caller frees it).
    bool Give(void* p, size_t size) noexcept
    {
        const int k = KeptSizeClass(size);
        if (k < 0 || gone || bytes + size > kKeptBytes)
            return false;
        Kept* c = static_cast<Kept*>(p);
        c->next = lists[k];
        lists[k] = c;
        bytes += size;
        XmlPoison(c, size); // the whole chunk, its link included, until it is reused
        return true;
    }
};
thread_local KeptChunks t_kept;
} // namespace

struct CXmlArena::Adopted
{
    void* object;
    void (*destroy)(void*);
    Adopted* next;
};

CXmlArena::CXmlArena()
{
    void* zeros = Allocate(16);
    std::memset(zeros, 0, 16);
    m_zeros = zeros;
}

CXmlArena::~CXmlArena()
{
    while (Adopted* a = m_adopted)
    {
        m_adopted = a->next;
        a->destroy(a->object);
    }
    KeptChunks& kept = t_kept;
    while (Chunk* c = m_chunks)
    {
        m_chunks = c->next;
        if (!kept.Give(c, c->size))
            FreeChunk(c, c->size);
    }
}

// A chunk of size bytes (at least one segment's header), aligned to a segment, all but its header
// poisoned; returns its start.
char* CXmlArena::NewChunk(size_t size)
{
    void* p = t_kept.Take(size);
    void* block = nullptr;
    if (p)
        block = static_cast<Chunk*>(p)->block;
    else
    {
        if (size > size_t(-1) - kBlockExtra || !(block = std::malloc(size + kBlockExtra)))
            throw std::bad_alloc();
        p = reinterpret_cast<void*>((reinterpret_cast<uintptr_t>(block) + kSegment - 1) & ~(kSegment - 1));
        // The block around the chunk is never handed out.
        XmlPoison(block, size_t(static_cast<char*>(p) - static_cast<char*>(block)));
        XmlPoison(static_cast<char*>(p) + size,
                  size_t(static_cast<char*>(block) + size + kBlockExtra - (static_cast<char*>(p) + size)));
    }
    XmlUnpoison(p, sizeof(Chunk));
    Chunk* c = ::new (p) Chunk{this, m_chunks, size, block};
    m_chunks = c;
    char* start = static_cast<char*>(p);
    XmlPoison(start + sizeof(Chunk), size - sizeof(Chunk));
    return start;
}

void* CXmlArena::AllocateSlow(size_t size)
{
    static_assert(sizeof(Chunk) % 16 == 0 && kSegmentHeader <= sizeof(Chunk));
    if (size > kLargePiece)
    {
        // A chunk of its own; the segment being carved stays.
        if (size > size_t(-1) / 2 - sizeof(Chunk))
            throw std::bad_alloc();
        char* piece = NewChunk(sizeof(Chunk) + size) + sizeof(Chunk);
        XmlUnpoison(piece, size);
        return piece;
    }
    if (m_limit != m_chunkEnd)
    {
        // The next segment of this chunk.
        char* segment = m_limit;
        XmlUnpoison(segment, kSegmentHeader);
        *reinterpret_cast<CXmlArena**>(segment) = this;
        m_cursor = segment + kSegmentHeader;
        m_limit = segment + kSegment;
    }
    else
    {
        const size_t chunkSize = m_nextSize == 0 ? kFirstChunk : std::min(m_nextSize * 2, kLargestChunk);
        char* chunk = NewChunk(chunkSize);
        m_nextSize = chunkSize;
        m_cursor = chunk + sizeof(Chunk);
        m_limit = chunk + kSegment;
        m_chunkEnd = chunk + chunkSize;
    }
    return Allocate(size); // fits now
}

void CXmlArena::Adopt(void* object, void (*destroy)(void*))
{
    Adopted* a = static_cast<Adopted*>(Allocate(sizeof(Adopted)));
    a->object = object;
    a->destroy = destroy;
    a->next = m_adopted;
    m_adopted = a;
}
