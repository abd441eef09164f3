#pragma once
// Shared pieces of the card database fuzz targets.
#include "cards/CardList.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QString>
#include <vector>

// An offscreen application whose message boxes all answer OK, so the readers' reports never block.
inline void StartOffscreenApp(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(*argc, *argv);
    platform::SetMessageBoxHook([](const QString&, unsigned) { return IDOK; });
}

// The 21 fields of every row of a card list, for comparing what two reads gave.
inline std::vector<std::vector<QString>> Fields(const CCardList& list)
{
    std::vector<std::vector<QString>> rows;
    for (int r = 0; r < list.GetItemCount(); ++r)
    {
        const CCardInfo* card = list.GetCard(r);
        rows.emplace_back(card->m_fields.begin(), card->m_fields.end());
    }
    return rows;
}
