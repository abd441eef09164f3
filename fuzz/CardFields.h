#pragma once
// The 21 fields of every row of a card list, for comparing what two reads gave.
#include "cards/CardListCtrl.h"

#include <QString>
#include <vector>

inline std::vector<std::vector<QString>> Fields(const CCardListCtrl& list)
{
    std::vector<std::vector<QString>> rows;
    for (int r = 0; r < list.GetItemCount(); ++r)
    {
        const CCardInfo* card = list.GetCard(r);
        rows.emplace_back(card->m_fields, card->m_fields + CARD_FIELD_COUNT);
    }
    return rows;
}
