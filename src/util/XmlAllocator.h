#pragma once
// Storage for the XML reader. A read document keeps its whole tree (nodes, names, texts, lists) in an
// arena of its own (CXmlArena): made one after the other and given back at once when the document goes,
// so that freeing a page costs little next to reading it. Nodes and lists made by hand outside any
// arena come from per-thread blocks (XmlAllocate), one after the other while the thread has none in use,
// from per-size free lists otherwise; blocks and arena chunks are kept for reuse while the thread runs
// (XmlAllocator.cpp says how many).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

void* XmlAllocate(size_t size);
void XmlFree(void* p, size_t size) noexcept;
// A tree of bytes bytes is about to be freed on this thread (sets how much of it is kept for reuse).
void XmlTreeFreeing(size_t bytes) noexcept;

// Memory for one tree, handed out one piece after the other and given back whole by the destructor.
// Anything stored inside an arena's memory can find its arena (Containing), so that a name, a text or a
// list changed in place in a read tree takes its new storage from the same arena and goes with it.
class CXmlArena
{
public:
    CXmlArena() = default;
    CXmlArena(const CXmlArena&) = delete;
    CXmlArena& operator=(const CXmlArena&) = delete;
    ~CXmlArena();

    // size bytes aligned to 8 (16 when size is a multiple of 16); throws std::bad_alloc.
    void* Allocate(size_t size)
    {
        const size_t align = (size & 15) == 0 ? 16 : 8;
        char* p = reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(m_cursor) + align - 1) & ~(align - 1));
        if (p && p <= m_limit && size <= size_t(m_limit - p))
        {
            m_cursor = p + size;
            return p;
        }
        return AllocateSlow(size);
    }

    // A copy of text with a NUL after it.
    char* CopyText(const char* text, size_t size);

    // Runs destroy(object) when the arena goes (for what was made outside it and hung into its tree).
    void Adopt(void* object, void (*destroy)(void*));

    // The arena whose memory holds p, or null.
    static CXmlArena* Containing(const void* p) noexcept;

private:
    struct Chunk
    {
        Chunk* next;
        size_t size;
    };
    struct Adopted
    {
        void* object;
        void (*destroy)(void*);
        Adopted* next;
    };
    void* AllocateSlow(size_t size);
    Chunk* NewChunk(size_t size);

    Chunk* m_chunks = nullptr;
    char* m_cursor = nullptr;
    char* m_limit = nullptr;
    size_t m_nextSize = 0;
    Adopted* m_adopted = nullptr;
};

template <typename T> struct CXmlAllocator
{
    using value_type = T;

    CXmlAllocator() noexcept = default;
    template <typename U> CXmlAllocator(const CXmlAllocator<U>&) noexcept {}

    T* allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(XmlAllocate(n * sizeof(T)));
    }
    void deallocate(T* p, size_t n) noexcept { XmlFree(p, n * sizeof(T)); }

    template <typename U> bool operator==(const CXmlAllocator<U>&) const noexcept { return true; }
};

// A list of the reader's: a vector that is one pointer wide (its size and capacity sit in front of the
// elements), so that the many lists of a node cost little while empty, which most of them are. Its
// storage comes from the arena when the list itself lies in one (or when an arena is named), otherwise
// from XmlAllocate; storage in an arena is never freed one list at a time.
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
    CXmlList(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
    CXmlList(const CXmlList& other) { assign(other.begin(), other.end()); }
    CXmlList(CXmlList&& other) noexcept : m_bits(std::exchange(other.m_bits, 0)) {}
    ~CXmlList() { Release(); }

    CXmlList& operator=(const CXmlList& other)
    {
        if (this != &other)
            assign(other.begin(), other.end());
        return *this;
    }
    CXmlList& operator=(CXmlList&& other) noexcept
    {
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
            Grow(n, Where());
    }
    // The same, with the storage from arena (null: from XmlAllocate).
    void ReserveIn(CXmlArena* arena, size_t n)
    {
        if (n > capacity())
            Grow(n, arena);
    }

    // Room for one more element, into arena (null: XmlAllocate): room for one at first (most such lists
    // stay that short), then twice the size.
    void ReserveOneMoreIn(CXmlArena* arena)
    {
        if (size() == capacity())
            Grow(size() == 0 ? 1 : size() * 2, arena);
    }

    // Replaces the contents by [first, last), allocated at exactly that size.
    template <typename It> void assign(It first, It last) { AssignIn(Where(), first, last); }
    template <typename It> void AssignIn(CXmlArena* arena, It first, It last)
    {
        const size_t n = size_t(std::distance(first, last));
        CXmlList made; // made aside first: [first, last) may lie in this list
        if (n != 0)
        {
            made.m_bits = Allocate(n, arena);
            made.Fill(first, last);
        }
        swap(made);
    }

    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    template <typename... Args> T& emplace_back(Args&&... args)
    {
        if (size() == capacity())
            return EmplaceGrowing(Where(), std::forward<Args>(args)...);
        return EmplaceHere(std::forward<Args>(args)...);
    }
    // The same, growing into arena (null: XmlAllocate) when full.
    template <typename... Args> T& EmplaceIn(CXmlArena* arena, Args&&... args)
    {
        if (size() == capacity())
            return EmplaceGrowing(arena, std::forward<Args>(args)...);
        return EmplaceHere(std::forward<Args>(args)...);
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

    // The arena this list lies in, if any.
    CXmlArena* Where() const noexcept { return CXmlArena::Containing(this); }

    static uintptr_t Allocate(size_t n, CXmlArena* arena)
    {
        if (n > (size_t(UINT32_MAX) - sizeof(Block)) / sizeof(T))
            throw std::bad_array_new_length();
        void* p = arena ? arena->Allocate(Bytes(n)) : XmlAllocate(Bytes(n));
        Block* b = ::new (p) Block;
        b->size = 0;
        b->capacity = uint32_t(n);
        return reinterpret_cast<uintptr_t>(b) | (arena ? kInArena : 0);
    }
    static void Deallocate(uintptr_t bits) noexcept
    {
        if (bits && !(bits & kInArena))
        {
            Block* b = reinterpret_cast<Block*>(bits);
            XmlFree(b, Bytes(b->capacity));
        }
    }

    template <typename It> void Fill(It first, It last)
    {
        // On a throw the destructor of the list being made releases what was made.
        for (; first != last; ++first)
        {
            ::new (static_cast<void*>(Items(B()) + B()->size)) T(*first);
            ++B()->size;
        }
    }

    template <typename... Args> T& EmplaceHere(Args&&... args)
    {
        Block* b = B();
        ::new (static_cast<void*>(Items(b) + b->size)) T(std::forward<Args>(args)...);
        ++b->size;
        return back();
    }

    template <typename... Args> T& EmplaceGrowing(CXmlArena* arena, Args&&... args)
    {
        const size_t n = size();
        // The new element is made first: args may refer to an element of this list.
        const uintptr_t grown = Allocate(n < 4 ? 4 : n * 2, arena);
        Block* g = reinterpret_cast<Block*>(grown & ~kInArena);
        try
        {
            ::new (static_cast<void*>(Items(g) + n)) T(std::forward<Args>(args)...);
        }
        catch (...)
        {
            Deallocate(grown);
            throw;
        }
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
