// The Card Database download of one set of about 250 cards with additional information in English (the text
// spoiler, then one details page per card and per other printing) from the site simulator into the grid,
// offscreen, against curl fetching the same pages in one keep-alive invocation, the two run alternately.
// The split of our time is measured apart: fetching the pages through our HTTP client, parsing them,
// reading them, and the rest (hand-overs to the window and the grid's changes). Last line:
// details_ratio=<ours / curl>, best runs.
#include "KestrelonConfig.h"
#include "SiteRunBench.h"
#include "TessarilSim.h"
#include "app/MainDlg.h"
#include "common/MessageBoxScript.h"
#include "download/DetailsPage.h"
#include "download/DownloadJob.h"
#include "download/ItalicsRepair.h"
#include "download/PageDownload.h"
#include "download/TextSpoiler.h"
#include "platform/Platform.h"
#include "util/HttpClient.h"
#include "util/StringUtils.h"
#include "util/XmlDocument.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace sitebench;

// One download of the set into an empty grid; seconds, or a negative value on failure.
double RunOurs(CMainDlg& dlg, const SetListFile& sets, int index)
{
    // RunDownload times one download into an empty grid; the lambda only sets up the job: language
    // index 0, additional information on, the dialog's symbol tables, and the chosen set.
    return RunDownload(dlg, sets,
                       [&](CDownloadJob& job)
                       {
                           job.m_nLanguage = 0;
                           job.m_bExtraInfo = true;
                           // The symbol tables are copied from the dialog here and again into the
                           // model in main, so the split reads details pages with the same tables
                           // as the timed download.
                           job.m_symbols = dlg.m_symbols;
                           job.m_symbolNames = dlg.m_symbolNames;
                           job.m_nSet = index;
                       });
}

// A window that takes no notice of anything: the fetching share is measured without hand-overs.
class QuietView : public IDownloadView
{
public:
    // Every progress and status call is dropped. ReadCards and ChangeCards abort, so a split that
    // completes shows that fetching never reached the grid.
    void SetTotalProgress(int, int) override {}
    void SetDownloadProgress(int, int) override {}
    void SetStatusText(const QString&) override {}
    QString GetStatusText() const override { return QString(); }
    void UpdateCardCount() override {}
    void SetRunningState() override {}
    void SetIdleState() override {}
    void DisableCancelButton() override {}
    void ReadCards(const std::function<void(const CCardList&)>&) override { std::abort(); }
    void ChangeCards(const std::function<void(CCardList&)>&) override { std::abort(); }
    void SetCardThumbnail(const QString&, const QImage&) override {}
    void FlashWindow() override {}
};

// Seconds for one step, each summed over all pages of one run.
struct Split
{
    double fetch = 0, parse = 0, read = 0;
};

// Fetches, parses and reads the pages as the download does, each step timed over all pages.
Split MeasureSplit(const std::vector<std::string>& paths, const CDownloadJob& model)
{
    Split split;
    std::vector<std::string> bodies(paths.size());
    QuietView view;
    // The job is a copy, so m_pDlg can point at the local view without changing the caller's
    // model.
    CDownloadJob job = model;
    job.m_pDlg = &view;
    // Fetching runs on its own thread and is joined before parsing starts, so the three timed
    // steps never overlap.
    std::thread worker(
        [&]
        {
            const QString cookie = QString::fromWCharArray(g_DisplaySettingsCookie);
            const auto start = Clock::now();
            for (size_t i = 0; i < paths.size(); ++i)
            {
                int status = 0;
                // The request uses the download's cookie and timeout. The status is ignored: a
                // failed page only shows up later as fewer values read.
                bodies[i] = GetHttpClient()->GetText(QStringLiteral("http://" KESTRELON_SITE_HOST) +
                                                         QString::fromStdString(paths[i]),
                                                     status, cookie, &job, DOWNLOAD_TIMEOUT);
            }
            split.fetch = Seconds(start);
        });
    worker.join();

    // Every document stays alive until the reading step. Because the vector holds unique_ptrs,
    // each document keeps a fixed address as the vector grows.
    std::vector<std::unique_ptr<CXmlDocument>> docs;
    auto start = Clock::now();
    for (std::string& body : bodies)
    {
        // The italics are repaired before each parse, as the download does, so the parse times
        // cover the same text.
        RepairItalics(body);
        docs.push_back(std::make_unique<CXmlDocument>());
        docs.back()->Parse(body.data());
    }
    split.parse = Seconds(start);

    start = Clock::now();
    // Counting rows and artist lengths keeps the read results in use. A total of zero is reported
    // but does not stop the bench.
    size_t values = 0;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        const std::string& path = paths[i];
        // Only the text spoiler's path carries output=spoiler; every other path is read as a
        // details page.
        if (path.find("output=spoiler") != std::string::npos)
        {
            const CXmlNode* div = FindXmlElement(docs[i].get(), "div", "class", "textspoiler");
            if (div && div->HasChild("table"))
                values += ReadSpoilerTable(div->GetChild("table"), QString()).size();
            continue;
        }
        // 13 is the length of "multiverseid=", so the id is the rest of the path; for example,
        // "...?multiverseid=4711" gives "4711".
        const size_t at = path.find("multiverseid=");
        const QString id = QString::fromStdString(path.substr(at + 13));
        values += ReadDetailsDocument(docs[i].get(), id, true, job.m_symbols, job.m_symbolNames)
                      .details.artist.size();
    }
    split.read = Seconds(start);
    if (values == 0)
        std::fprintf(stderr, "nothing read\n");
    return split;
}

