// The Card Database download of every set of the built-in list (English, no additional information: a
// text spoiler and a compact spoiler per set) from the site simulator into the grid, offscreen, against
// curl fetching the same pages in one keep-alive invocation. Last line: download_ratio=<ours / curl>.
#include "KestrelonConfig.h"
#include "TessarilSim.h"
#include "app/MainDlg.h"
#include "download/DownloadJob.h"
#include "download/PageDownload.h"
#include "platform/Platform.h"
#include "util/StringUtils.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

struct SetList
{
    QStringList categories, codes, names;
};

SetList ReadSetList(const QString& path)
{
    SetList list;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return list;
    std::vector<QStringList> rows;
    CMainDlg::SplitCsv(QString::fromUtf8(file.readAll()), rows, QLatin1Char(','));
    for (const QStringList& f : rows)
    {
        if (f.size() < 3)
            continue;
        list.categories << f[0];
        list.codes << f[1];
        list.names << f[2];
    }
    return list;
}

// One run of the whole list into an empty grid; returns seconds, or a negative value on failure.
double RunOurs(CMainDlg& dlg, const SetList& sets)
{
    dlg.m_listCards.ClearCards();
    auto* job = new CDownloadJob;
    job->m_pDlg = &dlg;
    job->m_setCategories = sets.categories;
    job->m_setCodes = sets.codes;
    job->m_setNames = sets.names;
    job->m_setAltCodes = sets.codes;
    job->m_setAltNames = sets.names;
    job->m_nSet = 0;
    job->m_bAllAfter = true;
    job->m_nCommand = ID_DOWNLOAD_DATABASE;
    const auto start = Clock::now();
    if (!StartDownloadJob(job))
        return -1;
    platform::WaitServingUiCalls([] { return !IsWorkerRunning(); });
    WaitForWorker();
    const double s = Seconds(start);
    return dlg.m_staticStatus.text().isEmpty() ? s : -1;
}

std::string Quote(const std::string& s)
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
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;

    tsim::Server server;
    if (!server.Start())
    {
        std::fprintf(stderr, "the simulator did not start\n");
        return 1;
    }
    setenv("http_proxy", server.ProxyUrl().c_str(), 1);
    unsetenv("no_proxy");
    unsetenv("NO_PROXY");

    const SetList sets = ReadSetList(QStringLiteral(KESTRELON_SETLIST_CSV));
    if (sets.names.isEmpty())
    {
        std::fprintf(stderr, "no set list\n");
        return 1;
    }

    InitWorkerLock();
    CMainDlg dlg;
    platform::MessageBoxScript boxes;
    double ours = 1e9;
    int cards = 0;
    for (int i = 0; i < runs; ++i)
    {
        const double s = RunOurs(dlg, sets);
        if (s < 0 || boxes.Count() != 0)
        {
            std::fprintf(stderr, "download failed: %s %s\n", qPrintable(dlg.m_staticStatus.text()),
                         qPrintable(boxes.Texts().join('|')));
            return 1;
        }
        ours = std::min(ours, s);
        cards = dlg.m_listCards.GetItemCount();
    }
    DeleteWorkerLock();

    // The same pages, one curl invocation, one keep-alive connection through the same proxy.
    QTemporaryDir dir;
    const QString configPath = dir.filePath(QStringLiteral("urls.cfg"));
    {
        std::string config;
        const std::string cookie = QString::fromWCharArray(g_DisplaySettingsCookie).toStdString();
        config += "header = " + Quote("Cookie: " + cookie) + "\n";
        for (const QString& name : sets.names)
        {
            const std::string form = UrlEncodeForm(name).toStdString();
            for (const char* page : {"output=spoiler&method=text&set=[", "output=compact&set=["})
            {
                config += "url = " +
                          Quote("http://" KESTRELON_SITE_HOST "/Pages/Search/Default.aspx?" +
                                std::string(page) + "\"" + form + "\"]&special=true") +
                          "\noutput = \"/dev/null\"\n";
            }
        }
        QFile file(configPath);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(config.data(), qint64(config.size()));
    }
    const std::string command =
        "curl -s -g --fail --proxy " + server.ProxyUrl() + " -K " + configPath.toStdString();
    double curl = 1e9;
    for (int i = 0; i < runs; ++i)
    {
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0)
        {
            std::fprintf(stderr, "curl failed: %s\n", command.c_str());
            return 1;
        }
        curl = std::min(curl, Seconds(start));
    }

    std::printf("sets: %d, pages: %d, cards in the grid: %d\n", int(sets.names.size()),
                int(sets.names.size()) * 2, cards);
    std::printf("ours (best of %d): %.3f s\n", runs, ours);
    std::printf("curl (best of %d): %.3f s\n", runs, curl);
    std::printf("download_ratio=%.3f\n", ours / curl);
    return 0;
}
