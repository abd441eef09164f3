#pragma once
// Storage for the XML reader's nodes and lists. A page holds hundreds of thousands of small objects
// that live and die together, so each thread hands them out from large blocks of its own: one after
// the other while the thread has none in use (the usual case: one page at a time), from per-size free
// lists otherwise. Blocks are kept for reuse while the thread runs (XmlAllocator.cpp says how many).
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
// elements), so that the many lists of a node cost little while empty, which most of them are.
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
    CXmlList(CXmlList&& other) noexcept : m_block(std::exchange(other.m_block, nullptr)) {}
    ~CXmlList() { Release(); }

    CXmlList& operator=(const CXmlList& other)
    {
        if (this != &other)
        {
            CXmlList copy(other);
            swap(copy);
        }
        return *this;
    }
    CXmlList& operator=(CXmlList&& other) noexcept
    {
        CXmlList gone(std::move(other));
        swap(gone);
        return *this;
    }
    void swap(CXmlList& other) noexcept { std::swap(m_block, other.m_block); }

    size_t size() const noexcept { return m_block ? m_block->size : 0; }
    size_t capacity() const noexcept { return m_block ? m_block->capacity : 0; }
    bool empty() const noexcept { return size() == 0; }

    T* data() noexcept { return m_block ? Items(m_block) : nullptr; }
    const T* data() const noexcept { return m_block ? Items(m_block) : nullptr; }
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
            Grow(n);
    }

    // Replaces the contents by [first, last), allocated at exactly that size.
    template <typename It> void assign(It first, It last)
    {
        const size_t n = size_t(std::distance(first, last));
        clear();
        if (n == 0)
            return;
        if (n > capacity())
        {
            Release();
            m_block = Allocate(n);
        }
        try
        {
            for (; first != last; ++first)
            {
                ::new (static_cast<void*>(Items(m_block) + m_block->size)) T(*first);
                ++m_block->size;
            }
        }
        catch (...)
        {
            Release(); // also when called from a constructor, whose destructor would not run
            throw;
        }
    }

    void push_back(const T& item) { emplace_back(item); }
    void push_back(T&& item) { emplace_back(std::move(item)); }
    template <typename... Args> T& emplace_back(Args&&... args)
    {
        const size_t n = size();
        if (n == capacity())
        {
            // The new element is made first: args may refer to an element of this list.
            Block* grown = Allocate(n < 4 ? 4 : n * 2);
            try
            {
                ::new (static_cast<void*>(Items(grown) + n)) T(std::forward<Args>(args)...);
            }
            catch (...)
            {
                Deallocate(grown);
                throw;
            }
            if (m_block)
                std::uninitialized_move(Items(m_block), Items(m_block) + n, Items(grown));
            grown->size = uint32_t(n + 1);
            Release();
            m_block = grown;
        }
        else
        {
            ::new (static_cast<void*>(Items(m_block) + n)) T(std::forward<Args>(args)...);
            ++m_block->size;
        }
        return back();
    }

    void pop_back() noexcept
    {
        std::destroy_at(&back());
        --m_block->size;
    }

    void clear() noexcept
    {
        if (m_block)
        {
            std::destroy(Items(m_block), Items(m_block) + m_block->size);
            m_block->size = 0;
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

    static T* Items(Block* b) noexcept { return reinterpret_cast<T*>(b + 1); }
    static const T* Items(const Block* b) noexcept { return reinterpret_cast<const T*>(b + 1); }
    static size_t Bytes(size_t n) noexcept { return sizeof(Block) + n * sizeof(T); }

    static Block* Allocate(size_t n)
    {
        if (n > (size_t(UINT32_MAX) - sizeof(Block)) / sizeof(T))
            throw std::bad_array_new_length();
        Block* b = ::new (XmlAllocate(Bytes(n))) Block;
        b->size = 0;
        b->capacity = uint32_t(n);
        return b;
    }
    static void Deallocate(Block* b) noexcept { XmlFree(b, Bytes(b->capacity)); }

    void Grow(size_t n)
    {
        Block* grown = Allocate(n);
        const size_t count = size();
        if (m_block)
            std::uninitialized_move(Items(m_block), Items(m_block) + count, Items(grown));
        grown->size = uint32_t(count);
        Release();
        m_block = grown;
    }

    void Release() noexcept
    {
        if (m_block)
        {
            std::destroy(Items(m_block), Items(m_block) + m_block->size);
            Deallocate(m_block);
            m_block = nullptr;
        }
    }

    Block* m_block = nullptr;
};
