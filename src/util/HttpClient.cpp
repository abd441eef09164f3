#include "util/HttpClient.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <unistd.h>
#endif

const char* const CHttpClient::kUserAgent =
    "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; Win64; x64; Trident/4.0; .NET CLR 2.0.50727; "
    "SLCC2; .NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0; .NET4.0C)";

namespace
{
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

bool StartsWithNoCase(const char* pData, size_t nSize, const char* pPrefix)
{
    const size_t nPrefix = std::strlen(pPrefix);
    if (nSize < nPrefix)
        return false;
    for (size_t i = 0; i < nPrefix; ++i)
    {
        char c = pData[i];
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
        if (c != pPrefix[i])
            return false;
    }
    return true;
}

// The value of a Content-Length header line as a 32-bit number; -1 when it is not a number.
long long ParseContentLength(const char* pData, size_t nSize)
{
    size_t i = std::strlen("content-length:");
    while (i < nSize && (pData[i] == ' ' || pData[i] == '\t'))
        ++i;
    if (i >= nSize || pData[i] < '0' || pData[i] > '9')
        return -1;
    long long nValue = 0;
    for (; i < nSize && pData[i] >= '0' && pData[i] <= '9'; ++i)
        nValue = std::min<long long>(nValue * 10 + (pData[i] - '0'), INT_MAX);
    return nValue;
}

// Runs a libcurl callback's work so that nothing it throws reaches libcurl: anything thrown ends the
// request like a failed read, and a failed allocation is noted on the request, to be thrown again once the
// request has ended, so that it is not taken for a body cut off by the network.
template <typename TRequest, typename TWork> size_t Guarded(TRequest* pReq, TWork work)
{
    try
    {
        return work();
    }
    catch (const std::bad_alloc&)
    {
        pReq->bOutOfMemory = true;
        return 0;
    }
    catch (...)
    {
        return 0;
    }
}

// The room a body of nNeeded bytes gets: twice what it had, so that appends stay linear in the body's
// length, but never more than the limit, which the body itself never passes.
size_t NextCapacity(size_t nCapacity, size_t nNeeded, int64_t nLimit)
{
    return std::max(nNeeded, std::min(std::max(nCapacity * 2, nNeeded), size_t(nLimit)));
}

void AppendBytes(void* pTarget, const char* pData, size_t nSize, int64_t nLimit)
{
    auto* pBody = static_cast<QByteArray*>(pTarget);
    const size_t nNeeded = size_t(pBody->size()) + nSize;
    // Qt's own growth goes to the next power of two and copies the body; a reserve takes the exact size
    // through realloc, which moves a large block's pages instead of copying them.
    if (nNeeded > size_t(pBody->capacity()))
        pBody->reserve(qsizetype(NextCapacity(size_t(pBody->capacity()), nNeeded, nLimit)));
    pBody->append(pData, qsizetype(nSize));
}

void AppendText(void* pTarget, const char* pData, size_t nSize, int64_t nLimit)
{
    auto* pBody = static_cast<std::string*>(pTarget);
    const size_t nNeeded = pBody->size() + nSize;
    if (nNeeded > pBody->capacity())
    {
        // The string's own reserve may round a request below twice its capacity up to twice it: a new
        // string takes the exact size.
        std::string strGrown;
        strGrown.reserve(NextCapacity(pBody->capacity(), nNeeded, nLimit));
        strGrown.append(*pBody);
        pBody->swap(strGrown);
    }
    pBody->append(pData, nSize);
}
} // namespace

// The state of one request, shared with libcurl's callbacks on the calling thread.
struct CHttpClient::Request
{
    CHttpClient* pClient = nullptr;
    CURL* hEasy = nullptr;
    void* pContext = nullptr;
    int nChunk = 0;
    const BodySink* pSink = nullptr;

