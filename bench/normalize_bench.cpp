// The card-text normaliser against the plain 140-pass form, over every cell text of every set's text
// spoiler as the simulator serves it. Last line: normalize_ratio=<plain time / our time>.
#include "download/CardText.h"

#include "../tests/download/NormalizeReference.h"
#include "../tests/download/SpoilerCellTexts.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace
{

// The corpus that both benchmarks walk; main fills it before the benchmarks are initialised.
std::vector<std::string> g_texts;

// Used only when the simulator serves no page: cell texts in the site's notations, faults included.
std::vector<std::string> GeneratedCellTexts()
{
    const char* labels[] = {"Name:", "Cost:", "Type:", "Pow/Tgh:", "Rules Text:", "Set/Rarity:"};
    const char* costs[] = {"1W",   "2UU", "{2}{B}{B}", "XRR", "o3oG", "{(g/w)}{(g/w)}",
                           "{10}", "5",   "{1}{W/U}",  ""};
    const char* types[] = {"Creature  \xE2\x80\x94 Elf Warrior",
                           "Instant",
                           "Sorcery",
                           "Enchantment \xE2\x80\x94 Aura",
                           "Artifact Creature  \xE2\x80\x94 Golem",
                           "Land",
                           "Legendary Creature \xE2\x80\x94 Spirit"};
    const char* rules[] = {
        "Flying",
        "ocT: Add oG to your mana pool.",
        "{T}: Add {G}.",
        "When Kindle Warden enters the battlefield, draw a card.\r\n\r\nDestroy target artifact.",
        "Kicker {1}0} (You may pay an additional {1}0} as you cast this spell.)",
        "o2oW, ocT: Tap target creature.",
        "ooX Draw X cards.",
        "({(w/u)} can be paid with either {W} or {U}.)",
        "(r/w): Kindle Warden gets +1/+0 until end of turn.",
        "Spend only mana from creatures with p in its mana cost.",
        "{GP}, Sacrifice a creature: - Add {G}{G}.",
        "Creatures you control get +{1/2}/+{1/2}. {Infinity}",
        "  Trample  ",
        "Sacrifice Kindle Warden: Add &amp;lt;one mana&amp;gt; of any color.",
        "Equip {2}0}",
        "Whenever a player casts a spell, that player loses 1 life. Return it to its owner's hand at the "
        "beginning of the next end step. Activate only as a sorcery.",
        "{S}i}: Kindle Warden gains first strike until end of turn.",
        "{o{1/2}} {{3}o{1/2}} {^2}",
        "{2R}: Kindle Warden deals 2 damage to any target. {1W}{WW}",
        "Landfall \xE2\x80\x94 Whenever a land enters the battlefield under your control, you gain 2 life.",
    };
    const char* words[] = {"Kindle", "Warden", "Ash",   "Glass", "Hollow",
                           "Marrow", "Tide",   "Ember", "Root",  "Spire"};
    // A fixed seed, so the generated corpus is the same on every run.
    std::mt19937 rng(7);
    // Returns an element chosen by the generator's output modulo the array's length.
    auto pick = [&](auto& array) { return array[rng() % std::size(array)]; };
    std::vector<std::string> texts;
    // 108 × 250 = 27,000 cards, each giving 13 texts (six labels, six values and the name
    // repeated), which is 351,000 texts.
    for (int card = 0; card < 108 * 250; ++card)
    {
        // Two picks from words; they can be the same word, as in "Ash Ash".
        const std::string name = std::string(pick(words)) + " " + pick(words);
        // The rules value joins two picks, so one card can repeat a sentence or mix notations.
        const std::string values[] = {name,
                                      pick(costs),
                                      pick(types),
                                      "(2/3)",
                                      std::string(pick(rules)) + " " + pick(rules),
                                      "Marrowind Rare"};
        for (int i = 0; i < 6; ++i)
        {
            texts.push_back(labels[i]);
            texts.push_back(values[i]);
            // The name is pushed a second time, right after its first value.
            if (i == 0)
                texts.push_back(name);
        }
    }
    return texts;
}

void BM_PlainPasses(benchmark::State& state)
{
    for (auto _ : state)
        for (const std::string& text : g_texts)
            benchmark::DoNotOptimize(reference::NormalizeCardText(text.c_str()));
    // Items rather than bytes, so the report gives texts per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g_texts.size()));
}

void BM_NormalizeCardText(benchmark::State& state)
{
    for (auto _ : state)
        for (const std::string& text : g_texts)
            benchmark::DoNotOptimize(NormalizeCardText(text.c_str()));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(g_texts.size()));
}

BENCHMARK(BM_PlainPasses)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_NormalizeCardText)->Unit(benchmark::kMillisecond)->MinTime(2.0);

class RecordingReporter : public benchmark::ConsoleReporter
{
public:
    // Tabular console output, with the same columns as the default reporter.
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}
    // Every run is recorded under its full benchmark name, which can carry suffixes after the
    // function name, so main looks names up by prefix.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The simulator runs only while the cell texts are collected. If Start fails, cells stays
    // empty and the generated corpus is used.
    tsim::Server server;
    SpoilerCellTexts cells;
    if (server.Start())
        cells = CollectSpoilerCellTexts(server);
    // Stopped before any timing, so the server does not run while the texts are normalised.
    server.Stop();
    size_t bytes = 0;
    if (!cells.texts.empty())
    {
        g_texts = std::move(cells.texts);
        std::printf("corpus: simulator, %d text-spoiler pages (%d unreadable)", cells.pagesRead,
                    cells.pagesFailed);
    }
    else
    {
        g_texts = GeneratedCellTexts();
        std::printf("corpus: generated (the simulator served no text spoiler)");
    }
    for (const std::string& text : g_texts)
        bytes += text.size();
    std::printf(", %zu cell texts, %zu bytes\n", g_texts.size(), bytes);

    size_t differ = 0;
    // Each mismatch counts as 1, from the bool comparison. Both forms are checked on the whole
    // corpus before timing.
    for (const std::string& text : g_texts)
        differ += NormalizeCardText(text.c_str()) != reference::NormalizeCardText(text.c_str());
    std::printf("texts whose results differ: %zu\n", differ);
    // Flushed so these lines come before the benchmark library's own output.
    std::fflush(stdout);

    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto seconds = [&](const std::string& name)
    {
        // Returns the first key, in sorted order, that starts with the name. It returns 0 when the
        // benchmark was filtered out, so the ratio then prints 0.00.
        for (const auto& [run, time] : reporter.m_seconds)
            if (run.rfind(name, 0) == 0)
                return time;
        return 0.0;
    };
    const double plain = seconds("BM_PlainPasses");
    const double ours = seconds("BM_NormalizeCardText");
    // The plain time over ours, so above 1 means ours is faster; for example, 300 ms against 100
    // ms prints 3.00.
    std::printf("normalize_ratio=%.2f\n", ours > 0 ? plain / ours : 0.0);
    // Fails when any text's results differ, even though the timings were printed.
    return differ ? 1 : 0;
}
