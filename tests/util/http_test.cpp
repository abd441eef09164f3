// CHttpClient against the site simulator, reached the way the program reaches the site: through http_proxy.
#include "util/HttpClient.h"

#include "KestrelonConfig.h"
#include "TessarilSim.h"
#include "common/ShortOfMemory.h"

#include <arpa/inet.h>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <new>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Every callback in the order it came: size calls as {'s', n}, progress calls as {'p', n}.
struct CallbackLog
{
    std::vector<std::pair<char, int>> calls;
    std::atomic<bool> bBodyStarted{false};
};

void OnSize(void* pContext, int n)
{
    if (pContext)
        static_cast<CallbackLog*>(pContext)->calls.push_back({'s', n});
}

void OnProgress(void* pContext, int n)
{
    auto* pLog = static_cast<CallbackLog*>(pContext);
    if (!pLog)
        return;
    pLog->calls.push_back({'p', n});
    pLog->bBodyStarted = true;
}

// Checks size 0, the expected length, then growing totals in steps of at most nChunk; returns the last total.
int CheckCallbackOrder(const CallbackLog& log, int nExpected, int nChunk)
{
    EXPECT_GE(log.calls.size(), 2u);
    if (log.calls.size() < 2)
        return -1;
    EXPECT_EQ(log.calls[0], std::make_pair('s', 0));
    EXPECT_EQ(log.calls[1], std::make_pair('s', nExpected));
    int nLast = 0;
    for (size_t i = 2; i < log.calls.size(); ++i)
    {
        EXPECT_EQ(log.calls[i].first, 'p');
        EXPECT_GT(log.calls[i].second, nLast);
        EXPECT_LE(log.calls[i].second - nLast, nChunk);
        nLast = log.calls[i].second;
    }
    return nLast;
}

std::string PageUrl(int n, int nSize)
{
    return "http://" KESTRELON_SITE_HOST "/bench/page?n=" + std::to_string(n) +
           "&size=" + std::to_string(nSize);
}

// A socket listening on a free loopback port; addr gets the address it is bound to.
int ListenOnLoopback(int nBacklog, sockaddr_in& addr)
{
    const int hListen = socket(AF_INET, SOCK_STREAM, 0);
    addr = sockaddr_in{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(hListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(hListen, nBacklog);
    socklen_t nLen = sizeof addr;
    getsockname(hListen, reinterpret_cast<sockaddr*>(&addr), &nLen);
    return hListen;
}

// A loopback port whose accept queue is full: connects to it neither succeed nor fail.
class Blackhole
{
public:
    Blackhole()
    {
        sockaddr_in addr{};
        m_hListen = ListenOnLoopback(0, addr);
        m_nPort = ntohs(addr.sin_port);
        // Fill the queue until a connect stays pending.
        for (int i = 0; i < 8; ++i)
        {
            const int h = socket(AF_INET, SOCK_STREAM, 0);
            fcntl(h, F_SETFL, O_NONBLOCK);
            connect(h, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
            m_fillers.push_back(h);
            pollfd pfd{h, POLLOUT, 0};
            if (poll(&pfd, 1, 200) == 0)
                break;
        }
    }
    ~Blackhole()
    {
        for (int h : m_fillers)
            close(h);
        close(m_hListen);
    }
    int Port() const { return m_nPort; }

private:
    int m_hListen = -1;
    int m_nPort = 0;
    std::vector<int> m_fillers;
};

class HttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.Start());
        UseProxy(m_server.ProxyUrl());
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
        m_client.SetCallbacks(OnSize, OnProgress);
    }
    void TearDown() override
    {
        m_client.Close(); // lets the server's keep-alive threads end at once
        m_server.Stop();
    }

    static void UseProxy(const std::string& strProxy) { setenv("http_proxy", strProxy.c_str(), 1); }

    // Sets the cancel flag from another thread once the body has begun (or at once) and some time later.
    std::thread CancelLater(const CallbackLog& log, int nDelayMs, bool bAfterBody, Clock::time_point* pWhen)
    {
        return std::thread(
            [this, &log, nDelayMs, bAfterBody, pWhen]
            {
                while (bAfterBody && !log.bBodyStarted)
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
                *pWhen = Clock::now();
                m_client.m_bCancel = true;
            });
    }

    tsim::Server m_server;
    CHttpClient m_client;
};

