#pragma once
// Small helpers shared by the card list tests.
#include "cards/CardInfo.h"

#include <FreeImage.h>
#include <QColor>

inline CCardInfo MakeCard(const QString& id, const QString& name = QString(),
                          const QString& rules = QString(), const QString& sets = QString())
{
    CCardInfo card(id, name.isEmpty() ? QStringLiteral("Card ") + id : name, QStringLiteral("{1}{W}"),
                   QStringLiteral("White"), QStringLiteral("Creature"), QStringLiteral("Alpha"),
                   QStringLiteral("Common"), QStringLiteral("1"), QStringLiteral("2"), rules, sets);
    return card;
}

// A 24-bit picture of one colour, owned by the caller.
inline FIBITMAP* MakeBitmap(int width, int height, QColor color)
{
    FIBITMAP* dib = FreeImage_Allocate(width, height, 24);
    RGBQUAD quad{BYTE(color.blue()), BYTE(color.green()), BYTE(color.red()), 0};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            FreeImage_SetPixelColor(dib, unsigned(x), unsigned(y), &quad);
    return dib;
}
