#pragma once
// Storage for the XML reader. A read document keeps its whole tree (nodes, names, texts, lists) in an
// arena of its own (CXmlArena): made one after the other and given back at once when the document goes,
// so that freeing a page costs little next to reading it. What is made by hand outside any tree comes
// from the heap.
//
// The arena's memory is laid out in segments of kSegment bytes, each starting with the arena's address:
// anything handed out by an arena finds it from its own address, with no lookup and no lock. Under the
// address sanitizer the memory of an arena that is not handed out (the rest of a segment, gaps between
// pieces, lists given up as they grew) is poisoned, so that an overrun or a use after it was given up
// is seen inside the arena as it is on the heap.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// The sanitizer's own macros: they poison under the address sanitizer and do nothing elsewhere, so every
// build runs the same storage code.
#include <sanitizer/asan_interface.h>

// Marks [p, p + size) as not to be touched (XmlPoison) or as usable again (XmlUnpoison).
inline void XmlPoison([[maybe_unused]] const void* p, [[maybe_unused]] size_t size) noexcept
{
    ASAN_POISON_MEMORY_REGION(p, size);
}
inline void XmlUnpoison([[maybe_unused]] const void* p, [[maybe_unused]] size_t size) noexcept
{
    ASAN_UNPOISON_MEMORY_REGION(p, size);
}

// Memory for one tree, handed out one piece after the other and given back whole by the destructor.
class CXmlArena
{
public:
    static constexpr size_t kSegment = size_t(64) << 10;

    CXmlArena();
    CXmlArena(const CXmlArena&) = delete;
    CXmlArena& operator=(const CXmlArena&) = delete;
    ~CXmlArena();

    // size bytes aligned to 8 (16 when size is a multiple of 16); throws std::bad_alloc.
    void* Allocate(size_t size)
    {
        const size_t align = (size & 15) == 0 ? 16 : 8;
        char* p = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(m_cursor) + align - 1) & ~(align - 1));
        if (p <= m_limit && size <= size_t(m_limit - p))
        {
            m_cursor = p + size;
            XmlUnpoison(p, size);
            return p;
        }
        return AllocateSlow(size);
    }

    // Runs destroy(object) when the arena goes (for what was made outside it and hung into its tree).
    void Adopt(void* object, void (*destroy)(void*));

    // The arena that handed out p (p must be the start of, or lie in the first kSegment / 2 bytes of, a
    // piece of an arena).
    static CXmlArena& Of(const void* p) noexcept
    {
        return **reinterpret_cast<CXmlArena* const*>(reinterpret_cast<uintptr_t>(p) & ~(kSegment - 1));
    }

    // 16 bytes of zeros of this arena, never written: the storage of its empty lists and strings, which
    // so know their arena too.
    const void* Zeros() const noexcept { return m_zeros; }

    // A piece of size bytes at p is no longer used (it stays until the arena goes).
    static void GiveUp(const void* p, size_t size) noexcept { XmlPoison(p, size); }

    struct Chunk; // the header of a chunk (XmlAllocator.cpp)

private:
    void* AllocateSlow(size_t size);
    char* NewChunk(size_t size);

    Chunk* m_chunks = nullptr;
    char* m_cursor = nullptr;
    char* m_limit = nullptr;    // the end of the segment being carved
    char* m_chunkEnd = nullptr; // the end of the chunk it lies in
    size_t m_nextSize = 0;
    const void* m_zeros = nullptr;
    struct Adopted;
    Adopted* m_adopted = nullptr;
};

// Elements that may hold storage of their own (a string's heap copy) move it into the arena when they
// are put into a list that lies there, so that it goes with the tree; others need nothing.
template <typename T> struct CXmlArenaKeep
{
    static constexpr bool kNeeded = false;
    static void In(CXmlArena&, T&) noexcept {}
};

