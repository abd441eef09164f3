#pragma once
// Small helpers shared by the card store's and the grid's tests.
#include "cards/CardList.h"

#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <initializer_list>
#include <vector>

inline CCardInfo MakeCard(const QString& id, const QString& name = QString(),
                          const QString& rules = QString(), const QString& sets = QString())
{
    CCardInfo card(id, name.isEmpty() ? QStringLiteral("Card ") + id : name, QStringLiteral("{1}{W}"),
                   QStringLiteral("White"), QStringLiteral("Creature"), QStringLiteral("Alpha"),
                   QStringLiteral("Common"), QStringLiteral("1"), QStringLiteral("2"), rules, sets);
    return card;
}

inline QStringList Ids(std::initializer_list<const char*> ids)
{
    QStringList list;
    for (const char* id : ids)
        list << QString::fromLatin1(id);
    return list;
}

// The records' ids and the rows' id texts, in row order.
inline QStringList RowIds(const CCardList& list)
{
    QStringList ids;
    for (int i = 0; i < list.GetItemCount(); ++i)
        ids << list.GetCard(i)->m_fields[FIELD_ID];
    return ids;
}

inline QStringList RowTexts(const CCardList& list)
{
    QStringList texts;
    for (int i = 0; i < list.GetItemCount(); ++i)
        texts << list.GetRowText(i);
    return texts;
}

// Adds cards 1..40, then makes many inserts, overwrites and deletes at every kind of place, keeping ids
// (the cards' numeric ids in row order) in step. checkpoint() runs every 50 steps and after the last;
// returns at the first failed assertion.
template <typename Checkpoint> void ChurnRows(CCardList& list, std::vector<int>& ids, Checkpoint checkpoint)
{
    for (int id = 1; id <= 40; ++id)
    {
        list.AddCard(MakeCard(QString::number(id)));
        ids.push_back(id);
    }
    uint32_t rng = 12345;
    auto next = [&rng](uint32_t bound)
    {
        rng = rng * 1664525u + 1013904223u;
        return (rng >> 8) % bound;
    };
    int nextId = 1000;
    for (int step = 0; step < 1500; ++step)
    {
        const int base = ids[next(uint32_t(ids.size()))];
        const auto baseRow = int(std::find(ids.begin(), ids.end(), base) - ids.begin());
        const uint32_t what = next(10);
        if (what < 5)
        {
            const int offset = int(next(uint32_t(ids.size() - size_t(baseRow) + 1)));
            const int id = nextId++;
            ASSERT_EQ(list.InsertCardVariant(QString::number(base), QString::number(id), QStringLiteral("1"),
                                             offset),
                      baseRow + offset);
            ids.insert(ids.begin() + baseRow + offset, id);
        }
        else if (what < 7)
        {
            const auto victim = size_t(next(uint32_t(ids.size())));
            const int row = list.InsertCardVariant(QString::number(base), QString::number(ids[victim]),
                                                   QStringLiteral("2"), 0);
            ASSERT_EQ(row, int(victim)); // an id already listed is overwritten where it stands
        }
        else if (ids.size() > 5)
        {
            const auto row = size_t(next(uint32_t(ids.size())));
            if (what == 7)
                list.DeleteCard(QString::number(ids[row]));
            else
                ASSERT_TRUE(list.DeleteCardAt(int(row)));
            ids.erase(ids.begin() + long(row));
        }
        if (step % 50 == 0 || step == 1499)
        {
            checkpoint();
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}
