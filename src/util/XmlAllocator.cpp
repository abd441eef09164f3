#include "util/XmlAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Chunks grow from small (a small page stays small) to kLargestChunk; a piece larger than kLargePiece
// gets a chunk of its own, so that no piece has to straddle a segment's start and little of a segment
// is left unused when a piece does not fit its rest.
constexpr size_t kFirstChunk = CXmlArena::kSegment;
constexpr size_t kLargestChunk = size_t(1) << 20;
constexpr size_t kLargePiece = CXmlArena::kSegment / 16;
constexpr size_t kSegmentHeader = 16; // the arena's address, at the start of every segment
} // namespace

struct CXmlArena::Chunk
{
    CXmlArena* arena; // the header of the chunk's first segment
    Chunk* next;
    size_t size;
    size_t unused;
};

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
    while (Chunk* c = m_chunks)
    {
        m_chunks = c->next;
        XmlUnpoison(c, c->size);
        std::free(c);
    }
}

// A chunk of size bytes (at least one segment's header), aligned to a segment, all but its header
// poisoned; returns its start.
char* CXmlArena::NewChunk(size_t size)
{
    void* p = nullptr;
    if (posix_memalign(&p, kSegment, size) != 0)
        throw std::bad_alloc();
    Chunk* c = ::new (p) Chunk{this, m_chunks, size, 0};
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
