// The card list with its grid: 30,000 cards added one by one, replaced by id, and 1,000 variants inserted
// at random rows (in one locked batch, as the compact spoiler makes them); the adds are compared with a
// list that finds rows by a linear scan of the rows' item data, as a list view does. Inputs are built
// before anything is timed; ours and the reference run alternately, round by round; min and median of
// each are printed, and each figure also at a quarter of the size (time per card from 1x to 4x).
// Last lines: variants_ms=<median> and cardlist_ratio=<reference median / our median> for the adds.
#include "BenchGrid.h"
#include "BenchTimes.h"
#include "util/StringUtils.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>

namespace
{
constexpr int kCards = 30000;
constexpr int kVariants = 1000;

std::vector<CCardInfo> MakeCards(int count)
{
    {
        std::vector<CCardInfo> list;
        list.reserve(size_t(count));
        for (int i = 0; i < count; ++i)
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
    }
}

// The rows as a list view keeps them: an array of pointers to items allocated one by one, each with its
// text, image, state and item data; a row is found by walking the items and comparing their item data.
class LinearScanList
{
public:
    void AddCard(CCardInfo card)
    {
        const long long key = StrToInt(card.m_fields[FIELD_ID]);
        const int row = FindRow(key);
        if (row >= 0)
        {
            m_cards[size_t(row)] = std::move(card);
            return;
        }
        m_cards.push_back(std::move(card));
        m_items.push_back(std::make_unique<Item>(Item{m_cards.back().m_fields[FIELD_ID], -1, 0, key}));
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

using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void FillList(bench::GridList& list, const std::vector<CCardInfo>& cards)
{
    for (const CCardInfo& card : cards)
        list.AddCard(card);
    list.FlushPendingRows();
}

// One size: adds (ours and the linear scan, alternately), replacements and variant inserts.
struct Figures
{
    Times add, addLinear, replace, variants;
};

Figures Measure(int cards, int variants, int rounds, int linearRounds)
{
    const std::vector<CCardInfo> input = MakeCards(cards);
    std::mt19937 random(7);
    Figures f;
    for (int round = 0; round < rounds; ++round)
    {
        // Each list gets records of its own, made before the timing and moved in, as a reader hands over
        // the records it builds.
        {
            std::vector<CCardInfo> records = input;
            auto list = std::make_unique<bench::GridList>();
            list->CreateColumns();
            list->ReserveCards(cards);
            const auto start = Clock::now();
            for (CCardInfo& card : records)
                list->AddCard(std::move(card));
            list->FlushPendingRows();
            f.add.ms.push_back(Ms(start));

            const auto again = Clock::now();
            for (const CCardInfo& card : input)
                list->AddCard(card);
            f.replace.ms.push_back(Ms(again));
        }
        if (round < linearRounds)
        {
            std::vector<CCardInfo> records = input;
            auto reference = std::make_unique<LinearScanList>();
            const auto start = Clock::now();
            for (CCardInfo& card : records)
                reference->AddCard(std::move(card));
            f.addLinear.ms.push_back(Ms(start));
        }
        {
            auto list = std::make_unique<bench::GridList>();
            list->CreateColumns();
            FillList(*list, input);
            std::vector<QString> bases, ids;
            for (int i = 0; i < variants; ++i)
            {
                bases.push_back(
                    list->GetCard(int(random() % unsigned(list->GetItemCount())))->m_fields[FIELD_ID]);
                ids.push_back(QString::number(900000 + i));
            }
            const auto start = Clock::now();
            {
                bench::GridBatch batch(*list);
                for (int i = 0; i < variants; ++i)
                    list->InsertCardVariant(bases[size_t(i)], ids[size_t(i)], QStringLiteral("2"), 1);
            }
            list->FlushPendingRows(); // the view learns of the batch
            f.variants.ms.push_back(Ms(start));
        }
    }
    return f;
}

void Print(const char* name, const Times& quarter, const Times& full, int unitsQuarter, int unitsFull)
{
    std::printf("%s min=%.2fms median=%.2fms (1x: min=%.2fms median=%.2fms; per unit 4x/1x=%.2f)\n", name,
                full.Min(), full.Median(), quarter.Min(), quarter.Median(),
                (full.Median() / unitsFull) / (quarter.Median() / unitsQuarter));
}
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const Figures quarter = Measure(kCards / 4, kVariants / 4, rounds, rounds);
    const Figures full = Measure(kCards, kVariants, rounds, std::min(rounds, 3));
    Print("add_30000", quarter.add, full.add, kCards / 4, kCards);
    Print("add_30000_linear_scan", quarter.addLinear, full.addLinear, kCards / 4, kCards);
    Print("replace_30000", quarter.replace, full.replace, kCards / 4, kCards);
    Print("variants_1000", quarter.variants, full.variants, kVariants / 4, kVariants);
    std::printf("cardlist_ratio_min=%.1f\n", full.addLinear.Min() / full.add.Min());
    std::printf("variants_ms=%.2f\n", full.variants.Median());
    std::printf("cardlist_ratio=%.1f\n", full.addLinear.Median() / full.add.Median());
    return 0;
}
