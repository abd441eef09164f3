// Reading a text-spoiler page: our reader against pugixml on generated pages of about 1.5 MB and 15 MB.
// The pages are made first; then rounds of ours, pugixml with its default options and pugixml keeping
// whitespace-only text runs (as ours does: the same output) in turn, parse and free timed apart, min and
// median printed. The heap keeps what is freed, so that every reader parses into warm memory (the page
// faults per parse are printed). Last lines: xml_same_output_ratio=<our median / median of pugixml with
// the same output> and xml_parse_ratio=<our median / median of pugixml's defaults>, each the worse of
// 1.5 and 15 MB.
#include "BenchTimes.h"
#include "util/XmlDocument.h"

#include <algorithm>
#include <cstdlib>
#include <pugixml.hpp>
#include <vector>

#include <chrono>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <sys/resource.h>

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
        // Built in steps: GCC 12 warns (-Wrestrict) about a literal + std::to_string(...) temporary here.
        std::string powTgh = "(";
        powTgh += std::to_string(next(8)) + "/" + std::to_string(next(8)) + ")";
        row("Pow/Tgh:", powTgh);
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

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

struct Figures
{
    Times ours, oursFree, pugi, pugiFree, same, sameFree;
    long oursFaults = 0, pugiFaults = 0, sameFaults = 0; // page faults while parsing, all rounds
};

// One pugixml parse and free with the given options.
void Pugi(const std::string& page, unsigned options, Times& parse, Times& free, long& faults, bool& ok)
{
    auto doc = std::make_unique<pugi::xml_document>();
    const long f0 = MinorFaults();
    const auto t0 = Clock::now();
    const pugi::xml_parse_result result = doc->load_buffer(page.data(), page.size(), options);
    const auto t1 = Clock::now();
    faults += MinorFaults() - f0;
    ok = ok && bool(result);
    doc.reset();
    const auto t2 = Clock::now();
    parse.ms.push_back(Ms(t0, t1));
    free.ms.push_back(Ms(t1, t2));
}

// Rounds of our reader and pugixml in turn on one page; parsing and taking the tree down are timed apart.
Figures Measure(const std::string& page, int rounds, bool& ok)
{
    Figures f;
    for (int round = 0; round < rounds; ++round)
    {
        {
            auto doc = std::make_unique<CXmlDocument>();
            const long f0 = MinorFaults();
            const auto t0 = Clock::now();
            const int result = doc->Parse(page.c_str());
            const auto t1 = Clock::now();
            f.oursFaults += MinorFaults() - f0;
            ok = ok && result == 0 && FindXmlElement(doc.get(), "div", "class", "textspoiler") != nullptr;
            doc.reset();
            const auto t2 = Clock::now();
            f.ours.ms.push_back(Ms(t0, t1));
            f.oursFree.ms.push_back(Ms(t1, t2));
        }
        Pugi(page, pugi::parse_default, f.pugi, f.pugiFree, f.pugiFaults, ok);
        Pugi(page, pugi::parse_default | pugi::parse_ws_pcdata, f.same, f.sameFree, f.sameFaults, ok);
    }
    return f;
}
} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    // Freed memory stays with the heap, for both readers alike: no page is faulted in afresh per parse.
    if (!mallopt(M_MMAP_THRESHOLD, 32 << 20) || !mallopt(M_TRIM_THRESHOLD, 1 << 30))
        std::printf("warning: the heap may give memory back between parses\n");
    // The pages are made before anything is timed: 1.5 MB, four times that, and 15 MB.
    const size_t sizes[] = {1500000, 6000000, 15000000};
    std::vector<std::string> pages;
    for (size_t size : sizes)
        pages.push_back(MakeSpoiler(size));
    bool ok = true;
    // One untimed round over every page first, so that neither reader is timed while the heap settles.
    for (const std::string& page : pages)
        Measure(page, 1, ok);
    std::vector<Figures> figures;
    for (const std::string& page : pages)
        figures.push_back(Measure(page, rounds, ok));
    double ratio = 0, sameRatio = 0;
    for (size_t i = 0; i < pages.size(); ++i)
    {
        const Figures& f = figures[i];
        const double mb = double(pages[i].size()) / 1e6;
        std::printf(
            "page %.1f MB: ours parse min=%.2fms median=%.2fms (%.0f MB/s), free median=%.2fms (%.0f%% of "
            "the parse), %ld page faults per parse\n",
            mb, f.ours.Min(), f.ours.Median(), mb / f.ours.Median() * 1e3, f.oursFree.Median(),
            100 * f.oursFree.Median() / f.ours.Median(), f.oursFaults / rounds);
        std::printf(
            "  pugixml defaults: parse min=%.2fms median=%.2fms, free median=%.2fms, %ld page faults per "
            "parse; ratio min=%.2f median=%.2f\n",
            f.pugi.Min(), f.pugi.Median(), f.pugiFree.Median(), f.pugiFaults / rounds,
            f.ours.Min() / f.pugi.Min(), f.ours.Median() / f.pugi.Median());
        std::printf("  pugixml same output (whitespace-only text kept): parse min=%.2fms median=%.2fms, free "
                    "median=%.2fms, %ld page faults per parse; ratio min=%.2f median=%.2f\n",
                    f.same.Min(), f.same.Median(), f.sameFree.Median(), f.sameFaults / rounds,
                    f.ours.Min() / f.same.Min(), f.ours.Median() / f.same.Median());
        if (i != 1) // the ratios are taken on the 1.5 MB and 15 MB pages
        {
            ratio = std::max(ratio, f.ours.Median() / f.pugi.Median());
            sameRatio = std::max(sameRatio, f.ours.Median() / f.same.Median());
        }
    }
    const auto perMb = [&](size_t i) { return figures[i].ours.Median() / double(pages[i].size()); };
    std::printf("time per MB, 4x page / 1x page: ours %.2f, pugixml %.2f\n", perMb(1) / perMb(0),
                (figures[1].pugi.Median() / double(pages[1].size())) /
                    (figures[0].pugi.Median() / double(pages[0].size())));
    if (!ok)
        std::printf("error: a page was not read\n");
    std::printf("xml_same_output_ratio=%.2f\n", sameRatio);
    std::printf("xml_parse_ratio=%.2f\n", ratio);
    return ok ? 0 : 1;
}
