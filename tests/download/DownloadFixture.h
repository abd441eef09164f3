#pragma once
// Shared pieces of the download tests: a tiny site that serves hand-made pages, jobs built like the
// main window builds them, and a run of a job to its end while the UI thread serves the worker.
#include "KestrelonConfig.h"
#include "app/MainDlg.h"
#include "download/DownloadJob.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"

#include <QFile>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <httplib.h>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dltest
{
// The built-in set list: names and codes.
struct SetList
{
    QStringList categories, codes, names;
};

inline SetList BuiltinSetList()
{
    SetList list;
    QFile file(QStringLiteral(KESTRELON_SETLIST_CSV));
    if (!file.open(QIODevice::ReadOnly))
        return list;
    std::vector<QStringList> rows;
    CMainDlg::SplitCsv(QString::fromUtf8(file.readAll()), rows, QLatin1Char(','));
    for (const QStringList& fields : rows)
    {
        if (fields.size() < 3)
            continue;
        list.categories << fields[0];
        list.codes << fields[1];
        list.names << fields[2];
    }
    return list;
}

// Hand-made pages on 127.0.0.1, reached as the Tessaril site through http_proxy. A request is answered
// with the first rule whose text occurs in its target; unmatched requests get 404.
class FixtureSite
{
public:
    FixtureSite()
    {
        m_server.Get(".*",
                     [this](const httplib::Request& req, httplib::Response& res)
                     {
                         std::lock_guard<std::mutex> lock(m_mutex);
                         m_targets.push_back(req.target);
                         for (const Rule& r : m_rules)
                         {
                             if (req.target.find(r.contains) != std::string::npos)
                             {
                                 res.status = r.status;
                                 res.set_content(r.body, "text/html; charset=utf-8");
                                 return;
                             }
                         }
                         res.status = 404;
                     });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        while (!m_server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FixtureSite()
    {
        // The server's threads wait out a kept-alive connection; the client lets go of it first.
        GetHttpClient()->Close();
        m_server.stop();
        m_thread.join();
    }

    void Serve(const std::string& contains, const std::string& body, int status = 200)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_rules.push_back({contains, body, status});
    }
    std::vector<std::string> Targets()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_targets;
    }
    std::string ProxyUrl() const { return "http://127.0.0.1:" + std::to_string(m_port); }

private:
    struct Rule
    {
        std::string contains, body;
        int status;
    };
    httplib::Server m_server;
    int m_port = 0;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<Rule> m_rules;
    std::vector<std::string> m_targets;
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
inline CDownloadJob* MakeJob(CMainDlg* dlg, const SetList& sets, int nSet, bool allAfter,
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
