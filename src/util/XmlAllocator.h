#pragma once
// Storage for the XML reader's nodes and lists. A page holds hundreds of thousands of small objects
// that live and die together, so each thread hands them out from large blocks of its own: one after
// the other while the thread has none in use (the usual case: one page at a time), from per-size free
// lists otherwise. Blocks are kept for reuse while the thread runs.
#include <cstddef>
#include <new>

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