TEST_F(HttpClientTest, TextAndBytesThroughProxyWithCallbacksAndHeaders)
{
    const int nSize = 50000;
    CallbackLog textLog;
    int nStatus = -1;
    const QString strCookie = "UzcuXxmtfqadCqrcfxxf=7=9&9=89&0=1";
    const std::string strText =
        m_client.GetText(QString::fromStdString(PageUrl(7, nSize)), nStatus, strCookie, &textLog, 5000);
    EXPECT_EQ(nStatus, 200);
    EXPECT_EQ(int(strText.size()), nSize);
    EXPECT_EQ(CheckCallbackOrder(textLog, nSize, CHttpClient::kTextChunk), nSize);

    CallbackLog bytesLog;
    nStatus = -1;
    auto pBytes = m_client.GetBytes(QString::fromStdString(PageUrl(7, nSize)), nStatus, &bytesLog, 5000);
    EXPECT_EQ(nStatus, 200);
    ASSERT_TRUE(pBytes);
    EXPECT_EQ(pBytes->toStdString(), strText);
    EXPECT_EQ(CheckCallbackOrder(bytesLog, nSize, CHttpClient::kBytesChunk), nSize);

    // Text without a cookie: no Cookie header at all.
    nStatus = -1;
    m_client.GetText(QString::fromStdString(PageUrl(8, 10)), nStatus, QString(), nullptr, 5000);
    EXPECT_EQ(nStatus, 200);

    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    for (const auto& request : requests)
    {
        EXPECT_EQ(request.host, KESTRELON_SITE_HOST);
        EXPECT_EQ(request.target.rfind("http://" KESTRELON_SITE_HOST "/bench/page?", 0), 0u)
            << request.target;
        ASSERT_TRUE(request.headers.count("User-Agent"));
        EXPECT_EQ(request.headers.at("User-Agent"), CHttpClient::kUserAgent);
    }
    ASSERT_TRUE(requests[0].headers.count("Cookie"));
    EXPECT_EQ(requests[0].headers.at("Cookie"), strCookie.toStdString());
    EXPECT_FALSE(requests[1].headers.count("Cookie"));
    EXPECT_FALSE(requests[2].headers.count("Cookie"));
}

// Text into the caller's string: emptied first, whatever it held, and its storage kept for the next page.
TEST_F(HttpClientTest, TextIntoAKeptString)
{
    std::string strBody(70000, 'x');
    int nStatus = -1;
    m_client.GetText(QString::fromStdString(PageUrl(3, 50000)), nStatus, QString(), nullptr, 5000, strBody);
    EXPECT_EQ(nStatus, 200);
    const std::string strWhole =
        m_client.GetText(QString::fromStdString(PageUrl(3, 50000)), nStatus, QString(), nullptr, 5000);
    EXPECT_EQ(strBody, strWhole);

    m_client.GetText(QString::fromStdString(PageUrl(4, 10)), nStatus, QString(), nullptr, 5000, strBody);
    EXPECT_EQ(nStatus, 200);
    EXPECT_EQ(strBody.size(), 10u);
    EXPECT_GE(strBody.capacity(), 70000u);

    m_server.AddFault({"n=5&", tsim::Fault::NotFound});
    m_client.GetText(QString::fromStdString(PageUrl(5, 10)), nStatus, QString(), nullptr, 5000, strBody);
    EXPECT_EQ(nStatus, 404);
    EXPECT_TRUE(strBody.empty());
}

