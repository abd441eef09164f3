#pragma once
// The one HTTP client of the process: GET requests driven by libcurl's multi interface on the calling
// thread, in waits of at most 250 ms that look at the cancel flag.
#include "util/CancelFlag.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstdint>
#include <curl/curl.h>
#include <memory>
#include <mutex>
#include <string>

class CHttpClient
{
public:
    // Receives the context given with the request and a number: the expected length (size callback) or
    // the bytes received so far (progress callback).
    using Callback = void (*)(void* pContext, int nValue);

    static constexpr int kWaitStep = 250;              // ms between two looks at the cancel flag
    static constexpr int kBytesChunk = 16384;          // largest read of GetBytes
    static constexpr int kTextChunk = 4096;            // largest read of GetText
    static constexpr long kReceiveBuffer = 256 * 1024; // libcurl's receive buffer
    static constexpr int kUnknownLength = 2147483647;  // expected length without a Content-Length
    // Far above the largest real page or image; a longer body fails like one cut off.
    static constexpr int64_t kDefaultBodyLimit = int64_t(256) * 1024 * 1024;
    static const char* const kUserAgent;

    CHttpClient();
    ~CHttpClient();
    CHttpClient(const CHttpClient&) = delete;
    CHttpClient& operator=(const CHttpClient&) = delete;

    void Open();
    void Close();

    // The body of a 200 response; null when the request ended before the response was accepted. A body
    // cut off while reading comes back as far as it got, with status 0. Both forms throw std::bad_alloc
    // when no memory could be had for the body, after the request has ended; not once canceled, which the
    // caller reports instead.
    std::unique_ptr<QByteArray> GetBytes(const QString& strUrl, int& nStatus, void* pContext, int nTimeout);
    // The body's bytes as they came. A null or empty cookie sends no Cookie header.
    std::string GetText(const QString& strUrl, int& nStatus, const QString& strCookie, void* pContext,
                        int nTimeout);
    // The same into strBody, which is emptied first and keeps its storage: a caller that passes one string
    // for every page grows it only for a page longer than any before.
    void GetText(const QString& strUrl, int& nStatus, const QString& strCookie, void* pContext, int nTimeout,
                 std::string& strBody);

    // The size and progress callbacks of the requests to come (null for none); set between requests.
    void SetCallbacks(Callback pfnSize, Callback pfnProgress)
    {
        m_pfnSizeCallback = pfnSize;
        m_pfnProgressCallback = pfnProgress;
    }

    CCancelFlag m_bCancel{this};
    int m_nReceiveTimeout = 60000;            // the session's bound on the wait for a response, ms
    int64_t m_nBodyLimit = kDefaultBodyLimit; // the most body bytes a request takes

    // Interrupts the wait of a running request; any thread.
    void WakeUp();

private:
    Callback m_pfnSizeCallback = nullptr;
    Callback m_pfnProgressCallback = nullptr;
    CURLM* m_hSession = nullptr;                 // owns the keep-alive connections; see m_sessionLock
    std::atomic<CURL*> m_hRequest{nullptr};      // the running request; null between requests
    std::atomic<bool> m_bResponseStarted{false}; // the request has gone out; the response is awaited
    std::atomic<bool> m_bClosed{true};           // no session, or a connection was closed: reopen next time

    // Held while the session is made or ended, and by WakeUp, which may come from another thread.
    std::mutex m_sessionLock;
    // The transfer handle, kept from one request to the next (reset before each) so that its buffers are
    // made once; used only by the requesting thread, freed with the session.
    CURL* m_hEasy = nullptr;

    struct Request;
    // Where a request puts its body: pfnAppend takes each chunk, and grows the body's room no further than
    // nLimit. Nothing is reserved from the announced length, which a server may state far above what it
    // sends: the body grows as it comes.
    struct BodySink
    {
        void (*pfnAppend)(void* pTarget, const char* pData, size_t nSize, int64_t nLimit);
        void* pTarget;
    };
    // How a request ended, beyond its status.
    struct Outcome
    {
        bool bAccepted = false;    // the response was accepted (status 200 and the expected length reported)
        bool bOutOfMemory = false; // a callback found no memory; the request was ended as a failed one
    };
    // Runs one GET; appends each chunk of a 200 body to the sink.
    Outcome Run(const QString& strUrl, int& nStatus, const QString& strCookie, void* pContext, int nTimeout,
                int nChunk, const BodySink& sink);
    // Throws std::bad_alloc for a request that found no memory, unless it was canceled.
    void ThrowIfOutOfMemory(const Outcome& outcome) const;

    static size_t HeaderCallback(char* pData, size_t nSize, size_t nCount, void* pUser);
    static size_t OnHeader(char* pData, size_t nLength, Request* pReq);
    static size_t OnBody(const char* pData, size_t nLength, Request* pReq);
    static size_t WriteCallback(char* pData, size_t nSize, size_t nCount, void* pUser);
    static int PrereqCallback(void* pUser, char*, char*, int, int);
    static int CloseSocketCallback(void* pUser, curl_socket_t hSocket);
};

// The process-wide client; created at the first call, its session closed at process exit.
CHttpClient* GetHttpClient();

// libcurl refuses URLs with spaces and control bytes; percent-encode those bytes and leave the rest.
std::string EncodeUrlForRequest(const QString& strUrl);
