// The Card Database download of every set of the built-in list (English, no additional information: a
// text spoiler and a compact spoiler per set) from the site simulator into the grid, offscreen, against
// its floor: curl fetching the same pages in one keep-alive invocation, plus a reference pipeline over the
// same pages (the site's "<<" and italics faults repaired, a pugixml parse, the same rows read, values
// through a minimal normaliser, the same records built). Ours, curl and the pipeline alternate, round
// after round; every input is built before anything is timed. Prints min and median of each, the same
// in processor time (download_floor_cpu_ratio, steadier on a busy machine); last lines download_ratio
// (ours / curl, the old figure) and download_floor_ratio (ours / curl + pipeline).
#include "KestrelonConfig.h"
#include "SiteRunBench.h"
#include "TessarilSim.h"
#include "app/MainDlg.h"
#include "common/MessageBoxScript.h"
#include "download/DownloadJob.h"
#include "download/ItalicsRepair.h"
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
#include <cstring>
#include <functional>
#include <pugixml.hpp>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
using namespace sitebench;

// Processor seconds (user and system) of this process's threads, or of its ended children.
double CpuSeconds(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    auto s = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return s(usage.ru_utime) + s(usage.ru_stime);
}

// One run of the whole list into an empty grid; returns seconds, or a negative value on failure.
double RunOurs(CMainDlg& dlg, const SetListFile& sets)
{
    return RunDownload(dlg, sets,
                       [](CDownloadJob& job)
                       {
                           job.m_nSet = 0;
                           job.m_bAllAfter = true;
                       });
}