TEST_F(HttpClientTest, StatusRules)
{
    const int nSize = 40000;
    struct Case
    {
        tsim::Fault fault;
        int nStatus;
        bool bArray;       // GetBytes returns an array
        int nExpectedSize; // reported to the size callback; -1: no call beyond the first
        int nRequests;     // requests the server saw (a redirect is not followed)
    };
    const Case cases[] = {
        {tsim::Fault::None, 200, true, nSize, 1},
        {tsim::Fault::NotFound, 404, false, -1, 1},
        {tsim::Fault::ServerError, 500, false, -1, 1},
        {tsim::Fault::Redirect, 302, false, -1, 1},
        {tsim::Fault::NoContentLength, 200, true, INT_MAX, 1},
        {tsim::Fault::CutBody, 0, true, nSize, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(int(c.fault));
        m_server.ClearFaults();
        m_server.ClearRequests();
        if (c.fault != tsim::Fault::None)
            m_server.AddFault({"/bench/", c.fault, -1, 0});
        CallbackLog log;
        int nStatus = -1;
        auto pBytes = m_client.GetBytes(QString::fromStdString(PageUrl(1, nSize)), nStatus, &log, 5000);
        EXPECT_EQ(nStatus, c.nStatus);
        EXPECT_EQ(bool(pBytes), c.bArray);
        EXPECT_EQ(int(m_server.Requests().size()), c.nRequests);
        if (c.nExpectedSize < 0)
        {
            EXPECT_EQ(log.calls, (std::vector<std::pair<char, int>>{{'s', 0}}));
            continue;
        }
        const int nLast = CheckCallbackOrder(log, c.nExpectedSize, CHttpClient::kBytesChunk);
        ASSERT_TRUE(pBytes);
        EXPECT_EQ(int(pBytes->size()), nLast);
        if (c.nStatus == 200)
        {
            EXPECT_EQ(pBytes->size(), nSize);
        }
        else // cut off: what came so far, less than promised
        {
            EXPECT_LT(pBytes->size(), nSize);
        }

        // The text form agrees.
        nStatus = -1;
        const std::string strText =
            m_client.GetText(QString::fromStdString(PageUrl(1, nSize)), nStatus, QString(), nullptr, 5000);
        EXPECT_EQ(nStatus, c.nStatus);
        if (c.nStatus == 200)
        {
            EXPECT_EQ(strText, pBytes->toStdString());
        }
    }
}

TEST_F(HttpClientTest, CancelBeforeRequestMakesNoRequest)
{
    m_client.m_bCancel = true;
    CallbackLog log;
    int nStatus = -1;
    EXPECT_FALSE(m_client.GetBytes(QString::fromStdString(PageUrl(1, 100)), nStatus, &log, 5000));
    EXPECT_EQ(nStatus, 0);
    EXPECT_EQ(m_client.GetText(QString::fromStdString(PageUrl(1, 100)), nStatus, "c=1", &log, 5000), "");
    EXPECT_EQ(nStatus, 0);
    EXPECT_EQ(log.calls, (std::vector<std::pair<char, int>>{{'s', 0}, {'s', 0}}));
    EXPECT_TRUE(m_server.Requests().empty());
}

// Cancel from another thread is seen within one wait step, during the body and while the response is
// awaited; the next request is untouched by the abandoned one.
TEST_F(HttpClientTest, CancelFromAnotherThread)
{
    const int nSize = 200000;
    m_server.AddFault({"n=1&", tsim::Fault::StallBody, 1, 2000});
    m_server.AddFault({"n=2&", tsim::Fault::DelayHeaders, 1, 2000});

    CallbackLog log;
    int nStatus = -1;
    Clock::time_point cancelAt;
    std::thread canceller = CancelLater(log, 100, true, &cancelAt);
    auto pBytes = m_client.GetBytes(QString::fromStdString(PageUrl(1, nSize)), nStatus, &log, 5000);
    const Clock::time_point doneAt = Clock::now();
    canceller.join();
    const long long nLatency =
        std::chrono::duration_cast<std::chrono::milliseconds>(doneAt - cancelAt).count();
    EXPECT_EQ(nStatus, 0);
    ASSERT_TRUE(pBytes); // the bytes read so far
    EXPECT_GT(pBytes->size(), 0);
    EXPECT_LT(pBytes->size(), nSize);
    // Setting the flag wakes the wait at once: well within the stall, and within a few wait steps even
    // on a loaded machine.
    EXPECT_LT(nLatency, 4 * CHttpClient::kWaitStep);

    m_client.m_bCancel = false;
    CallbackLog waitLog;
    std::thread canceller2 = CancelLater(waitLog, 300, false, &cancelAt);
    const std::string strText =
        m_client.GetText(QString::fromStdString(PageUrl(2, nSize)), nStatus, QString(), &waitLog, 5000);
    const Clock::time_point doneAt2 = Clock::now();
    canceller2.join();
    const long long nLatency2 =
        std::chrono::duration_cast<std::chrono::milliseconds>(doneAt2 - cancelAt).count();
    EXPECT_EQ(nStatus, 0);
    EXPECT_TRUE(strText.empty());
    EXPECT_LT(nLatency2, 4 * CHttpClient::kWaitStep);
    EXPECT_EQ(waitLog.calls, (std::vector<std::pair<char, int>>{{'s', 0}}));

    // Both faults are used up: the same pages now come whole, with callbacks of their own only.
    m_client.m_bCancel = false;
    for (int n : {1, 2})
    {
        CallbackLog nextLog;
        nStatus = -1;
        auto pNext = m_client.GetBytes(QString::fromStdString(PageUrl(n, nSize)), nStatus, &nextLog, 5000);
        EXPECT_EQ(nStatus, 200);
        ASSERT_TRUE(pNext);
        EXPECT_EQ(pNext->size(), nSize);
        EXPECT_EQ(CheckCallbackOrder(nextLog, nSize, CHttpClient::kBytesChunk), nSize);
    }
}

// The caller's limit bounds the time until the request is sent and each wait for body data; once sent,
// the session's receive time-out bounds the wait for the response.
// A body that never ends stops at the client's limit and counts as cut off; so does a body announced
// longer than the limit, which is not read at all.
TEST_F(HttpClientTest, BodyLimit)
{
    m_server.AddFault({"n=1&", tsim::Fault::EndlessBody});
    EXPECT_EQ(m_client.m_nBodyLimit, int64_t(256) * 1024 * 1024);
    m_client.m_nBodyLimit = 1 << 20;
    CallbackLog log;
    int nStatus = -1;
    auto pBytes = m_client.GetBytes(QString::fromStdString(PageUrl(1, 10)), nStatus, &log, 5000);
    EXPECT_EQ(nStatus, 0);
    ASSERT_TRUE(pBytes);
    EXPECT_GT(pBytes->size(), 0);
    EXPECT_LE(pBytes->size(), m_client.m_nBodyLimit);
    EXPECT_EQ(CheckCallbackOrder(log, CHttpClient::kUnknownLength, CHttpClient::kBytesChunk), pBytes->size());

    nStatus = -1;
    std::string strText =
        m_client.GetText(QString::fromStdString(PageUrl(1, 10)), nStatus, QString(), nullptr, 5000);
    EXPECT_EQ(nStatus, 0);
    EXPECT_LE(int64_t(strText.size()), m_client.m_nBodyLimit);

    m_client.m_nBodyLimit = 1000;
    nStatus = -1;
    EXPECT_FALSE(m_client.GetBytes(QString::fromStdString(PageUrl(2, 1001)), nStatus, nullptr, 5000));
    EXPECT_EQ(nStatus, 0);
    // Up to the limit is fine.
    strText = m_client.GetText(QString::fromStdString(PageUrl(2, 1000)), nStatus, QString(), nullptr, 5000);
    EXPECT_EQ(nStatus, 200);
    EXPECT_EQ(strText.size(), 1000u);
}

// A server on loopback that answers every request with the same bytes and closes the connection.
class CannedServer
{
public:
    explicit CannedServer(std::string strResponse) : m_strResponse(std::move(strResponse))
    {
        sockaddr_in addr{};
        m_hListen = ListenOnLoopback(8, addr);
        m_nPort = ntohs(addr.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~CannedServer()
    {
        shutdown(m_hListen, SHUT_RDWR);
        close(m_hListen);
        m_thread.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_nPort); }

private:
    void Serve()
    {
        for (int h; (h = accept(m_hListen, nullptr, nullptr)) >= 0; close(h))
        {
            // The request head, then the canned answer.
            std::string strRequest;
            char buf[4096];
            while (strRequest.find("\r\n\r\n") == std::string::npos)
            {
                const ssize_t n = recv(h, buf, sizeof buf, 0);
                if (n <= 0)
                    break;
                strRequest.append(buf, size_t(n));
            }
            send(h, m_strResponse.data(), m_strResponse.size(), MSG_NOSIGNAL);
        }
    }

    std::string m_strResponse;
    int m_hListen = -1;
    int m_nPort = 0;
    std::thread m_thread;
};

// A server may announce far more than it sends: the body takes room as it comes, not as announced.
TEST_F(HttpClientTest, AnAnnouncedLengthReservesNothing)
{
    CannedServer server("HTTP/1.1 200 OK\r\nContent-Length: 209715200\r\n\r\nhello");
    UseProxy(server.Url());
    constexpr qsizetype kSmall = 64 * 1024;

    CallbackLog log;
    int nStatus = -1;
    auto pBytes = m_client.GetBytes(QString::fromStdString(PageUrl(1, 10)), nStatus, &log, 5000);
    EXPECT_EQ(nStatus, 0); // cut off
    ASSERT_TRUE(pBytes);
    EXPECT_EQ(*pBytes, "hello");
    EXPECT_LE(pBytes->capacity(), kSmall);
    EXPECT_EQ(CheckCallbackOrder(log, 209715200, CHttpClient::kBytesChunk), 5);

    std::string strBody;
    m_client.GetText(QString::fromStdString(PageUrl(1, 10)), nStatus, QString(), nullptr, 5000, strBody);
    EXPECT_EQ(nStatus, 0);
    EXPECT_EQ(strBody, "hello");
    EXPECT_LE(strBody.capacity(), size_t(kSmall));
}

// Nothing thrown inside the client's callbacks reaches libcurl. A failed allocation is thrown again once
// the request has ended, unless the request was canceled meanwhile; anything else ends the request like a
// cut-off body. The next request is untouched either way.
TEST_F(HttpClientTest, AnExceptionInACallbackEndsTheRequest)
{
    struct Case
    {
        const char* what;
        CHttpClient::Callback pfnSize, pfnProgress; // given the client as context
        bool bThrows;                               // std::bad_alloc from GetBytes and GetText
    };
    const Case cases[] = {
        {"no memory in the progress callback", nullptr, [](void*, int) { throw std::bad_alloc(); }, true},
        {"no memory in the size callback",
         [](void*, int n)
         {
             if (n != 0)
                 throw std::bad_alloc();
         },
         nullptr, true},
        {"no memory, but canceled", nullptr,
         [](void* pClient, int)
         {
             static_cast<CHttpClient*>(pClient)->m_bCancel = true;
             throw std::bad_alloc();
         },
         false},
        {"another throw", nullptr, [](void*, int) { throw std::runtime_error("x"); }, false},
    };
    const QString strUrl = QString::fromStdString(PageUrl(1, 50000));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (bool bText : {false, true})
        {
            m_client.m_bCancel = false;
            m_client.SetCallbacks(c.pfnSize, c.pfnProgress);
            int nStatus = -1;
            bool bThrew = false;
            try
            {
                if (bText)
                    m_client.GetText(strUrl, nStatus, QString(), &m_client, 5000);
                else
                    m_client.GetBytes(strUrl, nStatus, &m_client, 5000);
            }
            catch (const std::bad_alloc&)
            {
                bThrew = true;
            }
            EXPECT_EQ(bThrew, c.bThrows) << bText;
            EXPECT_EQ(nStatus, 0) << bText;

            m_client.m_bCancel = false;
            m_client.SetCallbacks(OnSize, OnProgress);
            CallbackLog log;
            nStatus = -1;
            auto pBytes = m_client.GetBytes(strUrl, nStatus, &log, 5000);
            EXPECT_EQ(nStatus, 200);
            ASSERT_TRUE(pBytes);
            EXPECT_EQ(pBytes->size(), 50000);
            EXPECT_EQ(CheckCallbackOrder(log, 50000, CHttpClient::kBytesChunk), 50000);
        }
    }
}

// A body that never ends grows its room no further than the limit, whatever the container's own growth
// would give (a QByteArray's next power of two, a string's reserve rounded up to twice what it had).
TEST_F(HttpClientTest, AnEndlessBodyTakesNoMoreRoomThanTheLimit)
{
    m_server.AddFault({"n=1&", tsim::Fault::EndlessBody});
    m_client.m_nBodyLimit = 3 << 20; // past a power of two, short of the next
    const QString strUrl = QString::fromStdString(PageUrl(1, 10));
    int nStatus = -1;
    auto pBytes = m_client.GetBytes(strUrl, nStatus, nullptr, 5000);
    EXPECT_EQ(nStatus, 0);
    ASSERT_TRUE(pBytes);
    EXPECT_GT(pBytes->size(), 2 << 20);
    EXPECT_LE(pBytes->capacity(), m_client.m_nBodyLimit + CHttpClient::kBytesChunk);

    std::string strFresh;
    std::string strKept;
    strKept.reserve(2 << 20); // more than half the limit: doubling it passes the limit
    for (std::string* pBody : {&strFresh, &strKept})
    {
        nStatus = -1;
        m_client.GetText(strUrl, nStatus, QString(), nullptr, 5000, *pBody);
        EXPECT_EQ(nStatus, 0);
        EXPECT_GT(pBody->size(), size_t(2 << 20));
        EXPECT_LE(int64_t(pBody->capacity()), m_client.m_nBodyLimit + CHttpClient::kTextChunk);
    }
}

using HttpClientDeathTest = HttpClientTest;

// A body that finds no memory ends its request as out of memory, not as a body cut off by the network: the
// request is ended and cleaned up as a failed one, then GetBytes and GetText throw std::bad_alloc, and the
// next request goes through. Run in a child with its memory short and a body limit far above what is left;
// the simulator serves it from this process.
TEST_F(HttpClientDeathTest, NoMemoryForABodyIsThrownOnceTheRequestHasEnded)
{
#ifdef KESTRELON_SHADOW_MEMORY
    GTEST_SKIP() << "the address space cannot be capped under the sanitizers";
#else
    m_server.AddFault({"n=1&", tsim::Fault::EndlessBody});
    const auto download = []
    {
        // A client of the child's own: the connections of the fixture's stay the parent's.
        CHttpClient client;
        client.m_nBodyLimit = int64_t(1) << 40;
        const QString strSmall = QString::fromStdString(PageUrl(2, 10));
        int nStatus = -1;
        client.GetBytes(strSmall, nStatus, nullptr, 5000); // the session and its buffers, made beforehand
        if (nStatus != 200)
            std::_Exit(10);
        std::string strBody;
        {
            CShortOfMemory shortOfMemory;
            if (!shortOfMemory)
                std::_Exit(9);
            const QString strEndless = QString::fromStdString(PageUrl(1, 10));
            try
            {
                client.GetBytes(strEndless, nStatus, nullptr, 5000);
                std::_Exit(1);
            }
            catch (const std::bad_alloc&)
            {
            }
            if (nStatus != 0)
                std::_Exit(2);
            try
            {
                client.GetText(strEndless, nStatus, QString(), nullptr, 5000, strBody);
                std::_Exit(3);
            }
            catch (const std::bad_alloc&)
            {
            }
            // The string outlives the throw; what it had taken does not.
            if (nStatus != 0 || strBody.capacity() > std::string().capacity())
                std::_Exit(4);
        }
        nStatus = -1;
        const std::unique_ptr<QByteArray> pNext = client.GetBytes(strSmall, nStatus, nullptr, 5000);
        std::_Exit(nStatus == 200 && pNext && pNext->size() == 10 ? 0 : 5);
    };
    EXPECT_EXIT(download(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(HttpClientTest, TimeLimits)
{
    m_server.AddFault({"n=1&", tsim::Fault::DelayHeaders, 1, 1200});
    m_server.AddFault({"n=2&", tsim::Fault::DelayHeaders, 1, 3000});
    m_server.AddFault({"n=3&", tsim::Fault::StallBody, 1, 3000});
    int nStatus = -1;

    // Sent at once, answered after the caller's limit: still a response.
    std::string strText =
        m_client.GetText(QString::fromStdString(PageUrl(1, 500)), nStatus, QString(), nullptr, 400);
    EXPECT_EQ(nStatus, 200);
    EXPECT_EQ(strText.size(), 500u);

    m_client.m_nReceiveTimeout = 700;
    Clock::time_point start = Clock::now();
    strText = m_client.GetText(QString::fromStdString(PageUrl(2, 500)), nStatus, QString(), nullptr, 300);
    long long nElapsed = MsSince(start);
    EXPECT_EQ(nStatus, 0);
    EXPECT_GE(nElapsed, m_client.m_nReceiveTimeout);
    EXPECT_LT(nElapsed, 3 * m_client.m_nReceiveTimeout); // and long before the response would come

    start = Clock::now();
    auto pBytes = m_client.GetBytes(QString::fromStdString(PageUrl(3, 100000)), nStatus, nullptr, 500);
    nElapsed = MsSince(start);
    EXPECT_EQ(nStatus, 0);
    ASSERT_TRUE(pBytes);
    EXPECT_GT(pBytes->size(), 0);
    EXPECT_LT(pBytes->size(), 100000);
    EXPECT_GE(nElapsed, 500);
    EXPECT_LT(nElapsed, 4 * 500); // and long before the rest of the body would come
}

TEST_F(HttpClientTest, UnreachableHost)
{
    // A closed port refuses at once.
    {
        const int h = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(h, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t nLen = sizeof addr;
        getsockname(h, reinterpret_cast<sockaddr*>(&addr), &nLen);
        close(h);
        UseProxy("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
    }
    int nStatus = -1;
    Clock::time_point start = Clock::now();
    EXPECT_FALSE(m_client.GetBytes(QString::fromStdString(PageUrl(1, 100)), nStatus, nullptr, 5000));
    EXPECT_EQ(nStatus, 0);
    EXPECT_LT(MsSince(start), 5000 / 2); // not the time-out

    // A connect that never completes waits out the caller's 5 s.
    Blackhole hole;
    UseProxy("http://127.0.0.1:" + std::to_string(hole.Port()));
    start = Clock::now();
    EXPECT_EQ(m_client.GetText(QString::fromStdString(PageUrl(1, 100)), nStatus, QString(), nullptr, 5000),
              "");
    const long long nElapsed = MsSince(start);
    EXPECT_EQ(nStatus, 0);
    EXPECT_GE(nElapsed, 5000);
    EXPECT_LT(nElapsed, 5000 * 3 / 2);
}

// The first request opens the session; its keep-alive connection carries the requests that follow until
// the server closes it or the client is closed, and the next request then opens a new one.
TEST_F(HttpClientTest, SessionReusedAndReopenedAfterConnectionClose)
{
    int nStatus = -1;
    for (int n = 1; n <= 4; ++n)
    {
        if (n == 3)
            m_server.AddFault({"n=3&", tsim::Fault::ConnectionClose, 1, 0});
        m_client.GetText(QString::fromStdString(PageUrl(n, 100)), nStatus, QString(), nullptr, 5000);
        EXPECT_EQ(nStatus, 200) << n;
    }
    m_client.Close();
    m_client.GetText(QString::fromStdString(PageUrl(5, 100)), nStatus, QString(), nullptr, 5000);
    EXPECT_EQ(nStatus, 200);
    m_client.GetText(QString::fromStdString(PageUrl(6, 100)), nStatus, QString(), nullptr, 5000);
    EXPECT_EQ(nStatus, 200);

    // One connection for the first three requests, a new one after the server's close, another after the
    // client's own, which the last request shares.
    const auto requests = m_server.Requests();
    ASSERT_EQ(requests.size(), 6u);
    EXPECT_EQ(requests[1].remotePort, requests[0].remotePort);
    EXPECT_EQ(requests[2].remotePort, requests[0].remotePort);
    EXPECT_NE(requests[3].remotePort, requests[0].remotePort);
    EXPECT_NE(requests[4].remotePort, requests[3].remotePort);
    EXPECT_NE(requests[4].remotePort, requests[0].remotePort);
    EXPECT_EQ(requests[5].remotePort, requests[4].remotePort);
}

TEST_F(HttpClientTest, UrlSpacesAndControlBytesAreEncoded)
{
    const struct
    {
        QString strIn;
        std::string strOut;
    } cases[] = {
        {"http://h/a b", "http://h/a%20b"},
        {QString("http://h/a\tb\x7f") + QChar(1), "http://h/a%09b%7F%01"},
        {"http://h/%41?x=\"<>\"", "http://h/%41?x=\"<>\""},
        {QString("http://h/") + QChar(0xE9), "http://h/\xC3\xA9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeUrlForRequest(c.strIn), c.strOut);

    int nStatus = -1;
    m_client.GetText("http://" KESTRELON_SITE_HOST "/bench/page?n=1&size=10&x=a b", nStatus, QString(),
                     nullptr, 5000);
    EXPECT_EQ(nStatus, 200);
    ASSERT_EQ(m_server.Requests().size(), 1u);
    EXPECT_EQ(m_server.Requests()[0].path, "/bench/page?n=1&size=10&x=a%20b");
}

// The process's one client starts with its cancel flag clear and no callbacks: its first request opens a
// session, goes out and calls nothing with the context it is given.
TEST_F(HttpClientTest, OneInstanceStartsClearWithoutCallbacks)
{
    CHttpClient* pClient = GetHttpClient();
    ASSERT_NE(pClient, nullptr);
    EXPECT_EQ(GetHttpClient(), pClient);
    EXPECT_FALSE(pClient->m_bCancel);

    CallbackLog log;
    int nStatus = -1;
    const std::string strText =
        pClient->GetText(QString::fromStdString(PageUrl(1, 3000)), nStatus, QString(), &log, 5000);
    pClient->Close();
    EXPECT_EQ(nStatus, 200);
    EXPECT_EQ(strText.size(), 3000u);
    EXPECT_TRUE(log.calls.empty());
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

} // namespace