    long long nContentLength = -1; // of the latest response head
    bool bHeadersDone = false;
    bool bAccepted = false;    // a 200 whose body is being read
    bool bOutOfMemory = false; // a callback threw std::bad_alloc
    long nCode = 0;
    int64_t nTotal = 0;
    Clock::time_point sentAt;
    Clock::time_point lastRead;
};

CHttpClient::CHttpClient()
{
    curl_global_init(CURL_GLOBAL_DEFAULT);
}

CHttpClient::~CHttpClient()
{
    Close();
    curl_global_cleanup();
}

void CHttpClient::Open()
{
    m_bClosed = false;
    std::lock_guard<std::mutex> lock(m_sessionLock);
    m_hSession = curl_multi_init();
}

void CHttpClient::Close()
{
    {
        std::lock_guard<std::mutex> lock(m_sessionLock);
        if (m_hSession)
        {
            curl_multi_cleanup(m_hSession);
            m_hSession = nullptr;
        }
    }
    // Never part of the session between requests, so it goes after it.
    if (m_hEasy)
    {
        curl_easy_cleanup(m_hEasy);
        m_hEasy = nullptr;
    }
    m_bClosed = true;
}

void CHttpClient::WakeUp()
{
    std::lock_guard<std::mutex> lock(m_sessionLock);
    if (m_hSession)
        curl_multi_wakeup(m_hSession);
}

size_t CHttpClient::HeaderCallback(char* pData, size_t nSize, size_t nCount, void* pUser)
{
    auto* pReq = static_cast<Request*>(pUser);
    return Guarded(pReq, [&] { return OnHeader(pData, nSize * nCount, pReq); });
}

size_t CHttpClient::OnHeader(char* pData, size_t nLength, Request* pReq)
{
    if (StartsWithNoCase(pData, nLength, "http/"))
    {
        // A new response head (after an interim 1xx one, too).
        pReq->nContentLength = -1;
        return nLength;
    }
    if (StartsWithNoCase(pData, nLength, "content-length:"))
    {
        pReq->nContentLength = ParseContentLength(pData, nLength);
        return nLength;
    }
    if (!(nLength == 2 && pData[0] == '\r') && !(nLength == 1 && pData[0] == '\n'))
        return nLength;

    // The blank line that ends a head.
    long nCode = 0;
    curl_easy_getinfo(pReq->hEasy, CURLINFO_RESPONSE_CODE, &nCode);
    if (nCode >= 100 && nCode < 200)
        return nLength;
    pReq->bHeadersDone = true;
    pReq->nCode = nCode;
    CHttpClient* pClient = pReq->pClient;
    // Nothing of a response other than 200 is read, nor of one that came after a cancel.
    if (nCode != 200 || pClient->m_bCancel)
        return 0;
    // A body announced longer than the limit is not read at all.
    if (pReq->nContentLength > pClient->m_nBodyLimit)
        return 0;
    const int nExpected = pReq->nContentLength >= 0 ? int(pReq->nContentLength) : kUnknownLength;
    if (pClient->m_pfnSizeCallback)
        pClient->m_pfnSizeCallback(pReq->pContext, nExpected);
    pReq->bAccepted = true;
    pReq->lastRead = Clock::now();
    return nLength;
}

size_t CHttpClient::WriteCallback(char* pData, size_t nSize, size_t nCount, void* pUser)
{
    auto* pReq = static_cast<Request*>(pUser);
    return Guarded(pReq, [&] { return OnBody(pData, nSize * nCount, pReq); });
}