// A list of the reader's: a vector that is one pointer wide (its size and capacity sit in front of the
// elements), so that the many lists of a node cost little while empty, which most of them are. A list of
// a tree takes its storage from the tree's arena (an empty one holds the arena's zeros, so it knows its
// arena too), never freed one list at a time; any other list takes it from the heap.
template <typename T> class CXmlList
{
public:
    using value_type = T;
    using size_type = size_t;
    using reference = T&;
    using const_reference = const T&;
    using iterator = T*;
    using const_iterator = const T*;

    CXmlList() noexcept = default;
    // An empty list of arena's.
    explicit CXmlList(const CXmlArena& arena) noexcept
        : m_bits(reinterpret_cast<uintptr_t>(arena.Zeros()) | kInArena)
    {
    }
    CXmlList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    CXmlList(const CXmlList& other) { assign(other.begin(), other.end()); }
    CXmlList(CXmlList&& other) noexcept : m_bits(other.m_bits) { other.m_bits = other.EmptyBits(); }
    ~CXmlList() { Release(); }

    CXmlList& operator=(const CXmlList& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    // A list of a tree given a heap list takes its elements into the tree's arena, so that nothing it
    // holds outlives the tree.
    CXmlList& operator=(CXmlList&& other)
    {
        if (this == &other)
            return *this;
        if (CXmlArena* arena = Arena(); arena && !(other.m_bits & kInArena))
        {
            AssignIn(arena, std::make_move_iterator(other.begin()), std::make_move_iterator(other.end()));
            other.Release();
            return *this;
        }
        CXmlList gone(std::move(other));
        swap(gone);
        return *this;
    }
    void swap(CXmlList& other) noexcept { std::swap(m_bits, other.m_bits); }

    size_t size() const noexcept { return B() ? B()->size : 0; }
    size_t capacity() const noexcept { return B() ? B()->capacity : 0; }
    bool empty() const noexcept { return size() == 0; }

    T* data() noexcept { return B() ? Items(B()) : nullptr; }
    const T* data() const noexcept { return B() ? Items(B()) : nullptr; }
    iterator begin() noexcept { return data(); }
    iterator end() noexcept { return data() + size(); }
    const_iterator begin() const noexcept { return data(); }
    const_iterator end() const noexcept { return data() + size(); }
    const_iterator cbegin() const noexcept { return begin(); }
    const_iterator cend() const noexcept { return end(); }

    T& operator[](size_t i) noexcept { return data()[i]; }
    const T& operator[](size_t i) const noexcept { return data()[i]; }
    T& front() noexcept { return data()[0]; }
    const T& front() const noexcept { return data()[0]; }
    T& back() noexcept { return data()[size() - 1]; }
    const T& back() const noexcept { return data()[size() - 1]; }

    void reserve(size_t n)
    {
        if (n > capacity())
            Grow(n, Arena());
    }
    // The same, with the storage from arena (null: from the heap).
    void ReserveIn(CXmlArena* arena, size_t n)
    {
        if (n > capacity())
            Grow(n, arena);
    }

    // Room for one more element, into arena (null: the heap): room for one at first (most such lists
    // stay that short), then twice the size.
    void ReserveOneMoreIn(CXmlArena* arena)
    {
        if (size() == capacity())
            Grow(size() == 0 ? 1 : size() * 2, arena);
    }

    // Replaces the contents by [first, last), allocated at exactly that size.
    template <typename It> void assign(It first, It last) { AssignIn(Arena(), first, last); }
    template <typename It> void AssignIn(CXmlArena* arena, It first, It last)
    {
        const size_t n = size_t(std::distance(first, last));
        CXmlList made; // made aside first: [first, last) may lie in this list
        if (n != 0)
        {
            made.m_bits = Allocate(n, arena);
            made.Fill(arena, first, last);
        }
        else if (arena)
            made.TieTo(*arena);
        swap(made);
    }
    // Makes this empty list one of arena's.
    void TieTo(const CXmlArena& arena) noexcept
    {
        m_bits = reinterpret_cast<uintptr_t>(arena.Zeros()) | kInArena;
    }
    // The arena this list's storage comes from, or null.
    CXmlArena* Arena() const noexcept { return (m_bits & kInArena) ? &CXmlArena::Of(B()) : nullptr; }

    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    template <typename... Args> T& emplace_back(Args&&... args)
    {
        if (size() == capacity())
            return EmplaceGrowing(Arena(), std::forward<Args>(args)...);
        if constexpr (CXmlArenaKeep<T>::kNeeded)
            return EmplaceHere(Arena(), std::forward<Args>(args)...);
        else
            return EmplaceHere(nullptr, std::forward<Args>(args)...);
    }
    // The same, growing into arena (null: the heap) when full; arena is the one the list's storage
    // comes from.
    template <typename... Args> T& EmplaceIn(CXmlArena* arena, Args&&... args)
    {
        if (size() == capacity())
            return EmplaceGrowing(arena, std::forward<Args>(args)...);
        return EmplaceHere(arena, std::forward<Args>(args)...);
    }

    void pop_back() noexcept
    {
        std::destroy_at(&back());
        --B()->size;
    }

    void clear() noexcept
    {
        if (Block* b = B())
        {
            std::destroy(Items(b), Items(b) + b->size);
            b->size = 0;
        }
    }

    friend bool operator==(const CXmlList& a, const CXmlList& b)
    {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
    }

private:
    struct alignas(T) Block
    {
        uint32_t size;
        uint32_t capacity;
    };
    static_assert(std::is_nothrow_move_constructible_v<T>);
    static_assert(alignof(T) <= 16);
    static constexpr uintptr_t kInArena = 1; // the block is an arena's: never freed here

    Block* B() const noexcept { return reinterpret_cast<Block*>(m_bits & ~kInArena); }
    static T* Items(Block* b) noexcept { return reinterpret_cast<T*>(b + 1); }
    static const T* Items(const Block* b) noexcept { return reinterpret_cast<const T*>(b + 1); }
    static size_t Bytes(size_t n) noexcept { return sizeof(Block) + n * sizeof(T); }

    uintptr_t EmptyBits() const noexcept
    {
        return (m_bits & kInArena) ? reinterpret_cast<uintptr_t>(CXmlArena::Of(B()).Zeros()) | kInArena : 0;
    }

    static uintptr_t Allocate(size_t n, CXmlArena* arena)
    {
        if (n > (size_t(UINT32_MAX) - sizeof(Block)) / sizeof(T))
            throw std::bad_array_new_length();
        void* p = arena ? arena->Allocate(Bytes(n)) : ::operator new(Bytes(n));
        Block* b = ::new (p) Block;
        b->size = 0;
        b->capacity = uint32_t(n);
        return reinterpret_cast<uintptr_t>(b) | (arena ? kInArena : 0);
    }
    static void Deallocate(uintptr_t bits) noexcept
    {
        Block* b = reinterpret_cast<Block*>(bits & ~kInArena);
        if (!b)
            return;
        if (!(bits & kInArena))
            ::operator delete(b);
        else if (b->capacity != 0) // not the arena's zeros
            CXmlArena::GiveUp(b, Bytes(b->capacity));
    }

    template <typename It> void Fill(CXmlArena* arena, It first, It last)
    {
        // On a throw the destructor of the list being made releases what was made.
        for (; first != last; ++first)
        {
            T* item = ::new (static_cast<void*>(Items(B()) + B()->size)) T(*first);
            ++B()->size;
            if (arena)
                CXmlArenaKeep<T>::In(*arena, *item);
        }
    }

    template <typename... Args> T& EmplaceHere(CXmlArena* arena, Args&&... args)
    {
        Block* b = B();
        T* item = ::new (static_cast<void*>(Items(b) + b->size)) T(std::forward<Args>(args)...);
        ++b->size;
        if (arena)
            CXmlArenaKeep<T>::In(*arena, *item);
        return *item;
    }

    template <typename... Args> T& EmplaceGrowing(CXmlArena* arena, Args&&... args)
    {
        const size_t n = size();
        // The new element is made first: args may refer to an element of this list.
        const uintptr_t grown = Allocate(n < 4 ? 4 : n * 2, arena);
        Block* g = reinterpret_cast<Block*>(grown & ~kInArena);
        T* item = nullptr;
        try
        {
            item = ::new (static_cast<void*>(Items(g) + n)) T(std::forward<Args>(args)...);
        }
        catch (...)
        {
            Deallocate(grown);
            throw;
        }
        if (arena)
            CXmlArenaKeep<T>::In(*arena, *item);
        if (Block* b = B())
            std::uninitialized_move(Items(b), Items(b) + n, Items(g));
        g->size = uint32_t(n + 1);
        Release();
        m_bits = grown;
        return back();
    }

    void Grow(size_t n, CXmlArena* arena)
    {
        const uintptr_t grown = Allocate(n, arena);
        Block* g = reinterpret_cast<Block*>(grown & ~kInArena);
        const size_t count = size();
        if (Block* b = B())
            std::uninitialized_move(Items(b), Items(b) + count, Items(g));
        g->size = uint32_t(count);
        Release();
        m_bits = grown;
    }

    void Release() noexcept
    {
        if (Block* b = B())
        {
            std::destroy(Items(b), Items(b) + b->size);
            Deallocate(m_bits);
            m_bits = 0;
        }
    }

    uintptr_t m_bits = 0; // the block, and kInArena
};
