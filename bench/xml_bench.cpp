// Reading a text-spoiler page: our reader against pugixml on generated pages of about 1.5 MB and 15 MB.
// Prints MB/s of both and, last, xml_parse_ratio=<our time / pugixml time> on the 15 MB page.
#include "util/XmlDocument.h"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace
{
// A deterministic page shaped like the site's text spoiler: a div of class "textspoiler" holding a table
// of label/value rows per card, names linked with their multiverse ids.
std::string MakeSpoiler(size_t targetBytes)
{
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n)
    {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % n;
    };
    static const char* kWords[] = {"Angel",     "of",    "the",    "Dawn",   "Serra",        "Goblin",
                                   "Raider",    "Storm", "Crow",   "Fire",   "Elemental",    "Sword",
                                   "Lightning", "Bolt",  "Shivan", "Dragon", "Counterspell", "Llanowar",
                                   "Elves",     "Wrath", "God",    "Dark",   "Ritual"};
    static const char* kTypes[] = {"Creature  — Angel",           "Instant",  "Sorcery",
                                   "Enchantment — Aura",          "Artifact", "Land",
                                   "Legendary Creature  — Dragon"};
    static const char* kRules[] = {
        "Flying",
        "When {this} enters the battlefield, draw a card.",
        "{T}: Add {G} to your mana pool.",
        "Counter target spell.",
        "Destroy all creatures. They can&apos;t be regenerated.",
        "{this} deals 3 damage to any target &amp; you gain 1 life.",
        "Enchant creature<br />Enchanted creature gets +2/+2 and has &quot;trample&quot;."};
    auto words = [&](int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
        {
            if (i)
                s += ' ';
            s += kWords[next(sizeof(kWords) / sizeof(*kWords))];
        }
        return s;
    };

    std::string page =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
        "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\r\n"
        "<html xmlns=\"http://www.w3.org/1999/xhtml\">\r\n<head><title>Text Spoiler</title>\r\n"
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"/Styles/site.css\" /></head>\r\n<body>\r\n"
        "<form name=\"aspnetForm\" method=\"post\" action=\"Spoiler.aspx\" id=\"aspnetForm\">\r\n"
        "<div class=\"textspoiler\">\r\n  <table>\r\n";
    page.reserve(targetBytes + 4096);
    for (int id = 100000; page.size() < targetBytes; id += 1 + int(next(5)))
    {
        auto row = [&page](const char* label, const std::string& value)
        {
            page += "    <tr>\r\n      <td>";
            page += label;
            page += "</td>\r\n      <td>";
            page += value;
            page += "</td>\r\n    </tr>\r\n";
        };
        const std::string name = words(2 + int(next(3)));
        row("Name:", "<a id=\"ctl00_ctl00_ctl00_MainContent_SubContent_SubContent_ctl" + std::to_string(id) +
                         "\" class=\"nameLink\" href=\"../Card/Details.aspx?multiverseid=" +
                         std::to_string(id) + "\">" + name + "</a>");
        row("Cost:", std::to_string(next(6)) + "{W}{U}");
        row("Type:", kTypes[next(sizeof(kTypes) / sizeof(*kTypes))]);
        row("Pow/Tgh:", "(" + std::to_string(next(8)) + "/" + std::to_string(next(8)) + ")");
        std::string rules = kRules[next(sizeof(kRules) / sizeof(*kRules))];
        if (next(2))
            rules += std::string("<br />") + kRules[next(sizeof(kRules) / sizeof(*kRules))];
        row("Rules Text:", rules);
        row("Set/Rarity:", "Tenth Edition Rare, " + words(2) + " Uncommon");
        page += "    <tr>\r\n      <td colspan=\"2\"><br /></td>\r\n    </tr>\r\n";
    }
    page += "  </table>\r\n</div>\r\n</form>\r\n</body>\r\n</html>\r\n";
    return page;
}

const std::string& Page(int megabytesTimesTen)
{
    static std::map<int, std::string> pages;
    auto it = pages.find(megabytesTimesTen);
    if (it == pages.end())
        it = pages.emplace(megabytesTimesTen, MakeSpoiler(size_t(megabytesTimesTen) * 100000)).first;
    return it->second;
}

double Seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Times the reading only; taking the tree down happens outside the clock for both readers.
void BM_Ours(benchmark::State& state)
{
    const std::string& page = Page(int(state.range(0)));
    for (auto _ : state)
    {
        auto doc = std::make_unique<CXmlDocument>();
        auto t0 = std::chrono::steady_clock::now();
        int result = doc->Parse(page.c_str());
        auto t1 = std::chrono::steady_clock::now();
        if (result != 0 || FindXmlElement(doc.get(), "div", "class", "textspoiler") == nullptr)
            state.SkipWithError("page not read");
        state.SetIterationTime(Seconds(t1 - t0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}

void BM_Pugixml(benchmark::State& state)
{
    const std::string& page = Page(int(state.range(0)));
    for (auto _ : state)
    {
        auto doc = std::make_unique<pugi::xml_document>();
        auto t0 = std::chrono::steady_clock::now();
        pugi::xml_parse_result result = doc->load_buffer(page.data(), page.size());
        auto t1 = std::chrono::steady_clock::now();
        if (!result)
            state.SkipWithError("page not read");
        state.SetIterationTime(Seconds(t1 - t0));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page.size()));
}

BENCHMARK(BM_Ours)->Arg(15)->Arg(150)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_Pugixml)->Arg(15)->Arg(150)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Keeps the time per iteration of every run besides the usual console output.
class Collector : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && !r.error_occurred)
                m_seconds[r.run_name.function_name + "/" + r.run_name.args] = r.GetAdjustedRealTime() / 1e3; // reported in ms
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_seconds;
};
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Collector collector;
    benchmark::RunSpecifiedBenchmarks(&collector);
    double ratio = 0;
    for (int size : {15, 150})
    {
        const double bytes = double(Page(size).size());
        const std::string arg = "/" + std::to_string(size);
        const double ours = collector.m_seconds["BM_Ours" + arg];
        const double pugi = collector.m_seconds["BM_Pugixml" + arg];
        if (ours <= 0 || pugi <= 0)
            continue;
        std::printf("page %.1f MB: ours %.1f MB/s, pugixml %.1f MB/s, ratio %.2f\n", bytes / 1e6,
                    bytes / 1e6 / ours, bytes / 1e6 / pugi, ours / pugi);
        ratio = ours / pugi;
    }
    std::printf("xml_parse_ratio=%.2f\n", ratio);
    benchmark::Shutdown();
    return 0;
}
