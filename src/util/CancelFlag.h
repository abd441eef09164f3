#pragma once
// The cancel flag of a job: an atomic flag that long work reads as it goes (a request's waits, a picture's
// decode) and that, when set, also wakes the HTTP client's wait at once instead of at the end of its
// 250 ms step.
#include <atomic>

class CHttpClient;

class CCancelFlag
{
public:
    // pClient: the client whose wait a set flag wakes; null for a flag no request reads.
    explicit CCancelFlag(CHttpClient* pClient = nullptr) : m_pClient(pClient) {}
    CCancelFlag(const CCancelFlag&) = delete;
    CCancelFlag& operator=(const CCancelFlag&) = delete;

    bool load() const { return m_bSet.load(); }
    operator bool() const { return m_bSet.load(); }
    void store(bool bSet);
    CCancelFlag& operator=(bool bSet)
    {
        store(bSet);
        return *this;
    }

private:
    std::atomic<bool> m_bSet{false};
    CHttpClient* m_pClient;
};
