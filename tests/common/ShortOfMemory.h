#pragma once
// Memory made short on purpose, for a death test's child: what the program does when an allocation fails.
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

// The sanitizers reserve their shadow memory in the address space: no cap can be set under them, and a test
// that needs one skips there.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KESTRELON_SHADOW_MEMORY 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define KESTRELON_SHADOW_MEMORY 1
#endif
#endif

// Caps the address space 64 MB above what is in use and takes every megabyte the heap can still give but a
// few, which small tables need: a large block can then be had nowhere. All of it comes back at the end.
class CShortOfMemory
{
public:
    CShortOfMemory()
    {
        m_taken.reserve(1 << 16);
        long nPages = 0;
        if (FILE* pStatm = std::fopen("/proc/self/statm", "r"))
        {
            if (std::fscanf(pStatm, "%ld", &nPages) != 1)
                nPages = 0;
            std::fclose(pStatm);
        }
        const rlim_t nUsed = rlim_t(nPages) * rlim_t(sysconf(_SC_PAGESIZE));
        if (nPages == 0 || getrlimit(RLIMIT_AS, &m_old) != 0)
            return;
        const rlimit cap{nUsed + (64u << 20), m_old.rlim_max};
        if (setrlimit(RLIMIT_AS, &cap) != 0)
            return;
        while (m_taken.size() < m_taken.capacity())
        {
            void* p = std::malloc(1 << 20);
            if (!p)
                break;
            m_taken.push_back(p);
        }
        for (int i = 0; i < 4 && !m_taken.empty(); ++i)
        {
            std::free(m_taken.back());
            m_taken.pop_back();
        }
        m_bShort = true;
    }
    ~CShortOfMemory()
    {
        for (void* p : m_taken)
            std::free(p);
        if (m_bShort)
            setrlimit(RLIMIT_AS, &m_old);
    }
    CShortOfMemory(const CShortOfMemory&) = delete;
    CShortOfMemory& operator=(const CShortOfMemory&) = delete;

    // Whether the memory is short: false when the cap could not be set.
    explicit operator bool() const { return m_bShort; }

private:
    std::vector<void*> m_taken;
    rlimit m_old{};
    bool m_bShort = false;
};
