#pragma once
// What the download benchmarks share: the set list, a whole download job run into the grid, and the quoting
// of curl's configuration lines.
#include "TessarilSim.h"
#include "app/MainDlg.h"
#include "common/SetListFile.h"
#include "download/DownloadJob.h"
#include "download/PageDownload.h"
#include "platform/Platform.h"

#include <QFile>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace sitebench
{
using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// Starts the site simulator and points the program's HTTP client at it (through http_proxy, as a user's
// proxy would); false, with a message, when it does not start.
inline bool StartSiteAsProxy(tsim::Server& server)
{
    if (!server.Start())
    {
        std::fprintf(stderr, "the simulator did not start\n");
        return false;
    }
    setenv("http_proxy", server.ProxyUrl().c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");
    return true;
}

// A Card Database download of the list into an empty grid, the job set up further by configure; returns
// seconds, or a negative value on failure.
template <typename Configure> double RunDownload(CMainDlg& dlg, const SetListFile& sets, Configure configure)
{
    dlg.m_cards.ClearCards();
    auto* job = new CDownloadJob;
    job->m_pDlg = &dlg;
    job->m_setCategories = sets.categories;
    job->m_setCodes = sets.codes;
    job->m_setNames = sets.names;
    job->m_setAltCodes = sets.codes;
    job->m_setAltNames = sets.names;
    job->m_nCommand = ID_DOWNLOAD_DATABASE;
    configure(*job);
    const auto start = Clock::now();
    if (!StartDownloadJob(job))
        return -1;
    platform::WaitServingUiCalls([] { return !IsWorkerRunning(); });
    WaitForWorker();
    const double s = Seconds(start);
    return dlg.m_staticStatus.text().isEmpty() ? s : -1;
}

// A value for curl's configuration file.
inline std::string Quote(const std::string& s)
{
    std::string out = "\"";
    for (char c : s)
    {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}
} // namespace sitebench