// Takes the upper middle for an even count: of 4 samples, the third smallest. An empty vector
// gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}
} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform has to be set before QApplication is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Runs come from the first argument and are at least 1; a non-number gives atoi 0, which
    // becomes 1. Without the argument there are 7 runs.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    tsim::Server server;
    if (!StartSiteAsProxy(server))
        return 1;

    const SetListFile sets = ReadSetListFile();
    // The set nearest to 250 cards.
    int index = -1;
    size_t best = 0;
    // A tie keeps the earlier set in the list.
    for (int i = 0; i < sets.names.size(); ++i)
    {
        const tsim::SimSet* set = tsim::SimModel::Get().FindSet(sets.names[i].toStdString());
        if (!set)
            continue;
        // The larger count is subtracted first so the unsigned difference cannot wrap. For
        // example, sets of 240 and 262 cards give 10 and 12, and the first set wins.
        const size_t distance = set->cards.size() > 250 ? set->cards.size() - 250 : 250 - set->cards.size();
        if (index < 0 || distance < best)
        {
            index = i;
            best = distance;
        }
    }
    if (index < 0)
    {
        std::fprintf(stderr, "no set\n");
        return 1;
    }

    InitWorkerLock();
    CMainDlg dlg;
    MessageBoxScript boxes;

    // A first run, untimed, gives the pages that a download requests.
    server.ClearRequests();
    // The untimed run must also raise no message box, or the pages it logged are not trusted.
    if (RunOurs(dlg, sets, index) < 0 || boxes.Count() != 0)
    {
        std::fprintf(stderr, "download failed: %s %s\n", qPrintable(dlg.m_staticStatus.text()),
                     qPrintable(boxes.Texts().join('|')));
        return 1;
    }
    std::vector<std::string> paths;
    for (const tsim::LoggedRequest& r : server.Requests())
        paths.push_back(r.path);
    // The row count is taken from the first run and printed at the end.
    const int cards = dlg.m_cards.GetItemCount();

    QTemporaryDir dir;
    const QString configPath = dir.filePath(QStringLiteral("urls.cfg"));
    {
        std::string config;
        const std::string cookie = QString::fromWCharArray(g_DisplaySettingsCookie).toStdString();
        // curl gets the same cookie and every page, in request order, to /dev/null, all in one
        // invocation that reuses the connection.
        config += "header = " + Quote("Cookie: " + cookie) + "\n";
        for (const std::string& path : paths)
            config += "url = " + Quote("http://" KESTRELON_SITE_HOST + path) + "\noutput = \"/dev/null\"\n";
        QFile file(configPath);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(config.data(), qint64(config.size()));
    }
    // -g stops curl from treating brackets in the paths as globs, and --fail turns an HTTP error
    // into a non-zero exit.
    const std::string command =
        "curl -s -g --fail --proxy " + server.ProxyUrl() + " -K " + configPath.toStdString();

    std::vector<double> ours, curl;
    // Ours and curl alternate within each run, so drift in the machine's load falls on both.
    for (int i = 0; i < runs; ++i)
    {
        const double s = RunOurs(dlg, sets, index);
        if (s < 0 || boxes.Count() != 0)
        {
            std::fprintf(stderr, "download failed: %s\n", qPrintable(dlg.m_staticStatus.text()));
            return 1;
        }
        ours.push_back(s);
        const auto start = Clock::now();
        if (std::system(command.c_str()) != 0)
        {
            std::fprintf(stderr, "curl failed: %s\n", command.c_str());
            return 1;
        }
        curl.push_back(Seconds(start));
    }

    // The model carries only the symbol tables; every other job field keeps its default.
    CDownloadJob model;
    model.m_symbols = dlg.m_symbols;
    model.m_symbolNames = dlg.m_symbolNames;
    std::vector<Split> splits;
    for (int i = 0; i < runs; ++i)
        splits.push_back(MeasureSplit(paths, model));
    DeleteWorkerLock();
    GetHttpClient()->Close();

    // pick takes a pointer to one Split field and returns that field's median over all runs.
    auto pick = [&](double Split::*part)
    {
        std::vector<double> v;
        for (const Split& s : splits)
            v.push_back(s.*part);
        return Median(v);
    };
    const double fetch = pick(&Split::fetch), parse = pick(&Split::parse), read = pick(&Split::read);
    const double oursMin = *std::min_element(ours.begin(), ours.end());
    const double oursMed = Median(ours);
    // Medians from separate runs can add up to more than our median, so the rest is clamped: 1.0 −
    // 0.6 − 0.3 − 0.2 gives −0.1, which prints as 0.
    const double rest = std::max(0.0, oursMed - fetch - parse - read);

    std::printf("set: %s, cards in the text spoiler: %zu, page requests: %zu, rows in the grid: %d\n",
                qPrintable(sets.names[index]),
                tsim::SimModel::Get().FindSet(sets.names[index].toStdString())->cards.size(), paths.size(),
                cards);
    std::printf("ours: min %.3f s, median %.3f s (%d runs)\n", oursMin, oursMed, runs);
    std::printf("curl: min %.3f s, median %.3f s\n", *std::min_element(curl.begin(), curl.end()),
                Median(curl));
    std::printf(
        "split of our median: fetching %.3f s, parsing %.3f s, reading %.3f s, grid and hand-overs %.3f s\n",
        fetch, parse, read, rest);
    // The ratio compares the best runs, the minimum of ours against the minimum of curl.
    std::printf("details_ratio=%.3f\n", oursMin / *std::min_element(curl.begin(), curl.end()));
    return 0;
}
