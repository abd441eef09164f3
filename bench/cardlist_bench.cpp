// The card list with its grid: 30,000 cards added one by one, replaced by id, and 1,000 variants inserted
// at random rows; the adds are compared with a list that finds rows by a linear scan of the rows' item
// data, as a list view does. Last line: cardlist_ratio=<reference time / our time> for the adds.
#include "cards/CardListCtrl.h"
#include "util/StringUtils.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

namespace
{
constexpr int kCards = 30000;
constexpr int kVariants = 1000;

const std::vector<CCardInfo>& Cards()
{
    static const std::vector<CCardInfo> cards = []
    {
        std::vector<CCardInfo> list;
        list.reserve(kCards);
        for (int i = 0; i < kCards; ++i)
        {
            const QString n = QString::number(i);
            list.emplace_back(QString::number(100000 + i), QStringLiteral("Card ") + n,
                              QStringLiteral("{2}{G}"), QStringLiteral("Green"),
                              QStringLiteral("Creature - Beast"), QStringLiteral("Set ") + n,
                              QStringLiteral("Common"), QStringLiteral("3"), QStringLiteral("3"),
                              QStringLiteral("Trample. When this enters, you gain 3 life.\nSecond line ") + n,
                              QStringLiteral("Alpha, Beta"));
        }
        return list;
    }();
    return cards;
}

// The rows as a list view keeps them: an array of pointers to items allocated one by one, each with its
// text, image, state and item data; a row is found by walking the items and comparing their item data.
class LinearScanList
{
public:
    void AddCard(const CCardInfo& card)
    {
        const long long key = StrToInt(card.m_fields[FIELD_ID]);
        const int row = FindRow(key);
        if (row >= 0)
        {
            m_cards[size_t(row)] = card;
            return;
        }
        m_cards.push_back(card);
        m_items.push_back(std::make_unique<Item>(Item{card.m_fields[FIELD_ID], -1, 0, key}));
    }
    int FindRow(long long key) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i]->data == key)
                return int(i);
        return -1;
    }
    size_t Count() const { return m_cards.size(); }

private:
    struct Item
    {
        QString text;
        int image;
        unsigned state;
        long long data;
    };
    std::vector<CCardInfo> m_cards;
    std::vector<std::unique_ptr<Item>> m_items;
};

void FillList(CCardListCtrl& list)
{
    for (const CCardInfo& card : Cards())
        list.AddCard(card);
    list.FlushPendingRows();
}

void BM_Add30000(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto list = std::make_unique<CCardListCtrl>();
        list->CreateColumns();
        state.ResumeTiming();
        FillList(*list);
        benchmark::DoNotOptimize(list->GetItemCount());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Add30000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Add30000LinearScan(benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto list = std::make_unique<LinearScanList>();
        state.ResumeTiming();
        for (const CCardInfo& card : Cards())
            list->AddCard(card);
        benchmark::DoNotOptimize(list->Count());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Add30000LinearScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Replace30000(benchmark::State& state)
{
    CCardListCtrl list;
    list.CreateColumns();
    FillList(list);
    for (auto _ : state)
    {
        for (const CCardInfo& card : Cards())
            list.AddCard(card);
        benchmark::DoNotOptimize(list.GetItemCount());
    }
}
BENCHMARK(BM_Replace30000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Insert1000Variants(benchmark::State& state)
{
    std::mt19937 random(7);
    for (auto _ : state)
    {
        state.PauseTiming();
        auto list = std::make_unique<CCardListCtrl>();
        list->CreateColumns();
        FillList(*list);
        std::vector<QString> bases;
        for (int i = 0; i < kVariants; ++i)
            bases.push_back(
                list->GetCard(int(random() % unsigned(list->GetItemCount())))->m_fields[FIELD_ID]);
        state.ResumeTiming();
        for (int i = 0; i < kVariants; ++i)
            list->InsertCardVariant(bases[size_t(i)], QString::number(900000 + i), QStringLiteral("2"), 1);
        benchmark::DoNotOptimize(list->GetItemCount());
        state.PauseTiming();
        list.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Insert1000Variants)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps the mean real time of each benchmark for the ratio.
class Reporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration)
                times[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Reporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const double ours = reporter.times["BM_Add30000/real_time"];
    const double reference = reporter.times["BM_Add30000LinearScan/iterations:3/real_time"];
    if (ours <= 0 || reference <= 0)
        return 1;
    std::printf("cardlist_add30000_ms=%.2f\n", ours);
    std::printf("cardlist_add30000_linear_scan_ms=%.2f\n", reference);
    std::printf("cardlist_ratio=%.1f\n", reference / ours);
    return 0;
}