double Min(std::vector<double> v)
{
    return *std::min_element(v.begin(), v.end());
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The floor's normaliser: the text from UTF-8, trimmed. (Ours also decodes the entities once more and
// applies the site's replacement table.)
QString Minimal(const char* utf8)
{
    return QString::fromUtf8(utf8).trimmed();
}

// An element's own character data, as the reader's m_text holds it.
std::string OwnText(pugi::xml_node node)
{
    std::string text;
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            text += child.value();
    return text;
}

QString UrlParam(const char* url, const char* name)
{
    const char* at = std::strstr(url, name);
    if (!at || at[std::strlen(name)] != '=')
        return QString();
    at += std::strlen(name) + 1;
    const char* end = std::strchr(at, '&');
    return QString::fromUtf8(at, end ? end - at : qsizetype(std::strlen(at)));
}

pugi::xml_node FindWithClass(pugi::xml_node root, const char* tag, const char* cls)
{
    return root.find_node(
        [tag, cls](pugi::xml_node n)
        { return std::strcmp(n.name(), tag) == 0 && std::strcmp(n.attribute("class").value(), cls) == 0; });
}

struct FloorResult
{
    std::vector<CCardInfo> cards;
    std::vector<std::pair<QString, QStringList>> printings;
    int failedPages = 0;
};

// The reference pipeline over one text spoiler and one compact spoiler per set.
void FloorPipeline(const std::vector<std::string>& pages, const SetListFile& sets, FloorResult& out)
{
    for (size_t i = 0; i < pages.size(); ++i)
    {
        std::string text = pages[i];
        RepairItalics(text);
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(text.data(), text.size()))
        {
            ++out.failedPages;
            continue;
        }
        const QString& setName = sets.names[qsizetype(i / 2)];
        if (i % 2 == 0)
        {
            QString id, name, cost, color, type, power, toughness, rules;
            bool valid = false;
            for (pugi::xml_node tr : FindWithClass(doc, "div", "textspoiler").child("table").children("tr"))
            {
                pugi::xml_node label = tr.child("td");
                pugi::xml_node value = label.next_sibling("td");
                const QString key = Minimal(label.child_value());
                if (key == QLatin1String("Name:"))
                {
                    pugi::xml_node a = value.child("a");
                    id = UrlParam(a.attribute("href").value(), "multiverseid");
                    valid = !id.isEmpty();
                    name = Minimal(OwnText(a).c_str());
                    cost.clear(), color.clear(), type.clear(), power.clear(), toughness.clear(),
                        rules.clear();
                    continue;
                }
                if (!valid)
                    continue;
                const QString v = Minimal(OwnText(value).c_str());
                if (key == QLatin1String("Cost:"))
                    cost = v;
                else if (key == QLatin1String("Color:"))
                    color = v;
                else if (key == QLatin1String("Type:"))
                    type = v;
                else if (key == QLatin1String("Pow/Tgh:"))
                {
                    const QStringList pt = v.mid(1, v.size() - 2).split(QLatin1Char('/'));
                    power = pt.value(0);
                    toughness = pt.value(1);
                }
                else if (key == QLatin1String("Loyalty:"))
                    toughness = v.mid(1, v.size() - 2);
                else if (key == QLatin1String("Rules Text:"))
                    rules = v;
                else if (key == QLatin1String("Set/Rarity:"))
                    out.cards.emplace_back(id, name, cost, color, type, setName, QString(), power, toughness,
                                           rules, v);
            }
        }
        else
        {
            const QString& code = sets.codes[qsizetype(i / 2)];
            for (pugi::xml_node tr : FindWithClass(doc, "table", "compact").children("tr"))
            {
                pugi::xml_node cell = tr.child("td");
                if (!cell)
                    continue;
                std::pair<QString, QStringList> row;
                row.first = UrlParam(cell.child("a").attribute("href").value(), "multiverseid");
                for (int k = 0; k < 5 && cell; ++k)
                    cell = cell.next_sibling("td");
                for (pugi::xml_node a : cell.child("div").children("a"))
                    if (UrlParam(a.child("img").attribute("src").value(), "set") == code)
                        row.second.append(UrlParam(a.attribute("href").value(), "multiverseid"));
                out.printings.push_back(std::move(row));
            }
        }
    }
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    tsim::Server server;
    if (!StartSiteAsProxy(server))
        return 1;

    SetListFile sets = ReadSetListFile();
    // An optional second argument takes only the first sets of the list (for the cost per card at other
    // sizes).
    if (argc > 2 && std::atoi(argv[2]) > 0 && std::atoi(argv[2]) < sets.names.size())
    {
        const qsizetype n = std::atoi(argv[2]);
        sets.categories = sets.categories.mid(0, n);
        sets.codes = sets.codes.mid(0, n);
        sets.names = sets.names.mid(0, n);
    }
    if (sets.names.isEmpty())
    {
        std::fprintf(stderr, "no set list\n");
        return 1;
    }

    // Inputs first: the curl configuration (every page to /dev/null), and the pages themselves, fetched
    // once, for the reference pipeline.
    QTemporaryDir dir;
    auto curlConfig = [&](bool toFiles)
    {
        std::string config;
        const std::string cookie = QString::fromWCharArray(g_DisplaySettingsCookie).toStdString();
        config += "header = " + Quote("Cookie: " + cookie) + "\n";
        int n = 0;
        for (const QString& name : sets.names)
        {
            const std::string form = UrlEncodeForm(name).toStdString();
            for (const char* page : {"output=spoiler&method=text&set=[", "output=compact&set=["})
            {
                const std::string output =
                    toFiles ? dir.filePath(QStringLiteral("page%1").arg(n++)).toStdString() : "/dev/null";
                config += "url = " +
                          Quote("http://" KESTRELON_SITE_HOST "/Pages/Search/Default.aspx?" +
                                std::string(page) + "\"" + form + "\"]&special=true") +
                          "\noutput = " + Quote(output) + "\n";
            }
        }
        const QString path = dir.filePath(toFiles ? QStringLiteral("files.cfg") : QStringLiteral("urls.cfg"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return std::string();
        file.write(config.data(), qint64(config.size()));
        return "curl -s -g --fail --proxy " + server.ProxyUrl() + " -K " + path.toStdString();
    };
    const std::string command = curlConfig(false);
    const std::string fetch = curlConfig(true);
    if (command.empty() || fetch.empty() || std::system(fetch.c_str()) != 0)
    {
        std::fprintf(stderr, "curl failed: %s\n", fetch.c_str());
        return 1;
    }
    std::vector<std::string> pages;
    size_t pageBytes = 0;
    for (int n = 0; n < int(sets.names.size()) * 2; ++n)
    {
        QFile file(dir.filePath(QStringLiteral("page%1").arg(n)));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        pages.push_back(file.readAll().toStdString());
        pageBytes += pages.back().size();
    }

    InitWorkerLock();
    CMainDlg dlg;
    MessageBoxScript boxes;
    std::vector<double> ours, curl, pipeline, floor;
    // The same in processor time: ours is every thread of the process (worker, grid, simulator); the floor
    // is curl's, the simulator's while serving it, and the pipeline's. It moves less with the machine's
    // load than the wall clock.
    std::vector<double> oursCpu, floorCpu;
    int cards = 0;
    FloorResult result;
    for (int round = 0; round < runs; ++round)
    {
        auto runOurs = [&]
        {
            const double cpu = CpuSeconds(RUSAGE_SELF);
            const double s = RunOurs(dlg, sets);
            oursCpu.push_back(CpuSeconds(RUSAGE_SELF) - cpu);
            if (s < 0 || boxes.Count() != 0)
            {
                std::fprintf(stderr, "download failed: %s %s\n", qPrintable(dlg.m_staticStatus.text()),
                             qPrintable(boxes.Texts().join('|')));
                std::exit(1);
            }
            ours.push_back(s);
            cards = dlg.m_cards.GetItemCount();
        };
        auto runFloor = [&]
        {
            const double cpu = CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN);
            auto start = Clock::now();
            if (std::system(command.c_str()) != 0)
            {
                std::fprintf(stderr, "curl failed: %s\n", command.c_str());
                std::exit(1);
            }
            curl.push_back(Seconds(start));
            result = FloorResult();
            start = Clock::now();
            FloorPipeline(pages, sets, result);
            pipeline.push_back(Seconds(start));
            floor.push_back(curl.back() + pipeline.back());
            floorCpu.push_back(CpuSeconds(RUSAGE_SELF) + CpuSeconds(RUSAGE_CHILDREN) - cpu);
        };
        if (round % 2 == 0)
        {
            runOurs();
            runFloor();
        }
        else
        {
            runFloor();
            runOurs();
        }
    }
    DeleteWorkerLock();

    std::printf("sets: %d, pages: %d (%.1f MB), cards in the grid: %d; reference pipeline: %d records, %d "
                "compact rows, %d pages it could not parse\n",
                int(sets.names.size()), int(pages.size()), double(pageBytes) / 1e6, cards,
                int(result.cards.size()), int(result.printings.size()), result.failedPages);
    std::printf("%d rounds, seconds (min, median):\n", runs);
    std::printf("ours                 %.3f %.3f\n", Min(ours), Median(ours));
    std::printf("curl                 %.3f %.3f\n", Min(curl), Median(curl));
    std::printf("reference pipeline   %.3f %.3f\n", Min(pipeline), Median(pipeline));
    std::printf("floor (curl + pipeline, per round) %.3f %.3f\n", Min(floor), Median(floor));
    std::printf("per card in the grid: ours %.1f us, floor %.1f us (min)\n",
                Min(ours) * 1e6 / std::max(cards, 1), Min(floor) * 1e6 / std::max(cards, 1));
    std::printf("processor seconds: ours %.3f %.3f, floor %.3f %.3f\n", Min(oursCpu), Median(oursCpu),
                Min(floorCpu), Median(floorCpu));
    std::printf("download_floor_cpu_ratio=%.3f (median %.3f)\n", Min(oursCpu) / Min(floorCpu),
                Median(oursCpu) / Median(floorCpu));
    std::printf("download_ratio=%.3f (median %.3f)\n", Min(ours) / Min(curl), Median(ours) / Median(curl));
    std::printf("download_floor_ratio=%.3f (median %.3f)\n", Min(ours) / Min(floor),
                Median(ours) / Median(floor));
    return 0;
}
