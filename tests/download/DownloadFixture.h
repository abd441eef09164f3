#pragma once
// Shared pieces of the download tests: a tiny site that serves hand-made pages, jobs built like the
// main window builds them, and a run of a job to its end while the UI thread serves the worker.
#include "KestrelonConfig.h"
#include "TessarilSim.h"
#include "common/SetListFile.h"
#include "common/TestDownloadView.h"
#include "download/DownloadJob.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dltest
{
// The site simulator with hand-made pages in place of some of its own, reached as the Tessaril site
// through http_proxy.
class FixtureSite
{
public:
    FixtureSite() { m_server.Start(); }
    ~FixtureSite()
    {
        // Lets go of the kept-alive connection so that the server stops at once.
        GetHttpClient()->Close();
    }

    // Serves body for every request whose path with query contains the given text.
    void Serve(const std::string& contains, const std::string& body, int status = 200)
    {
        m_server.SetBody(contains, body, status);
    }
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> paths;
        for (const tsim::LoggedRequest& r : m_server.Requests())
            paths.push_back(r.path);
        return paths;
    }
    std::string ProxyUrl() const { return m_server.ProxyUrl(); }
    tsim::Server& Server() { return m_server; }

private:
    tsim::Server m_server;
};

// One simulator for a whole test suite; each test resets its faults and log in its own SetUp.
class SimSuiteTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new tsim::Server;
        ASSERT_TRUE(s_server->Start());
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    inline static tsim::Server* s_server = nullptr;
};

// Points the program's requests at a proxy for the life of the object.
class ProxyScope
{
public:
    explicit ProxyScope(const std::string& proxyUrl)
    {
        const char* old = std::getenv("http_proxy");
        m_hadOld = old != nullptr;
        if (old)
            m_old = old;
        setenv("http_proxy", proxyUrl.c_str(), 1);
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
    }
    ~ProxyScope()
    {
        if (m_hadOld)
            setenv("http_proxy", m_old.c_str(), 1);
        else
            unsetenv("http_proxy");
    }

private:
    bool m_hadOld = false;
    std::string m_old;
};

// A Card Database job over a set list, as StartDownload builds it.
inline CDownloadJob* MakeJob(IDownloadView* dlg, const SetListFile& sets, int nSet, bool allAfter,
                             unsigned command = ID_DOWNLOAD_DATABASE)
{
    auto* job = new CDownloadJob;
    job->m_pDlg = dlg;
    job->m_setCategories = sets.categories;
    job->m_setCodes = sets.codes;
    job->m_setNames = sets.names;
    job->m_setAltCodes = sets.codes;
    job->m_setAltNames = sets.names;
    job->m_nSet = nSet;
    job->m_bAllAfter = allAfter;
    job->m_nCommand = command;
    return job;
}

// Starts the job and serves the worker's calls until it has ended. duringWait runs on the UI thread
// every 20 ms meanwhile.
inline bool RunJob(CDownloadJob* job, const std::function<void()>& duringWait = {})
{
    if (!StartDownloadJob(job))
        return false;
    platform::WaitServingUiCalls(
        [&]
        {
            if (duringWait)
                duringWait();
            return !IsWorkerRunning();
        });
    WaitForWorker();
    return true;
}

inline std::string SpoilerPath(const std::string& formSetName)
{
    return "output=spoiler&method=text&set=[\"" + formSetName + "\"]";
}
inline std::string CompactPath(const std::string& formSetName)
{
    return "output=compact&set=[\"" + formSetName + "\"]";
}
} // namespace dltest