size_t CHttpClient::OnBody(const char* pData, size_t nLength, Request* pReq)
{
    CHttpClient* pClient = pReq->pClient;
    if (!pReq->bAccepted)
        return 0;
    // An endless or over-long body stops at the limit and counts as cut off.
    if (int64_t(nLength) > pClient->m_nBodyLimit - pReq->nTotal)
        return 0;
    // libcurl hands over what one socket read gave; take it in reads of the designed size.
    for (size_t nOffset = 0; nOffset < nLength;)
    {
        if (pClient->m_bCancel)
            return 0;
        const size_t nRead = std::min(nLength - nOffset, size_t(pReq->nChunk));
        pReq->nTotal += int64_t(nRead);
        // The callback takes a 32-bit count: past 2 GiB it stays at the largest one.
        if (pClient->m_pfnProgressCallback)
            pClient->m_pfnProgressCallback(pReq->pContext, int(std::min<int64_t>(pReq->nTotal, INT_MAX)));
        pReq->pSink->pfnAppend(pReq->pSink->pTarget, pData + nOffset, nRead, pClient->m_nBodyLimit);
        nOffset += nRead;
    }
    pReq->lastRead = Clock::now();
    return nLength;
}

int CHttpClient::PrereqCallback(void* pUser, char*, char*, int, int)
{
    auto* pReq = static_cast<Request*>(pUser);
    pReq->sentAt = Clock::now();
    pReq->pClient->m_bResponseStarted = true;
    return CURL_PREREQFUNC_OK;
}

int CHttpClient::CloseSocketCallback(void* pUser, curl_socket_t hSocket)
{
    // Connections outlive requests, so this reaches the client, never a request.
    static_cast<CHttpClient*>(pUser)->m_bClosed = true;
#ifdef _WIN32
    return closesocket(hSocket);
#else
    return close(hSocket);
#endif
}

CHttpClient::Outcome CHttpClient::Run(const QString& strUrl, int& nStatus, const QString& strCookie,
                                      void* pContext, int nTimeout, int nChunk, const BodySink& sink)
{
    if (m_pfnSizeCallback)
        m_pfnSizeCallback(pContext, 0);
    nStatus = 0;
    if (m_bCancel)
        return {};
    if (m_bClosed)
        Open();
    m_hRequest = nullptr;
    m_bResponseStarted = false;

    Request req;
    req.pClient = this;
    req.pContext = pContext;
    req.nChunk = nChunk;
    req.pSink = &sink;

    // Every option is set again below, so a reset handle starts each request as a new one would.
    if (m_hEasy)
        curl_easy_reset(m_hEasy);
    else
        m_hEasy = curl_easy_init();
    CURL* hEasy = m_hEasy;
    if (!hEasy)
        return {};
    req.hEasy = hEasy;
    const std::string strRequestUrl = EncodeUrlForRequest(strUrl);
    const std::string strCookieBytes = strCookie.toUtf8().toStdString();
    curl_easy_setopt(hEasy, CURLOPT_URL, strRequestUrl.c_str());
    curl_easy_setopt(hEasy, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(hEasy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(hEasy, CURLOPT_FOLLOWLOCATION, 0L);
    // Fewer, larger socket reads; WriteCallback still hands the body over in reads of nChunk bytes.
    curl_easy_setopt(hEasy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    if (!strCookieBytes.empty())
        curl_easy_setopt(hEasy, CURLOPT_COOKIE, strCookieBytes.c_str());
    curl_easy_setopt(hEasy, CURLOPT_HEADERFUNCTION, &CHttpClient::HeaderCallback);
    curl_easy_setopt(hEasy, CURLOPT_HEADERDATA, &req);
    curl_easy_setopt(hEasy, CURLOPT_WRITEFUNCTION, &CHttpClient::WriteCallback);
    curl_easy_setopt(hEasy, CURLOPT_WRITEDATA, &req);
    curl_easy_setopt(hEasy, CURLOPT_PREREQFUNCTION, &CHttpClient::PrereqCallback);
    curl_easy_setopt(hEasy, CURLOPT_PREREQDATA, &req);
    curl_easy_setopt(hEasy, CURLOPT_CLOSESOCKETFUNCTION, &CHttpClient::CloseSocketCallback);
    curl_easy_setopt(hEasy, CURLOPT_CLOSESOCKETDATA, this);

    bool bComplete = false;
    if (curl_multi_add_handle(m_hSession, hEasy) == CURLM_OK)
    {
        m_hRequest = hEasy;
        const Clock::time_point start = Clock::now();
        for (;;)
        {
            int nRunning = 0;
            curl_multi_perform(m_hSession, &nRunning);
            bool bDone = false;
            int nQueued = 0;
            while (CURLMsg* pMsg = curl_multi_info_read(m_hSession, &nQueued))
            {
                if (pMsg->msg == CURLMSG_DONE && pMsg->easy_handle == hEasy)
                {
                    bDone = true;
                    bComplete = pMsg->data.result == CURLE_OK;
                }
            }
            if (bDone || m_bCancel)
                break;
            // Until the request has gone out the caller's time-out holds, then the session's receive
            // time-out until the response arrives, then the caller's again for each wait for body data.
            long long nLeft;
            if (req.bHeadersDone)
                nLeft = nTimeout - MsSince(req.lastRead);
            else if (m_bResponseStarted)
                nLeft = m_nReceiveTimeout - MsSince(req.sentAt);
            else
                nLeft = nTimeout - MsSince(start);
            if (nLeft <= 0)
                break;
            curl_multi_poll(m_hSession, nullptr, 0, int(std::min<long long>(kWaitStep, nLeft)), nullptr);
        }
        // Removing an unfinished transfer closes its connection, so nothing of it reaches the next request.
        curl_multi_remove_handle(m_hSession, hEasy);
    }
    m_hRequest = nullptr;

    if (req.bHeadersDone && req.nCode != 200)
        nStatus = int(req.nCode);
    else if (req.bAccepted && bComplete)
        nStatus = 200;
    if (m_bClosed)
        Close();
    return {req.bAccepted, req.bOutOfMemory};
}

void CHttpClient::ThrowIfOutOfMemory(const Outcome& outcome) const
{
    // A cancel wins: the caller reports it as it reports any other.
    if (outcome.bOutOfMemory && !m_bCancel)
        throw std::bad_alloc();
}

std::unique_ptr<QByteArray> CHttpClient::GetBytes(const QString& strUrl, int& nStatus, void* pContext,
                                                  int nTimeout)
{
    auto pBody = std::make_unique<QByteArray>();
    const Outcome outcome =
        Run(strUrl, nStatus, QString(), pContext, nTimeout, kBytesChunk, BodySink{AppendBytes, pBody.get()});
    if (!outcome.bAccepted)
        pBody.reset();
    ThrowIfOutOfMemory(outcome);
    return pBody;
}

std::string CHttpClient::GetText(const QString& strUrl, int& nStatus, const QString& strCookie,
                                 void* pContext, int nTimeout)
{
    std::string strBody;
    GetText(strUrl, nStatus, strCookie, pContext, nTimeout, strBody);
    return strBody;
}

void CHttpClient::GetText(const QString& strUrl, int& nStatus, const QString& strCookie, void* pContext,
                          int nTimeout, std::string& strBody)
{
    strBody.clear();
    const Outcome outcome =
        Run(strUrl, nStatus, strCookie, pContext, nTimeout, kTextChunk, BodySink{AppendText, &strBody});
    // The caller's string may outlive the throw (a job's page buffer does): its room goes back first.
    if (outcome.bOutOfMemory)
        std::string().swap(strBody);
    ThrowIfOutOfMemory(outcome);
}

CHttpClient* GetHttpClient()
{
    static CHttpClient s_client;
    return &s_client;
}

std::string EncodeUrlForRequest(const QString& strUrl)
{
    static const char kHex[] = "0123456789ABCDEF";
    const QByteArray utf8 = strUrl.toUtf8();
    std::string strResult;
    strResult.reserve(size_t(utf8.size()));
    for (const char c : utf8)
    {
        const unsigned char b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F)
        {
            strResult += '%';
            strResult += kHex[b >> 4];
            strResult += kHex[b & 15];
        }
        else
            strResult += c;
    }
    return strResult;
}
